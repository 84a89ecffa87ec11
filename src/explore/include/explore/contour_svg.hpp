// An SVG picture of a contour and its salient points, for choosing a precision by eye.
#pragma once

#include <string>

#include "contour/contour_types.hpp"

namespace salient {

// Layout: the contour's bounding box scaled by kSvgSpan / (its larger side; 1 when that is 0) and
// shifted so its corner (min x, min y) lands at (kSvgMargin, kSvgMargin); y points down as in the
// image. Picture width and height: the scaled box plus a margin each side, rounded up.
inline constexpr double kSvgSpan = 980.0;
inline constexpr double kSvgMargin = 10.0;
inline constexpr double kSvgDotRadius = 4.0;

// The picture: a white background, the contour as a thin grey polyline, the salient-point
// polyline in blue, and one red dot of radius kSvgDotRadius per salient point with its contour
// index and coordinates as its tooltip (title). `indices` holds one index per vertex of
// `approximation` (findSalientIndices). `title` becomes the picture's title: any bytes, made
// valid XML text by escapeXml (xml_text).
[[nodiscard]] std::string renderSalientSvg(const Contour& contour, const Contour& approximation,
                                           const SalientIndices& indices, const std::string& title);

}  // namespace salient
