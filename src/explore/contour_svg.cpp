// The SVG text is built in one string; coordinates carry two decimals, a hundredth of a pixel.
#include "explore/contour_svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "explore/xml_text.hpp"

namespace salient {
namespace {

constexpr const char* kFirstColour = "#1a9a3a";
constexpr const char* kLastColour = "#1238a8";
constexpr const char* kDotColour = "#d01c1c";

// Contour point (x, y) lies at (offset + (x - minX) * scale, offset + (y - minY) * scale); the
// picture is width x height from its corner (left, top), of which the drawing takes the upper
// drawingHeight; markers, lines and text are `unit` times their size in a picture without a
// background.
struct Layout {
    double minX = 0.0, minY = 0.0, scale = 1.0, offset = kSvgMargin;
    long left = 0, top = 0;
    long width = 0, height = 0, drawingHeight = 0;
    double unit = 1.0;
    double legendUnit = 1.0;  // the legend's, which must fit the width
    bool legendBand = false;  // the legend has the band below the drawing to itself
};

// The contour's bounding box, corners included: min x to max x, min y to max y.
struct Bounds {
    long minX = 0, minY = 0, maxX = 0, maxY = 0;
};

Bounds boundsOf(const Contour& contour) {
    Bounds bounds{contour.front().x, contour.front().y, contour.front().x, contour.front().y};
    for (const Point& p : contour) {
        bounds.minX = std::min<long>(bounds.minX, p.x);
        bounds.minY = std::min<long>(bounds.minY, p.y);
        bounds.maxX = std::max<long>(bounds.maxX, p.x);
        bounds.maxY = std::max<long>(bounds.maxY, p.y);
    }
    return bounds;
}

// Markers, lines and text for a contour whose larger side is drawn `side` pixels long.
double unitFor(double side) {
    return std::clamp(kSvgMarkerShare * side, kSvgMinDotRadius, kSvgDotRadius) / kSvgDotRadius;
}

Layout layoutFor(const Contour& contour) {
    Layout layout;
    if (!contour.empty()) {
        double maxX = contour.front().x, maxY = contour.front().y;
        layout.minX = maxX;
        layout.minY = maxY;
        for (const Point& p : contour) {
            layout.minX = std::min<double>(layout.minX, p.x);
            layout.minY = std::min<double>(layout.minY, p.y);
            maxX = std::max<double>(maxX, p.x);
            maxY = std::max<double>(maxY, p.y);
        }
        const double side = std::max(maxX - layout.minX, maxY - layout.minY);
        layout.scale = side > 0.0 ? kSvgSpan / side : 1.0;
        // The larger side scales to kSvgSpan up to a rounding, which must not add a pixel.
        const auto pixels = [&](double extent) {
            return std::lround(std::ceil(extent * layout.scale + 2 * kSvgMargin - 1e-6));
        };
        layout.width = pixels(maxX - layout.minX);
        layout.drawingHeight = pixels(maxY - layout.minY);
    }
    layout.width = std::max(layout.width, std::lround(kSvgLegendWidth));
    layout.height = layout.drawingHeight + std::lround(kSvgLegendHeight);
    return layout;
}

Layout layoutOver(const PngImage& image, const Contour& contour, bool crop) {
    Layout layout;
    layout.offset = 0.5;
    long right = image.width;
    long bottom = image.height;
    if (!contour.empty()) {
        const Bounds box = boundsOf(contour);
        const long side = std::max(box.maxX - box.minX, box.maxY - box.minY);
        layout.unit = unitFor(static_cast<double>(side));
        if (crop) {
            const long margin =
                std::max(std::lround(kSvgCropMinMargin),
                         std::lround(std::ceil(kSvgCropMarginShare * static_cast<double>(side))));
            // Cut at the image's edges, which the box itself may pass.
            layout.left = std::max(box.minX - margin, std::min(0L, box.minX));
            layout.top = std::max(box.minY - margin, std::min(0L, box.minY));
            right = std::min(box.maxX + 1 + margin, std::max(right, box.maxX + 1));
            bottom = std::min(box.maxY + 1 + margin, std::max(bottom, box.maxY + 1));
        }
    }
    layout.width = right - layout.left;
    layout.drawingHeight = bottom - layout.top;
    const double shown = static_cast<double>(std::max(layout.width, layout.drawingHeight));
    layout.legendUnit = std::min(std::max(1.0, shown / 1000.0),
                                 static_cast<double>(layout.width) / kSvgLegendWidth);
    layout.legendBand = true;
    layout.height =
        layout.drawingHeight +
        std::max(1L, std::lround(std::ceil(kSvgLegendHeight * layout.legendUnit - 1e-9)));
    return layout;
}

void appendf(std::string& out, const char* format, double a, double b) {
    char text[96];
    const int written = std::snprintf(text, sizeof text, format, a, b);
    if (written <= 0) return;
    out.append(text, std::min<std::size_t>(sizeof text - 1, static_cast<std::size_t>(written)));
}

double pictureX(const Layout& layout, const Point& p) {
    return layout.offset + (p.x - layout.minX) * layout.scale;
}
double pictureY(const Layout& layout, const Point& p) {
    return layout.offset + (p.y - layout.minY) * layout.scale;
}

// A length of the picture without a background, scaled for this one.
std::string size(const Layout& layout, double length) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", length * layout.unit);
    return text;
}

// A stroke's width, scaled as size() does but never below kSvgMinStroke: a small contour over a
// large image would otherwise get lines too thin to see at 1:1.
double strokeWidth(const Layout& layout, double width) {
    return std::max(kSvgMinStroke, width * layout.unit);
}
std::string strokeSize(const Layout& layout, double width) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", strokeWidth(layout, width));
    return text;
}

void appendLine(std::string& out, const Layout& layout, const Contour& points, bool closed,
                const char* colour, double width) {
    out += closed ? "<polygon" : "<polyline";
    out += " fill=\"none\" stroke=\"";
    out += colour;
    out +=
        "\" stroke-width=\"" + strokeSize(layout, width) + "\" stroke-linejoin=\"round\" points=\"";
    for (const Point& p : points)
        appendf(out, "%.2f,%.2f ", pictureX(layout, p), pictureY(layout, p));
    if (!points.empty()) out.pop_back();
    out += "\"/>\n";
}

std::string tooltip(const Point& p, std::int32_t index) {
    return "<title>index " + std::to_string(index) + " (" + std::to_string(p.x) + ", " +
           std::to_string(p.y) + ")</title>";
}

void appendDot(std::string& out, const Layout& layout, double x, double y) {
    appendf(out, "<circle cx=\"%.2f\" cy=\"%.2f\"", x, y);
    out += " r=\"" + size(layout, kSvgDotRadius) + "\"";
}

void appendSquare(std::string& out, const Layout& layout, double x, double y) {
    const double half = 4.5 * layout.unit;
    appendf(out, "<rect x=\"%.2f\" y=\"%.2f\"", x - half, y - half);
    out += " width=\"" + size(layout, 9.0) + "\" height=\"" + size(layout, 9.0) + "\" fill=\"";
    out += kFirstColour;
    out += "\"";
}

void appendRing(std::string& out, const Layout& layout, double x, double y) {
    appendf(out, "<circle cx=\"%.2f\" cy=\"%.2f\"", x, y);
    out += " r=\"" + size(layout, 7.5) + "\" fill=\"none\" stroke=\"";
    out += kLastColour;
    out += "\" stroke-width=\"" + strokeSize(layout, 2.5) + "\"";
}

// One row naming the markers at the picture's lower left corner: on a pale box in the drawing's
// band, or in a white band of its own below an image.
void appendLegend(std::string& out, const Layout& pictureLayout) {
    Layout layout = pictureLayout;
    layout.unit = layout.legendUnit;
    const double bandTop = static_cast<double>(layout.top + layout.drawingHeight);
    const double top = layout.legendBand
                           ? bandTop
                           : static_cast<double>(layout.height) - kSvgLegendHeight * layout.unit;
    const double middle =
        layout.legendBand ? bandTop + static_cast<double>(layout.height - layout.drawingHeight) / 2
                          : top + kSvgLegendHeight * layout.unit / 2;
    const double left = static_cast<double>(layout.left);
    const auto at = [&](double x) { return left + x * layout.unit; };
    out += "<g>\n";
    if (layout.legendBand) {
        // Opaque: under a crop the image goes on below the part shown.
        appendf(out, "<rect x=\"%.2f\" y=\"%.2f\"", left, top);
        out += " width=\"" + std::to_string(layout.width) + "\" height=\"" +
               std::to_string(layout.height - layout.drawingHeight) + "\" fill=\"#ffffff\"/>\n";
    } else {
        appendf(out, "<rect x=\"0\" y=\"%.2f\" width=\"%.2f\"", top, at(kSvgLegendWidth));
        out += " height=\"" + size(layout, kSvgLegendHeight) +
               "\" fill=\"#ffffff\" fill-opacity=\"0.8\"/>\n";
    }
    appendSquare(out, layout, at(12), middle);
    out += "/>\n";
    appendRing(out, layout, at(144), middle);
    out += "/>\n";
    out += "<circle fill=\"";
    out += kDotColour;
    appendf(out, "\" cx=\"%.2f\" cy=\"%.2f\"", at(272), middle);
    out += " r=\"" + size(layout, kSvgDotRadius) + "\"/>\n";
    out +=
        "<g font-family=\"sans-serif\" font-size=\"" + size(layout, 12) + "\" fill=\"#202020\">\n";
    const double baseline = middle + 4 * layout.unit;
    for (const auto& [x, text] : {std::pair<double, const char*>{22, "first salient point"},
                                  {157, "last salient point"},
                                  {282, "the others"}}) {
        appendf(out, "<text x=\"%.2f\" y=\"%.2f\">", at(x), baseline);
        out += text;
        out += "</text>\n";
    }
    out += "</g>\n</g>\n";
}

// Where a label's digits and their outline lie, x0 to x1, y0 to y1.
struct LabelBox {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// Boxes that only touch do not overlap.
bool overlap(const LabelBox& a, const LabelBox& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Everything drawn over the background: the lines, the labels, the markers and the legend.
void appendDrawing(std::string& out, const Layout& layout, const Contour& contour,
                   const Contour& approximation, const SalientIndices& indices, bool closed) {
    const std::size_t count = approximation.size();
    const auto indexOf = [&](std::size_t k) { return k < indices.size() ? indices[k] : -1; };
    appendLine(out, layout, contour, closed, "#808080", 0.75);
    appendLine(out, layout, approximation, closed, "#1f5fbf", 1.5);

    if (count <= kSvgLabelLimit) {
        // A pale outline under each digit keeps it legible over lines and images. A label goes
        // above and right of its marker unless that leaves the picture.
        out += "<g font-family=\"sans-serif\" font-size=\"" + size(layout, 10) +
               "\" fill=\"#202020\" stroke=\"#ffffff\" stroke-width=\"" + strokeSize(layout, 2.5) +
               "\" stroke-linejoin=\"round\" paint-order=\"stroke\">\n";
        const double gap = 7 * layout.unit;
        const double height = 7.5 * layout.unit;
        const double outline = strokeWidth(layout, 2.5) / 2;
        std::vector<LabelBox> written;
        for (std::size_t k = 0; k < count; ++k) {
            const Point& p = approximation[k];
            const std::string text = std::to_string(indexOf(k));
            const double x = pictureX(layout, p);
            const double y = pictureY(layout, p);
            // About 0.6 of the font size a digit, and 0.75 of it above the baseline.
            const double width = 6.0 * layout.unit * static_cast<double>(text.size());
            const bool left = x + gap + width > static_cast<double>(layout.left + layout.width);
            const bool below = y - gap - height < static_cast<double>(layout.top);
            const double textX = left ? x - gap : x + gap;
            const double baseline = below ? y + gap + height : y - gap;
            const double start = left ? textX - width : textX;
            const LabelBox box{start - outline, baseline - height - outline,
                               start + width + outline, baseline + outline};
            if (std::any_of(written.begin(), written.end(),
                            [&](const LabelBox& other) { return overlap(box, other); })) {
                continue;
            }
            written.push_back(box);
            appendf(out, "<text x=\"%.2f\" y=\"%.2f\"", textX, baseline);
            if (left) out += " text-anchor=\"end\"";
            out += ">" + text + "</text>\n";
        }
        out += "</g>\n";
    }
    out += "<g fill=\"";
    out += kDotColour;
    out += "\">\n";
    for (std::size_t k = 1; k + 1 < count; ++k) {
        const Point& p = approximation[k];
        appendDot(out, layout, pictureX(layout, p), pictureY(layout, p));
        out += ">" + tooltip(p, indexOf(k)) + "</circle>\n";
    }
    out += "</g>\n";
    // The last one's ring is drawn after the first one's square, around it where they coincide.
    if (count > 0) {
        const Point& first = approximation.front();
        appendSquare(out, layout, pictureX(layout, first), pictureY(layout, first));
        out += ">" + tooltip(first, indexOf(0)) + "</rect>\n";
        const Point& last = approximation.back();
        appendRing(out, layout, pictureX(layout, last), pictureY(layout, last));
        out += ">" + tooltip(last, indexOf(count - 1)) + "</circle>\n";
    }

    appendLegend(out, layout);
    out += "</svg>\n";
}

}  // namespace

SvgPictureParts renderSalientSvgParts(const Contour& contour, const Contour& approximation,
                                      const SalientIndices& indices, const std::string& title,
                                      const SvgPictureOptions& options, std::size_t reserveImage) {
    const Layout layout = options.background
                              ? layoutOver(*options.background, contour, options.crop)
                              : layoutFor(contour);
    const std::size_t drawing = 64 * (contour.size() + approximation.size()) + 2048;
    SvgPictureParts parts;
    std::string& out = parts.beforeImage;
    // The whole picture when it is built in one string, else the part up to the image.
    out.reserve(options.background && reserveImage == 0 ? 2048 : drawing + reserveImage);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    if (options.background) out += " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
    out += " width=\"" + std::to_string(layout.width) + "\" height=\"" +
           std::to_string(layout.height) + "\" viewBox=\"" + std::to_string(layout.left) + " " +
           std::to_string(layout.top) + " " + std::to_string(layout.width) + " " +
           std::to_string(layout.height) + "\">\n";
    out += "<title>" + escapeXml(title) + "</title>\n";
    if (options.background) {
        out += "<image x=\"0\" y=\"0\" width=\"" + std::to_string(options.background->width) +
               "\" height=\"" + std::to_string(options.background->height) +
               "\" xlink:href=\"data:image/png;base64,";
        parts.imageAt = true;
        if (reserveImage == 0) parts.afterImage.reserve(drawing);
        parts.afterImage += "\"/>\n";
    } else {
        out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    }
    appendDrawing(options.background ? parts.afterImage : out, layout, contour, approximation,
                  indices, options.closed);
    return parts;
}

}  // namespace salient
