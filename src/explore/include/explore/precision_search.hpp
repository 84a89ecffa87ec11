// Choosing a Douglas-Peucker precision: the salient-point count at a precision, a sweep over a
// list of precisions, and the bisection for a precision that keeps at most a number of points.
// Every precision is a 32-bit float, widened to double for the approximation, as salient-points
// holds and uses its precision argument.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "contour/contour_types.hpp"

namespace salient {

// The number of salient points of `contour` (at least one point) at `precision`, which must be
// usable (isUsablePrecision): the size of approximateContour at the widened precision.
[[nodiscard]] std::size_t countSalientPoints(const Contour& contour, float precision);

// 0.25 times the powers of the square root of 2, from 0.25 up to 64, each narrowed to a float.
[[nodiscard]] std::vector<float> defaultSweepPrecisions();

struct SweepRow {
    float precision = 0.0f;
    std::size_t points = 0;        // salient points at the precision
    double largestDistance = 0.0;  // of a contour point from the salient-point polyline
    double meanDistance = 0.0;
    double keptShare = 0.0;  // points over the contour's point count
};

// One row per precision, in the given order, for a contour of at least one point; precisions
// must be usable.
[[nodiscard]] std::vector<SweepRow> sweepPrecisions(const Contour& contour,
                                                    std::span<const float> precisions);

enum class PointsSearchOutcome {
    kFound,             // precision is where the count falls to at most the target
    kAllPointsWithin,   // precision 0 already keeps at most the target
    kBelowTwo,          // otherwise, a target below 2 is not searched
    kNoneWithinLength,  // even the contour's length (precision) keeps more than the target
};

struct PointsSearch {
    PointsSearchOutcome outcome = PointsSearchOutcome::kFound;
    float precision = 0.0f;      // kFound: the answer; otherwise the precision `count` belongs to
    std::size_t count = 0;       // salient points at `precision`
    std::size_t countBelow = 0;  // kFound: salient points at the float just below `precision`
    int approximations = 0;      // approximations computed
};

// Bisection over the floats from 0 to the contour's length (rounded up to a float) for a
// precision p that keeps at most `target` salient points while the next float below p keeps
// more. The count need not fall monotonically as the precision grows, so p is one such step of
// the count, found by bisection, not necessarily the only one. `contour` holds at least one point.
[[nodiscard]] PointsSearch searchPrecisionForPoints(const Contour& contour, std::size_t target);

// Decimal text that salient-points reads back (parsePrecisionArgument) as exactly `precision`:
// the shortest that names the float, or nine significant digits where reading the shortest
// through a double would round to a neighbour.
[[nodiscard]] std::string formatPrecision(float precision);

}  // namespace salient
