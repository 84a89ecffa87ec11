// Turning angles and the per-point histograms. Every value is formed in double in a fixed order
// (the target is built without floating-point contraction), so a descriptor file is reproducible
// bit for bit with the same C library.
#include "describe/beam_descriptor.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

namespace salient {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSigmoidSlope = 0.3;

// Direction from `from` to `to`, from differences formed exactly in 64 bits: two 32-bit
// coordinates far apart would overflow a 32-bit difference.
inline double directionAngle(const Point& from, const Point& to) {
    const auto dy = static_cast<double>(std::int64_t{to.y} - std::int64_t{from.y});
    const auto dx = static_cast<double>(std::int64_t{to.x} - std::int64_t{from.x});
    return std::atan2(dy, dx);
}

inline double turningAngleOf(const Point& point, const Point& forward, const Point& backward) {
    double d = directionAngle(point, backward) - directionAngle(point, forward);
    if (d < 0) d += kTwoPi;
    return d / kTwoPi;
}

// Squares of coordinate differences (below 2^32 in magnitude) and their sums are formed exactly:
// the sum can need 65 bits.
__extension__ typedef unsigned __int128 UInt128;

inline UInt128 square(std::int64_t difference) {
    const auto magnitude = static_cast<UInt128>(difference < 0 ? -difference : difference);
    return magnitude * magnitude;
}

inline double squaredDistance(const Point& from, const Point& to) {
    const std::int64_t dx = std::int64_t{to.x} - std::int64_t{from.x};
    const std::int64_t dy = std::int64_t{to.y} - std::int64_t{from.y};
    return static_cast<double>(square(dx) + square(dy));
}

void clear(std::span<double> histogram) {
    for (double& bin : histogram) bin = 0.0;
}

}  // namespace

std::int32_t descriptorWindowCount(std::int32_t pointCount) noexcept {
    const std::int32_t half = pointCount / 2;
    return half <= 2 ? 2 : half;
}

double turningAngle(std::span<const Point> contour, std::int32_t index, std::int32_t offset) {
    const auto n = static_cast<std::int64_t>(contour.size());
    assert(n > 0 && index >= 0 && index < n && offset >= 0 && offset <= n);
    const std::int64_t forward = (index + std::int64_t{offset}) % n;
    const std::int64_t backward = (index - std::int64_t{offset} + n) % n;
    return turningAngleOf(contour[static_cast<std::size_t>(index)],
                          contour[static_cast<std::size_t>(forward)],
                          contour[static_cast<std::size_t>(backward)]);
}

void computeBeamDescriptor(std::span<const Point> contour, std::int32_t index,
                           std::int32_t windowCount, std::span<double> histogram) {
    clear(histogram);
    if (windowCount <= 1) return;
    const auto n = static_cast<std::int64_t>(contour.size());
    assert(n > 0 && index >= 0 && index < n && windowCount - 1 <= n && !histogram.empty());
    const Point* points = contour.data();
    const Point point = points[index];
    const auto numBins = static_cast<std::int64_t>(histogram.size());
    const auto numBinsReal = static_cast<double>(numBins);
    const std::int32_t h = windowCount / 2;

    double sum = 0.0;
    // The neighbours step one place per offset, so they wrap by one comparison instead of a
    // remainder; for offsets up to n this gives (index + i) mod n and (index - i + n) mod n.
    std::int64_t forward = index;
    std::int64_t backward = index;
    for (std::int32_t i = 1; i < windowCount; ++i) {
        if (++forward == n) forward = 0;
        if (--backward < 0) backward = n - 1;
        const double t = turningAngleOf(point, points[forward], points[backward]);
        auto bin = static_cast<std::int64_t>(numBinsReal * t);
        // t = 1.0 is a full turn, the same direction as 0.
        if (bin >= numBins) bin = 0;
        const double w = 1.0 / (1.0 + std::exp(kSigmoidSlope * static_cast<double>(i - h)));
        histogram[static_cast<std::size_t>(bin)] += w;
        sum += w;
    }
    if (sum > 0) {
        for (double& bin : histogram) bin /= sum;
    }
}

std::vector<double> computeBeamDescriptor(std::span<const Point> contour, std::int32_t index,
                                          std::int32_t windowCount, std::int32_t numBins) {
    std::vector<double> histogram(static_cast<std::size_t>(numBins));
    computeBeamDescriptor(contour, index, windowCount, histogram);
    return histogram;
}

void computeBeamDescriptors(std::span<const Point> contour, std::span<double> values) {
    assert(contour.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    assert(values.size() == contour.size() * static_cast<std::size_t>(kNumBins));
    const auto pointCount = static_cast<std::int32_t>(contour.size());
    const std::int32_t windowCount = descriptorWindowCount(pointCount);
    constexpr auto kRow = static_cast<std::size_t>(kNumBins);
    for (std::int32_t j = 0; j < pointCount; ++j) {
        computeBeamDescriptor(contour, j, windowCount,
                              values.subspan(static_cast<std::size_t>(j) * kRow, kRow));
    }
}

void computeDistanceHistogram(std::span<const Point> contour, std::int32_t index,
                              std::int32_t windowCount, std::span<double> histogram) {
    clear(histogram);
    if (windowCount <= 1) return;
    const auto n = static_cast<std::int64_t>(contour.size());
    assert(n > 0 && index >= 0 && index < n && windowCount - 1 <= n && !histogram.empty());
    const Point point = contour[static_cast<std::size_t>(index)];

    // Forward and backward distances alternate by offset.
    std::vector<double> distances;
    distances.reserve(2 * static_cast<std::size_t>(windowCount - 1));
    for (std::int32_t i = 1; i < windowCount; ++i) {
        const std::int64_t forward = (index + std::int64_t{i}) % n;
        const std::int64_t backward = (index - std::int64_t{i} + n) % n;
        distances.push_back(squaredDistance(point, contour[static_cast<std::size_t>(forward)]));
        distances.push_back(squaredDistance(point, contour[static_cast<std::size_t>(backward)]));
    }
    double min = distances[0];
    double max = distances[0];
    for (std::size_t k = 1; k < distances.size(); ++k) {
        if (distances[k] < min) {
            min = distances[k];
        } else if (distances[k] > max) {
            max = distances[k];
        }
    }
    const auto numBins = static_cast<std::int64_t>(histogram.size());
    const auto numBinsReal = static_cast<double>(numBins);
    for (const double distance : distances) {
        const double value = max == min ? 1.0 : (distance - min) / (max - min);
        auto bin = static_cast<std::int64_t>(numBinsReal * value);
        // The largest distance normalises to exactly 1.0: it belongs to the last bin.
        if (bin >= numBins) bin = numBins - 1;
        histogram[static_cast<std::size_t>(bin)] += 1.0;
    }
    const auto divisor = static_cast<double>(2 * std::int64_t{windowCount} - 1);
    for (double& bin : histogram) bin /= divisor;
}

std::vector<double> computeDistanceHistogram(std::span<const Point> contour, std::int32_t index,
                                             std::int32_t windowCount, std::int32_t numBins) {
    std::vector<double> histogram(static_cast<std::size_t>(numBins));
    computeDistanceHistogram(contour, index, windowCount, histogram);
    return histogram;
}

}  // namespace salient
