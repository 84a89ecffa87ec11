// Salient-point counts over precisions; the bisection works on float bit patterns, which order
// the non-negative floats as their values, so it ends after at most 32 approximations.
#include "explore/precision_search.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "contour/precision.hpp"
#include "explore/polyline_distance.hpp"

namespace salient {
namespace {

// The largest float that the approximation takes as a precision (below 1e30).
float largestUsablePrecision() {
    // The float nearest to 1e30 lies slightly above it, so the search steps down one float at a
    // time until the check accepts a value.
    float value = 1e30f;
    while (!isUsablePrecision(value)) value = std::nextafter(value, 0.0f);
    return value;
}

}  // namespace

Approximation approximateAtPrecision(const Contour& contour, float precision, bool closed) {
    Approximation approximation;
    ApproximationOptions options;
    options.closed = closed;
    if (approximatePolyline(contour, static_cast<double>(precision), options, approximation) !=
        ApproximationStatus::kOk) {
        // Returns a fresh, empty approximation, so nothing written before the failure reaches the
        // caller.
        return {};
    }
    return approximation;
}

// An unusable precision gives 0, which a search would take for a count within any target; hence
// callers check usability first.
std::size_t countSalientPoints(const Contour& contour, float precision, bool closed) {
    return approximateAtPrecision(contour, precision, closed).vertices.size();
}

std::vector<float> defaultSweepPrecisions() {
    std::vector<float> precisions;
    // Even powers are exact; odd ones take one rounding of sqrt(2) times a power of 2.
    for (int k = 0; k <= 16; ++k) {
        // k / 2 drops the half step, which sqrt(2) then restores: k = 5 gives 4 * 1.41421 * 0.25 =
        // 1.41421, and k = 16 gives 256 * 0.25 = 64.
        const double power = std::ldexp(1.0, k / 2) * (k % 2 == 1 ? std::sqrt(2.0) : 1.0);
        precisions.push_back(static_cast<float>(0.25 * power));
    }
    return precisions;
}

std::vector<SweepRow> sweepPrecisions(const Contour& contour, std::span<const float> precisions,
                                      bool closed) {
    std::vector<SweepRow> rows;
    rows.reserve(precisions.size());
    for (const float precision : precisions) {
        Contour approximation = approximateAtPrecision(contour, precision, closed).vertices;
        const std::size_t count = approximation.size();
        // Joins the last vertex to the first for measuring only; `count` was taken before, so the
        // repeated vertex is not counted. With two vertices the closing segment would just retrace
        // the first.
        if (closed && count > 2) approximation.push_back(approximation.front());
        const PolylineDistances distances = measurePolylineDistances(contour, approximation);
        rows.push_back({precision, count, distances.largest, distances.mean,
                        static_cast<double>(count) / static_cast<double>(contour.size())});
    }
    return rows;
}

PointsSearch searchPrecisionForPoints(const Contour& contour, std::size_t target, bool closed) {
    PointsSearch search;
    // Precision 0 comes first because it settles the easy case and otherwise supplies the count at
    // the lower end of the bisection.
    search.count = countSalientPoints(contour, 0.0f, closed);
    search.approximations = 1;
    if (search.count <= target) {
        search.outcome = PointsSearchOutcome::kAllPointsWithin;
        return search;
    }
    if (!closed && target < 2) {
        search.outcome = PointsSearchOutcome::kBelowTwo;
        return search;
    }
    if (closed && target < 1) {
        search.outcome = PointsSearchOutcome::kBelowOne;
        return search;
    }

    const double length = closed ? closedContourLength(contour) : contourLength(contour);
    // Capped before narrowing, since a double beyond the float range has no defined conversion.
    // Narrowing may round down, which the next line undoes: 16777217 becomes 16777216, then
    // 16777218.
    float high = static_cast<float>(std::min(length, 1e30));
    if (static_cast<double>(high) < length) high = std::nextafter(high, HUGE_VALF);
    if (!isUsablePrecision(high)) high = largestUsablePrecision();
    std::size_t highCount = countSalientPoints(contour, high, closed);
    ++search.approximations;
    // Without this check the upper end might keep too many points, and the bisection would have no
    // step to close in on.
    if (highCount > target) {
        search.outcome = PointsSearchOutcome::kNoneWithinLength;
        search.precision = high;
        search.count = highCount;
        return search;
    }

    // Invariant: the count at `low` exceeds the target, the count at `high` does not.
    std::uint32_t low = std::bit_cast<std::uint32_t>(0.0f);
    std::size_t lowCount = search.count;
    std::uint32_t highBits = std::bit_cast<std::uint32_t>(high);
    while (highBits - low > 1) {
        // Lies strictly between the ends while they differ by more than 1, so each pass shrinks
        // the gap. It halves the number of floats, not the value: between 0 and 1.0 it is 1.5 *
        // 2^-64.
        const std::uint32_t middle = low + (highBits - low) / 2;
        const std::size_t count = countSalientPoints(contour, std::bit_cast<float>(middle), closed);
        ++search.approximations;
        if (count <= target) {
            highBits = middle;
            highCount = count;
        } else {
            low = middle;
            lowCount = count;
        }
    }
    search.outcome = PointsSearchOutcome::kFound;
    // The ends are now neighbouring floats, so `lowCount` belongs to the float just below the
    // answer.
    search.precision = std::bit_cast<float>(highBits);
    search.count = highCount;
    search.countBelow = lowCount;
    return search;
}

std::string formatPrecision(float precision) {
    char text[64];
    const auto shortest = std::to_chars(text, text + sizeof text, precision);
    // to_chars writes no terminator, so the string's end comes from the returned pointer.
    std::string result(text, shortest.ptr);
    // salient-points reads through a double before narrowing; nine digits always survive that.
    if (readPrecisionArgument(result) != precision) {
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(precision));
        result = text;
    }
    return result;
}

}  // namespace salient
