// The regions' picture is held as text while the regions arrive: a contour's path is its first
// point and then whole integer steps, runs in one direction merged (h, v and l), so that a traced
// contour costs a few bytes a corner; labels are placed once the picture's frame is known, each
// centre tested against the contours around it as read back from that text.
#include "explore/regions_svg.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "explore/xml_text.hpp"

namespace salient {
namespace {

constexpr const char* kContourColour = "#ff9f1a";
constexpr const char* kDotColour = "#e8168c";
// A dots path is closed once it holds this many bytes, so that no attribute grows past what XML
// parsers take without a special setting.
constexpr std::size_t kDotPathBytes = 1 << 16;
// The side of the square cells labels are looked up by, in pixels: a few labels wide.
constexpr double kLabelCell = 64.0;
// How much wider and taller than its label a region must be for the label to go on it, in pixels.
constexpr double kLabelRoom = 8.0;
// The side of the square cells regions' centres are looked up by, in pixels: about the size of a
// region in a segmentation.
constexpr std::int64_t kCentreCell = 64;

// A label's box: 0.75 of the font size above the baseline and the outline all round.
constexpr double kLabelAscent = 0.75 * kRegionsFontSize;
constexpr double kLabelHeight = kLabelAscent + kRegionsLabelOutline;

// Half the width of the box of a label of `characters` digits and signs.
double labelHalfWidth(std::size_t characters) {
    return 0.3 * kRegionsFontSize * static_cast<double>(characters) + kRegionsLabelOutline / 2;
}

// Whether a box of `width` x `height` pixels holds the label `label` with room to spare. A smaller
// region's label goes above or below it, so that the region stays in sight.
bool roomForLabel(std::int64_t width, std::int64_t height, std::int32_t label) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, label);
    return static_cast<double>(width) >=
               2 * labelHalfWidth(static_cast<std::size_t>(end - digits)) + kLabelRoom &&
           static_cast<double>(height) >= kLabelHeight + kLabelRoom;
}

// Products of coordinates 34 bits wide, exact.
__extension__ typedef __int128 Int128;

void appendInteger(std::string& out, std::int64_t value) {
    char text[24];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, end);
}

// A second number of a pair: a minus sign already parts it from the first.
void appendNextInteger(std::string& out, std::int64_t value) {
    if (value >= 0) out += ' ';
    appendInteger(out, value);
}

// A coordinate with at most one decimal, and none when it is whole.
void appendCoordinate(std::string& out, double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string_view written(text);
    if (written.ends_with(".0")) written.remove_suffix(2);
    if (written == "-0") written = "0";
    out += written;
}

// `value` to the tenth of a pixel that appendCoordinate writes.
double tenths(double value) { return std::round(value * 10) / 10; }

// One straight run of a path, relative to where the path stands; `last` is the previous command,
// whose letter a following l may leave out.
void appendRun(std::string& out, std::int64_t dx, std::int64_t dy, char& last) {
    if (dy == 0) {
        out += 'h';
        appendInteger(out, dx);
        last = 'h';
    } else if (dx == 0) {
        out += 'v';
        appendInteger(out, dy);
        last = 'v';
    } else {
        if (last == 'l') {
            appendNextInteger(out, dx);
        } else {
            out += 'l';
            appendInteger(out, dx);
        }
        appendNextInteger(out, dy);
        last = 'l';
    }
}

// Whether the point (x2 / 2, y2 / 2), which may lie between whole coordinates as a box's centre
// does, lies inside the closed polygon of `vertices` (at least one) or on its border.
bool holdsHalfPoint(std::span<const Point> vertices, std::int64_t x2, std::int64_t y2) {
    bool inside = false;
    // Each edge from a to b, doubled and moved so that the point is the origin.
    std::int64_t ax = 2 * std::int64_t{vertices.back().x} - x2;
    std::int64_t ay = 2 * std::int64_t{vertices.back().y} - y2;
    for (const Point& p : vertices) {
        const std::int64_t bx = 2 * std::int64_t{p.x} - x2;
        const std::int64_t by = 2 * std::int64_t{p.y} - y2;
        if ((ay > 0) != (by > 0)) {
            // The edge spans y = 0, half-open so that a vertex on the ray to +x counts once, and
            // meets it at x = cross / (by - ay): on the point, or right of it.
            const Int128 cross = Int128{ax} * by - Int128{bx} * ay;
            if (cross == 0) return true;
            if ((cross > 0) == (by > ay)) inside = !inside;
        } else if (std::max(ay, by) == 0) {
            // The edge does not cross the ray, but reaches the line of the point from below.
            if (ay == 0 && by == 0 ? std::min(ax, bx) <= 0 && std::max(ax, bx) >= 0
                                   : (ay == 0 && ax == 0) || (by == 0 && bx == 0)) {
                return true;
            }
        }
        ax = bx;
        ay = by;
    }
    return inside;
}

// The vertices of the path data addRegion wrote into `paths` from `at` (just after its M) to the
// quote that ends it: the contour's corners, in order, a contour of one place given twice.
void readPathVertices(std::string_view paths, std::size_t at, Contour& vertices) {
    const char* text = paths.data() + at;
    const char* const end = paths.data() + paths.size();
    const auto number = [&] {
        if (*text == ' ') ++text;
        std::int64_t value = 0;
        const auto [next, ec] = std::from_chars(text, end, value);
        assert(ec == std::errc());
        text = next;
        return value;
    };
    std::int64_t x = number();
    std::int64_t y = number();
    vertices.assign(1, Point(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)));
    char command = 'l';
    while (*text != '"') {
        if (*text == 'z') {
            ++text;
            continue;
        }
        // A number where a letter would be is another pair of the l before it.
        if (*text == 'h' || *text == 'v' || *text == 'l') command = *text++;
        if (command != 'v') x += number();
        if (command != 'h') y += number();
        vertices.emplace_back(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    }
}

struct Frame {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
};

struct LabelBox {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// Boxes that only touch do not overlap.
bool overlap(const LabelBox& a, const LabelBox& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The labels placed so far, found by the cells their boxes touch.
class LabelGrid {
public:
    [[nodiscard]] bool overlapsAny(const LabelBox& box) const {
        bool found = false;
        forEachCell(box, [&](std::uint64_t cell) {
            const auto at = cells_.find(cell);
            if (at == cells_.end()) return;
            for (const std::uint32_t k : at->second) found = found || overlap(box, boxes_[k]);
        });
        return found;
    }
    void add(const LabelBox& box) {
        const auto k = static_cast<std::uint32_t>(boxes_.size());
        boxes_.push_back(box);
        forEachCell(box, [&](std::uint64_t cell) { cells_[cell].push_back(k); });
    }

private:
    template <typename Visit>
    static void forEachCell(const LabelBox& box, Visit&& visit) {
        const auto cell = [](double v) {
            return static_cast<std::int64_t>(std::floor(v / kLabelCell));
        };
        for (std::int64_t cy = cell(box.y0); cy <= cell(box.y1); ++cy) {
            for (std::int64_t cx = cell(box.x0); cx <= cell(box.x1); ++cx) {
                visit((static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint64_t>(cy));
            }
        }
    }

    std::vector<LabelBox> boxes_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

}  // namespace

RegionsSvg::RegionsSvg(const PngImage* background, bool closed)
    : background_(background), closed_(closed) {}

void RegionsSvg::appendDot(const Point& p) {
    if (dotsOpen_ && dots_.size() - dotPathStart_ >= kDotPathBytes) {
        dots_ += "\"/>\n";
        dotsOpen_ = false;
    }
    if (!dotsOpen_) {
        dotPathStart_ = dots_.size();
        dots_ += "<path d=\"M";
        appendInteger(dots_, p.x);
        appendNextInteger(dots_, p.y);
        dotsOpen_ = true;
    } else {
        dots_ += 'm';
        appendInteger(dots_, std::int64_t{p.x} - lastDot_.x);
        appendNextInteger(dots_, std::int64_t{p.y} - lastDot_.y);
    }
    // A step of no length with round caps is a dot of the stroke's width.
    dots_ += "h0";
    lastDot_ = p;
}

void RegionsSvg::addRegion(std::int32_t region, std::int32_t label, std::span<const Point> contour,
                           std::span<const Point> salient) {
    if (contour.empty()) return;
    std::int64_t minX = contour.front().x, minY = contour.front().y;
    std::int64_t maxX = minX, maxY = minY;
    for (const Point& p : contour) {
        minX = std::min<std::int64_t>(minX, p.x);
        minY = std::min<std::int64_t>(minY, p.y);
        maxX = std::max<std::int64_t>(maxX, p.x);
        maxY = std::max<std::int64_t>(maxY, p.y);
    }
    if (labels_.empty()) {
        minX_ = minX, minY_ = minY, maxX_ = maxX, maxY_ = maxY;
    } else {
        minX_ = std::min(minX_, minX), minY_ = std::min(minY_, minY);
        maxX_ = std::max(maxX_, maxX), maxY_ = std::max(maxY_, maxY);
    }

    contours_ += "<path d=\"M";
    const std::size_t pathAt = contours_.size();
    appendInteger(contours_, contour.front().x);
    appendNextInteger(contours_, contour.front().y);
    // Consecutive steps in one direction make one run: the line drawn is the same.
    char last = 'M';
    std::int64_t runX = 0, runY = 0;
    bool drawn = false;
    for (std::size_t k = 1; k < contour.size(); ++k) {
        const std::int64_t dx = std::int64_t{contour[k].x} - contour[k - 1].x;
        const std::int64_t dy = std::int64_t{contour[k].y} - contour[k - 1].y;
        if (dx == 0 && dy == 0) continue;
        const bool onward = runX * dy == runY * dx && runX * dx + runY * dy > 0;
        if (!onward && (runX != 0 || runY != 0)) {
            appendRun(contours_, runX, runY, last);
            drawn = true;
            runX = runY = 0;
        }
        runX += dx;
        runY += dy;
    }
    if (runX != 0 || runY != 0) {
        appendRun(contours_, runX, runY, last);
        drawn = true;
    }
    // A contour of one place shows as a dot of the line's width.
    if (!drawn) contours_ += "h0";
    if (closed_) contours_ += 'z';
    contours_ += "\"><title>region ";
    appendInteger(contours_, region);
    contours_ += ", label ";
    appendInteger(contours_, label);
    contours_ += ": ";
    appendInteger(contours_, static_cast<std::int64_t>(salient.size()));
    contours_ += " salient points of ";
    appendInteger(contours_, static_cast<std::int64_t>(contour.size()));
    contours_ += "</title></path>\n";

    for (const Point& p : salient) appendDot(p);
    salientPoints_ += salient.size();
    contourPoints_ += contour.size();
    labels_.push_back({.label = label,
                       .centreIsOwn = roomForLabel(maxX - minX + 1, maxY - minY + 1, label) &&
                                      holdsHalfPoint(contour, minX + maxX, minY + maxY),
                       .minX = static_cast<std::int32_t>(minX),
                       .minY = static_cast<std::int32_t>(minY),
                       .maxX = static_cast<std::int32_t>(maxX),
                       .maxY = static_cast<std::int32_t>(maxY),
                       .pathAt = pathAt});
}

void RegionsSvg::releaseSharedCentres() {
    // The centres still held, in doubled coordinates, each in a cell of a grid over their
    // extent; each contour is then tested against the centres within its box, so that only a
    // region whose box holds another's centre is read back.
    std::vector<std::uint32_t> held;
    std::int64_t lowX = 0, lowY = 0, highX = 0, highY = 0;
    for (std::size_t k = 0; k < labels_.size(); ++k) {
        const LabelAnchor& anchor = labels_[k];
        if (!anchor.centreIsOwn) continue;
        const std::int64_t x2 = std::int64_t{anchor.minX} + anchor.maxX;
        const std::int64_t y2 = std::int64_t{anchor.minY} + anchor.maxY;
        if (held.empty()) lowX = highX = x2, lowY = highY = y2;
        lowX = std::min(lowX, x2), highX = std::max(highX, x2);
        lowY = std::min(lowY, y2), highY = std::max(highY, y2);
        held.push_back(static_cast<std::uint32_t>(k));
    }
    if (held.empty()) return;
    // Cells of kCentreCell pixels, or larger where the centres spread so far that there would be
    // more than a few cells a centre.
    std::int64_t side = 2 * kCentreCell;
    const auto cellsOf = [&](std::int64_t extent) { return extent / side + 1; };
    const auto limit = static_cast<std::int64_t>(4 * held.size() + 64);
    while (cellsOf(highX - lowX) * cellsOf(highY - lowY) > limit) side *= 2;
    const std::int64_t columns = cellsOf(highX - lowX);
    const auto cellOf = [&](const LabelAnchor& anchor) {
        const std::int64_t x2 = std::int64_t{anchor.minX} + anchor.maxX;
        const std::int64_t y2 = std::int64_t{anchor.minY} + anchor.maxY;
        return static_cast<std::size_t>((y2 - lowY) / side * columns + (x2 - lowX) / side);
    };
    // Each cell's centres at starts[cell] to starts[cell + 1] of `byCell`.
    std::vector<std::uint32_t> starts(static_cast<std::size_t>(columns * cellsOf(highY - lowY)) +
                                      1);
    for (const std::uint32_t k : held) ++starts[cellOf(labels_[k]) + 1];
    for (std::size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
    std::vector<std::uint32_t> byCell(held.size());
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (const std::uint32_t k : held) byCell[next[cellOf(labels_[k])]++] = k;

    std::vector<std::uint32_t> inBox;
    Contour vertices;
    for (std::size_t k = 0; k < labels_.size(); ++k) {
        const LabelAnchor& outer = labels_[k];
        const std::int64_t x0 = std::max(2 * std::int64_t{outer.minX}, lowX);
        const std::int64_t x1 = std::min(2 * std::int64_t{outer.maxX}, highX);
        const std::int64_t y0 = std::max(2 * std::int64_t{outer.minY}, lowY);
        const std::int64_t y1 = std::min(2 * std::int64_t{outer.maxY}, highY);
        if (x0 > x1 || y0 > y1) continue;
        inBox.clear();
        for (std::int64_t row = (y0 - lowY) / side; row <= (y1 - lowY) / side; ++row) {
            const auto first = static_cast<std::size_t>(row * columns + (x0 - lowX) / side);
            const auto last = static_cast<std::size_t>(row * columns + (x1 - lowX) / side);
            for (std::uint32_t at = starts[first]; at < starts[last + 1]; ++at) {
                const std::uint32_t region = byCell[at];
                const LabelAnchor& inner = labels_[region];
                if (region == k || !inner.centreIsOwn) continue;
                const std::int64_t x2 = std::int64_t{inner.minX} + inner.maxX;
                const std::int64_t y2 = std::int64_t{inner.minY} + inner.maxY;
                if (x2 < x0 || x2 > x1 || y2 < y0 || y2 > y1) continue;
                // A smaller region within this one's box lies in its hole, on top of it.
                const bool within = outer.minX <= inner.minX && outer.minY <= inner.minY &&
                                    inner.maxX <= outer.maxX && inner.maxY <= outer.maxY;
                const bool smaller = outer.minX < inner.minX || outer.minY < inner.minY ||
                                     inner.maxX < outer.maxX || inner.maxY < outer.maxY;
                if (within && smaller) continue;
                inBox.push_back(region);
            }
        }
        if (inBox.empty()) continue;
        readPathVertices(contours_, outer.pathAt, vertices);
        for (const std::uint32_t region : inBox) {
            LabelAnchor& inner = labels_[region];
            if (holdsHalfPoint(vertices, std::int64_t{inner.minX} + inner.maxX,
                               std::int64_t{inner.minY} + inner.maxY)) {
                inner.centreIsOwn = false;
            }
        }
    }
}

SvgPictureParts RegionsSvg::finish(const std::string& title) {
    Frame frame;
    if (background_) {
        frame = {0, 0, background_->width, background_->height};
    } else if (!labels_.empty()) {
        frame = {minX_, minY_, maxX_ - minX_ + 1, maxY_ - minY_ + 1};
    }
    if (dotsOpen_) dots_ += "\"/>\n";
    dotsOpen_ = false;
    // While the contours' text, which the picture then takes, is still held.
    releaseSharedCentres();

    SvgPictureParts parts;
    std::string& head = parts.beforeImage;
    head += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    head += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    if (background_) head += " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
    const auto appendFrame = [&](std::string& out) {
        out += " width=\"";
        appendInteger(out, frame.width);
        out += "\" height=\"";
        appendInteger(out, frame.height);
        out += '"';
    };
    appendFrame(head);
    head += " viewBox=\"";
    appendInteger(head, frame.left);
    appendNextInteger(head, frame.top);
    appendNextInteger(head, frame.width);
    appendNextInteger(head, frame.height);
    head += "\">\n<title>" + escapeXml(title) + "</title>\n";
    std::string& body = background_ ? parts.afterImage : head;
    if (background_) {
        head += "<image x=\"0\" y=\"0\"";
        appendFrame(head);
        head += " xlink:href=\"data:image/png;base64,";
        parts.imageAt = true;
        body += "\"/>\n";
    } else {
        head += "<rect x=\"";
        appendInteger(head, frame.left);
        head += "\" y=\"";
        appendInteger(head, frame.top);
        head += '"';
        appendFrame(head);
        head += " fill=\"#ffffff\"/>\n";
    }

    // Whole coordinates on the pixels' centres.
    body +=
        "<g transform=\"translate(0.5 0.5)\" fill=\"none\" stroke-linecap=\"round\" "
        "stroke-linejoin=\"round\">\n<g stroke=\"";
    body += kContourColour;
    body += "\" stroke-width=\"";
    appendCoordinate(body, kRegionsContourWidth);
    body += "\">\n";
    body += contours_;
    std::string().swap(contours_);
    body += "</g>\n<g stroke=\"";
    body += kDotColour;
    body += "\" stroke-width=\"";
    appendCoordinate(body, 2 * kRegionsDotRadius);
    body += "\">\n";
    body += dots_;
    std::string().swap(dots_);
    body += "</g>\n</g>\n";

    // A pale outline under each label keeps it legible over lines and images.
    body += "<g font-family=\"sans-serif\" font-size=\"";
    appendCoordinate(body, kRegionsFontSize);
    body += "\" text-anchor=\"middle\" fill=\"#202020\" stroke=\"#ffffff\" stroke-width=\"";
    appendCoordinate(body, kRegionsLabelOutline);
    body += "\" stroke-linejoin=\"round\" paint-order=\"stroke\">\n";
    const double outline = kRegionsLabelOutline / 2;
    const auto right = static_cast<double>(frame.left + frame.width);
    const auto bottom = static_cast<double>(frame.top + frame.height);
    LabelGrid grid;
    std::string text;
    for (const LabelAnchor& anchor : labels_) {
        text.clear();
        appendInteger(text, anchor.label);
        const double halfWidth = labelHalfWidth(text.size());
        // Pixel (x, y) spans x to x + 1 and y to y + 1.
        const double left = anchor.minX;
        const double top = anchor.minY;
        const double boxRight = anchor.maxX + 1.0;
        const double boxBottom = anchor.maxY + 1.0;
        // Centred on the region, moved sideways into the picture where it would leave it. The
        // box is that of the coordinates as written, a tenth of a pixel.
        double x = (left + boxRight) / 2;
        x = std::min(x, right - halfWidth);
        x = tenths(std::max(x, static_cast<double>(frame.left) + halfWidth));
        // On the region's centre when it may go there, else above or below it, clear of the dots
        // on its edge.
        const double above = top - kRegionsDotRadius - 0.5 - kLabelHeight / 2;
        const double below = boxBottom + kRegionsDotRadius + 0.5 + kLabelHeight / 2;
        const std::array<double, 3> middles = {(top + boxBottom) / 2, above, below};
        for (std::size_t k = anchor.centreIsOwn ? 0 : 1; k < middles.size(); ++k) {
            const double baseline = tenths(middles[k] - kLabelHeight / 2 + outline + kLabelAscent);
            const LabelBox box{x - halfWidth, baseline - kLabelAscent - outline, x + halfWidth,
                               baseline + outline};
            if (box.x0 < static_cast<double>(frame.left) || box.x1 > right ||
                box.y0 < static_cast<double>(frame.top) || box.y1 > bottom ||
                grid.overlapsAny(box)) {
                continue;
            }
            grid.add(box);
            body += "<text x=\"";
            appendCoordinate(body, x);
            body += "\" y=\"";
            appendCoordinate(body, baseline);
            body += "\">" + text + "</text>\n";
            break;
        }
    }
    body += "</g>\n</svg>\n";
    return parts;
}

}  // namespace salient
