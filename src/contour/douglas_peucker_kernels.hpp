// What the farthest-point searches of the approximation share, and its AVX2 searches, which
// douglas_peucker_avx2.cpp holds. Internal to the contour library.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "contour/contour_types.hpp"
#include "contour/kernels.hpp"

namespace salient::approximation {

// The largest coordinate difference for which the narrow search's 16-bit differences and their
// 32-bit multiply-adds are exact: |d| <= 32767, so d1 * e1 + d2 * e2 < 2^31.
inline constexpr std::int64_t kNarrowReach = 32767;

// The best point of a search so far: the largest distance and the first position that has it.
// A position of -1 means no point was farther than 0.
struct Farthest {
    double distance = 0.0;
    std::int32_t position = -1;
};

// A line through `from` with direction (dx, dy), the integer differences of its two ends.
struct Line {
    Point from;
    std::int32_t dx;
    std::int32_t dy;
};

// a - b in 32-bit arithmetic that wraps modulo 2^32, as the reference's int subtraction does on
// the processors it runs on. Exact whenever the spread is at most 2147483647.
inline std::int32_t difference(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Distances as the reference computes them: 32-bit coordinate differences, each widened to
// double, then products and sums in doubles.
inline double lineDistance(Point p, const Line& line) {
    const auto px = static_cast<double>(difference(p.x, line.from.x));
    const auto py = static_cast<double>(difference(p.y, line.from.y));
    return std::fabs(py * static_cast<double>(line.dx) - px * static_cast<double>(line.dy));
}

inline double squaredDistance(Point p, Point from) {
    const auto dx = static_cast<double>(difference(p.x, from.x));
    const auto dy = static_cast<double>(difference(p.y, from.y));
    return dx * dx + dy * dy;
}

// Positions [first, last) of `points`, in order, against `best`.
inline void farthestFromLinePortable(const Point* points, std::int32_t first, std::int32_t last,
                                     const Line& line, Farthest& best) {
    for (std::int32_t i = first; i < last; ++i) {
        const double d = lineDistance(points[i], line);
        if (d > best.distance) best = {d, i};
    }
}

inline void farthestFromPointPortable(const Point* points, std::int32_t first, std::int32_t last,
                                      Point from, Farthest& best) {
    for (std::int32_t i = first; i < last; ++i) {
        const double d = squaredDistance(points[i], from);
        if (d > best.distance) best = {d, i};
    }
}

// The bounds of a run of points and its largest step between neighbours, the step into the first
// point from `previous` included.
struct Bounds {
    std::int64_t minX, maxX, minY, maxY, largestStep;

    void add(Point p, Point previous) {
        minX = std::min<std::int64_t>(minX, p.x);
        maxX = std::max<std::int64_t>(maxX, p.x);
        minY = std::min<std::int64_t>(minY, p.y);
        maxY = std::max<std::int64_t>(maxY, p.y);
        largestStep = std::max({largestStep, std::abs(std::int64_t{p.x} - previous.x),
                                std::abs(std::int64_t{p.y} - previous.y)});
    }
};

inline Bounds boundsPortable(const Point* points, std::int64_t first, std::int64_t last,
                             Bounds bounds) {
    for (std::int64_t i = first; i < last; ++i) bounds.add(points[i], points[i - 1]);
    return bounds;
}

#if SALIENT_HAVE_AVX2
// The searches of positions [first, last) of `points`, in order, against `best`: with kLine the
// distance from `line`, else the squared distance from `from`. Wide: four points per step in
// doubles, any contour. Narrow: eight points per step in exact 16-bit multiply-adds, for searches
// whose points lie within kNarrowReach of `from` along each axis.
template <bool kLine>
[[SALIENT_TARGET_AVX2]] void farthestWideAvx2(const Point* points, std::int32_t first,
                                              std::int32_t last, Point from, const Line& line,
                                              Farthest& best);
template <bool kLine>
[[SALIENT_TARGET_AVX2]] void farthestNarrowAvx2(const Point* points, std::int32_t first,
                                                std::int32_t last, Point from, const Line& line,
                                                Farthest& best);

// boundsPortable four points a step.
[[SALIENT_TARGET_AVX2]] Bounds boundsAvx2(const Point* points, std::int64_t first,
                                          std::int64_t last, Bounds bounds);
#endif

}  // namespace salient::approximation
