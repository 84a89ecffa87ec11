// The SVG text is built in one string; coordinates carry two decimals, a hundredth of a pixel.
#include "explore/contour_svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "explore/xml_text.hpp"

namespace salient {
namespace {

struct Layout {
    double minX = 0.0, minY = 0.0, scale = 1.0;
    long width = 0, height = 0;
};

Layout layoutFor(const Contour& contour) {
    Layout layout;
    if (contour.empty()) return layout;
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
    layout.height = pixels(maxY - layout.minY);
    return layout;
}

void appendf(std::string& out, const char* format, double a, double b) {
    char text[96];
    const int written = std::snprintf(text, sizeof text, format, a, b);
    if (written <= 0) return;
    out.append(text, std::min<std::size_t>(sizeof text - 1, static_cast<std::size_t>(written)));
}

void appendPoint(std::string& out, const Layout& layout, const Point& p) {
    appendf(out, "%.2f,%.2f ", kSvgMargin + (p.x - layout.minX) * layout.scale,
            kSvgMargin + (p.y - layout.minY) * layout.scale);
}

void appendPolyline(std::string& out, const Layout& layout, const Contour& points,
                    const char* style) {
    out += "<polyline fill=\"none\" ";
    out += style;
    out += " points=\"";
    for (const Point& p : points) appendPoint(out, layout, p);
    if (!points.empty()) out.pop_back();
    out += "\"/>\n";
}

}  // namespace

std::string renderSalientSvg(const Contour& contour, const Contour& approximation,
                             const SalientIndices& indices, const std::string& title) {
    const Layout layout = layoutFor(contour);
    std::string out;
    out.reserve(64 * (contour.size() + approximation.size()) + 512);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(layout.width) +
           "\" height=\"" + std::to_string(layout.height) + "\" viewBox=\"0 0 " +
           std::to_string(layout.width) + " " + std::to_string(layout.height) + "\">\n";
    out += "<title>" + escapeXml(title) + "</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    appendPolyline(out, layout, contour,
                   "stroke=\"#808080\" stroke-width=\"0.75\" stroke-linejoin=\"round\"");
    appendPolyline(out, layout, approximation,
                   "stroke=\"#1f5fbf\" stroke-width=\"1.5\" stroke-linejoin=\"round\"");
    out += "<g fill=\"#d01c1c\">\n";
    for (std::size_t k = 0; k < approximation.size(); ++k) {
        const Point& p = approximation[k];
        out += "<circle";
        appendf(out, " cx=\"%.2f\" cy=\"%.2f\"", kSvgMargin + (p.x - layout.minX) * layout.scale,
                kSvgMargin + (p.y - layout.minY) * layout.scale);
        out += " r=\"" + std::to_string(static_cast<int>(kSvgDotRadius)) + "\"><title>index " +
               std::to_string(k < indices.size() ? indices[k] : -1) + " (" + std::to_string(p.x) +
               ", " + std::to_string(p.y) + ")</title></circle>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace salient
