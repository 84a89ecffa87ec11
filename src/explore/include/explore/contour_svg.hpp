// An SVG picture of a contour and its salient points, for choosing a precision by eye.
#pragma once

#include <cstddef>
#include <string>

#include "contour/contour_types.hpp"
#include "explore/png_image.hpp"

namespace salient {

// Layout without a background: the contour's bounding box scaled by kSvgSpan / (its larger side;
// 1 when that is 0) and shifted so its corner (min x, min y) lands at (kSvgMargin, kSvgMargin);
// y points down as in the image. The drawing is the scaled box plus a margin each side, rounded
// up; the picture is at least kSvgLegendWidth wide and has a band of kSvgLegendHeight below the
// drawing for the legend.
//
// Layout over a background image: the picture is the image, its viewBox 0..width, 0..height of
// the image's pixels, and contour point (x, y) lies at the centre of pixel (x, y), (x + 0.5,
// y + 0.5). Markers, lines and text are then scaled by the image's larger side / 1000 (never
// below 1), and the legend sits over the image's lower left corner on a pale box, made smaller
// where the image is narrower than it.
inline constexpr double kSvgSpan = 980.0;
inline constexpr double kSvgMargin = 10.0;
inline constexpr double kSvgDotRadius = 4.0;
inline constexpr double kSvgLegendWidth = 350.0;
inline constexpr double kSvgLegendHeight = 24.0;
// Up to this many salient points, each one's index is written beside it.
inline constexpr std::size_t kSvgLabelLimit = 200;

struct SvgPictureOptions {
    bool closed = false;                   // draw the contour and its polygon closed
    const PngImage* background = nullptr;  // drawn under everything, embedded as a data URI
};

// The picture: a white background (or the image), the contour as a thin grey polyline, the
// salient-point polyline in blue, and a marker per salient point: the first a green square, the
// last a blue ring around its place (so both show where they coincide), the others red dots of
// radius kSvgDotRadius. Each marker has its index and coordinates as its tooltip (title), and up
// to kSvgLabelLimit markers have the index written beside them; a legend names the markers.
// `indices` holds one index per vertex of `approximation` (findSalientIndices, or
// Approximation::positions). `title` becomes the picture's title: any bytes, made valid XML
// text by escapeXml (xml_text). With `options.closed` both lines are closed polygons.
[[nodiscard]] std::string renderSalientSvg(const Contour& contour, const Contour& approximation,
                                           const SalientIndices& indices, const std::string& title,
                                           const SvgPictureOptions& options = {});

// The same picture in two parts, for a background streamed from its file: with a background,
// `beforeImage` ends where the image's base64 bytes go and `afterImage` follows them; without one,
// `beforeImage` is the whole picture. `options.background` gives only the image's size here.
// `reserveImage` is room for the image's base64 in `beforeImage`, for a caller that appends it
// there.
struct SvgPictureParts {
    std::string beforeImage;
    std::string afterImage;
    bool imageAt = false;  // whether the image's bytes go between the parts
};
[[nodiscard]] SvgPictureParts renderSalientSvgParts(
    const Contour& contour, const Contour& approximation, const SalientIndices& indices,
    const std::string& title, const SvgPictureOptions& options, std::size_t reserveImage = 0);

}  // namespace salient
