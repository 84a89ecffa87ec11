// The regions' picture is held as text while the regions arrive: a contour's path is its first
// point and then whole integer steps, runs in one direction merged (h, v and l), so that a traced
// contour costs a few bytes a corner; labels are placed once the picture's frame is known.
#include "explore/regions_svg.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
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
    // Pixel (x, y) spans x to x + 1 and y to y + 1.
    labels_.push_back({.label = label,
                       .left = static_cast<double>(minX),
                       .top = static_cast<double>(minY),
                       .right = static_cast<double>(maxX + 1),
                       .bottom = static_cast<double>(maxY + 1)});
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
    const double ascent = 0.75 * kRegionsFontSize;
    const auto right = static_cast<double>(frame.left + frame.width);
    const auto bottom = static_cast<double>(frame.top + frame.height);
    LabelGrid grid;
    std::string text;
    for (const LabelAnchor& anchor : labels_) {
        text.clear();
        appendInteger(text, anchor.label);
        const double halfWidth =
            0.3 * kRegionsFontSize * static_cast<double>(text.size()) + outline;
        // Centred on the region, moved sideways into the picture where it would leave it. The
        // box is that of the coordinates as written, a tenth of a pixel.
        double x = (anchor.left + anchor.right) / 2;
        x = std::min(x, right - halfWidth);
        x = tenths(std::max(x, static_cast<double>(frame.left) + halfWidth));
        // On a region that holds it with room to spare, else above or below it, clear of the
        // dots on its edge, so that a small region stays in sight.
        const double height = ascent + 2 * outline;
        const bool holdsIt = anchor.right - anchor.left >= 2 * halfWidth + kLabelRoom &&
                             anchor.bottom - anchor.top >= height + kLabelRoom;
        const double above = anchor.top - kRegionsDotRadius - 0.5 - height / 2;
        const double below = anchor.bottom + kRegionsDotRadius + 0.5 + height / 2;
        const std::array<double, 3> middles = {(anchor.top + anchor.bottom) / 2, above, below};
        for (std::size_t k = holdsIt ? 0 : 1; k < middles.size(); ++k) {
            const double baseline = tenths(middles[k] - height / 2 + outline + ascent);
            const LabelBox box{x - halfWidth, baseline - ascent - outline, x + halfWidth,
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
