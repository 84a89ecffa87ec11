// Choosing a Douglas-Peucker precision: the salient-point count at a precision, a sweep over a
// list of precisions, and the bisection for a precision that keeps at most a number of points.
// Every precision is a 32-bit float, widened to double for the approximation, as salient-points
// holds and uses its precision argument. `closed` approximates the contour as a closed curve
// (ApproximationOptions::closed); otherwise as an open one, whose coinciding ends still make it
// closed (approximateContour).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "contour/contour_types.hpp"
#include "contour/douglas_peucker.hpp"

namespace salient {

// The approximation of `contour` at `precision` widened to double, with the contour position of
// each vertex; no vertices when the precision is not usable (isUsablePrecision).
[[nodiscard]] Approximation approximateAtPrecision(const Contour& contour, float precision,
                                                   bool closed = false);

// The number of salient points of `contour` (at least one point) at `precision`, which must be
// usable (isUsablePrecision): the size of approximateAtPrecision.
[[nodiscard]] std::size_t countSalientPoints(const Contour& contour, float precision,
                                             bool closed = false);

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
// must be usable. The distances are to the polyline through the vertices as returned; when
// `closed`, to the closed polygon through them (the last vertex joined back to the first).
[[nodiscard]] std::vector<SweepRow> sweepPrecisions(const Contour& contour,
                                                    std::span<const float> precisions,
                                                    bool closed = false);

enum class PointsSearchOutcome {
    kFound,             // precision is where the count falls to at most the target
    kAllPointsWithin,   // precision 0 already keeps at most the target
    kBelowTwo,          // otherwise, a target below 2 is not searched (open)
    kBelowOne,          // otherwise, a target of 0 is not searched (closed)
    kNoneWithinLength,  // even the contour's length (precision) keeps more than the target
};

struct PointsSearch {
    PointsSearchOutcome outcome = PointsSearchOutcome::kFound;
    float precision = 0.0f;      // kFound: the answer; otherwise the precision `count` belongs to
    std::size_t count = 0;       // salient points at `precision`
    std::size_t countBelow = 0;  // kFound: salient points at the float just below `precision`
    int approximations = 0;      // approximations computed
};

// Bisection over the floats from 0 to the contour's length (closedContourLength when `closed`),
// rounded up to a float, for a precision p that keeps at most `target` salient points while the
// next float below p keeps more. The count need not fall monotonically as the precision grows,
// so p is one such step of the count, found by bisection, not necessarily the only one. `contour`
// holds at least one point. An open approximation keeps both end points and a closed one at
// least one point, so a target below that is not searched.
[[nodiscard]] PointsSearch searchPrecisionForPoints(const Contour& contour, std::size_t target,
                                                    bool closed = false);

// Decimal text that salient-points reads back (readPrecisionArgument) as exactly `precision`:
// the shortest that names the float, or nine significant digits where reading the shortest
// through a double would round to a neighbour.
[[nodiscard]] std::string formatPrecision(float precision);

}  // namespace salient
