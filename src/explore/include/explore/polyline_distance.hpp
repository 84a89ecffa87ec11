// How far a contour strays from a polyline through some of its points: per-point distances to the
// polyline, their largest and mean value, and the contour's own length.
#pragma once

#include <vector>

#include "contour/contour_types.hpp"

namespace salient {

struct PolylineDistances {
    double largest = 0.0;  // 0 for an empty contour
    double mean = 0.0;     // over the contour's points; 0 for an empty contour
};

// For each point of `contour`, in order, the Euclidean distance to the nearest point of the open
// polyline through the vertices of `polyline` in their order (a single vertex is a point). Empty
// when either is empty. Work grows with the number of points and segments that lie near each
// point, not with their product, so big contours stay cheap.
[[nodiscard]] std::vector<double> distancesToPolyline(const Contour& contour,
                                                      const Contour& polyline);

// The largest and the mean of distancesToPolyline(contour, polyline).
[[nodiscard]] PolylineDistances measurePolylineDistances(const Contour& contour,
                                                         const Contour& polyline);

// The length of `contour` as an open polyline, first point to last; 0 below two points.
[[nodiscard]] double contourLength(const Contour& contour);

// The length of `contour` as a closed curve: contourLength plus the segment from its last point
// back to its first; 0 below two points.
[[nodiscard]] double closedContourLength(const Contour& contour);

}  // namespace salient
