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
// Layout over a background image: the picture shows the image in its own pixels, and contour point
// (x, y) lies at the centre of pixel (x, y), (x + 0.5, y + 0.5). The viewBox is the whole image,
// or with `crop` the contour's bounding box (pixels min x to max x, min y to max y) grown by a
// margin of kSvgCropMarginShare of its larger side, at least kSvgCropMinMargin pixels, each side;
// the margin stops at the image's edges, the box itself never does. Below that the picture is
// taller by a band of its own for the legend, so no pixel of the image is hidden: the band is
// kSvgLegendHeight times the legend's scale high (rounded up to a pixel), the scale being the
// shown part's larger side / 1000, at least 1, and at most its width / kSvgLegendWidth.
//
// Markers scale with the contour as drawn: a dot's radius is kSvgMarkerShare of the larger side
// of the contour's bounding box in the picture's pixels, kept between kSvgMinDotRadius and
// kSvgDotRadius; the square, the ring, the lines, the labels' font, outline and offsets keep
// their proportion to it. Without a background that side is always kSvgSpan, so the dots' radius
// is kSvgDotRadius. Every stroke (the two lines, the ring, the labels' outline) is at least
// kSvgMinStroke wide, one pixel of the picture as written (its width and height are its viewBox's),
// so that a small contour over a large image stays visible at 1:1.
inline constexpr double kSvgSpan = 980.0;
inline constexpr double kSvgMargin = 10.0;
inline constexpr double kSvgDotRadius = 4.0;
inline constexpr double kSvgMinDotRadius = 0.5;
inline constexpr double kSvgMinStroke = 1.0;
inline constexpr double kSvgMarkerShare = 0.006;
inline constexpr double kSvgCropMarginShare = 0.05;
inline constexpr double kSvgCropMinMargin = 10.0;
inline constexpr double kSvgLegendWidth = 350.0;
inline constexpr double kSvgLegendHeight = 24.0;
// Up to this many salient points, each one's index is written beside it, but for a label whose
// box would overlap a label already written (the markers are all drawn).
inline constexpr std::size_t kSvgLabelLimit = 200;

struct SvgPictureOptions {
    bool closed = false;                   // draw the contour and its polygon closed
    const PngImage* background = nullptr;  // drawn under everything, embedded as a data URI
    bool crop = false;  // over a background, show only the contour's box and its margin
};

// The picture: a white background (or the image), the contour as a thin grey polyline, the
// salient-point polyline in blue, and a marker per salient point: the first a green square, the
// last a blue ring around its place (so both show where they coincide), the others red dots of
// the radius above. Each marker has its index and coordinates as its tooltip (title), and up to
// kSvgLabelLimit markers have the index written beside them, in the order of the salient points,
// each label skipped whose box would overlap one already written; a legend names the markers.
// `indices` holds one index per vertex of `approximation` (findSalientIndices, or
// Approximation::positions). `title` becomes the picture's title: any bytes, made valid XML
// text by escapeXml (xml_text). With `options.closed` both lines are closed polygons.
//
// It comes in two parts, for a background streamed from its file: with a background,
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
