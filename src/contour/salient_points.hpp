// Douglas-Peucker approximation of a contour and the mapping of its vertices back to contour
// indices.
#pragma once

#include "contour/contour_types.hpp"

namespace salient {

// The Douglas-Peucker approximation of `contour` as an open curve, at `precision` pixels
// (cv::approxPolyDP). The precision is passed on unchanged: OpenCV throws cv::Exception for a
// negative one, one at or above 1e30, or NaN. The vertices are points of the contour; an open
// curve whose two ends coincide is approximated as closed, and its vertices may then start
// part-way round and wrap past the last point.
[[nodiscard]] Contour approximateContour(const Contour& contour, double precision);

// Whether cv::approxPolyDP computes `contour` exactly: it forms coordinate differences in 32-bit
// integers, which overflow once the points spread over more than 2147483647 along x or along y.
[[nodiscard]] bool fitsApproximation(const Contour& contour);

// For each vertex of `approximation`, in order, the index of an equal point of `contour`: a first
// pass maps vertices to strictly rising indices from the contour's start, a second pass starts
// again at index 0 for the vertices that the first left. Vertices that neither pass maps (never
// the case for vertices that are contour points in contour or cyclic order) get -1.
[[nodiscard]] SalientIndices findSalientIndices(const Contour& contour,
                                                const Contour& approximation);

}  // namespace salient
