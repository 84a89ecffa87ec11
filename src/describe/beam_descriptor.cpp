// Turning angles and the per-point histograms. Every value is formed in double in a fixed order
// (the target is built without floating-point contraction), so a descriptor file is reproducible
// bit for bit with the same C library.
#include "describe/beam_descriptor.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "beam_descriptor_kernels.hpp"
#include "contour/kernels.hpp"
#include "sector_arithmetic.hpp"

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

namespace {

using beam_rows::finishRows;
using beam_rows::kLanes;
using beam_rows::kRow;

// Rows of `count` points from index `first`, in plain C++. xs and ys are the wrapped coordinates
// with point index 0 at xs[0] (the caller offsets them): every neighbour index stays inside.
void describeRowsPortable(const double* xs, const double* ys, const double* weights,
                          std::int32_t offsets, double sum, std::int32_t first, std::int32_t count,
                          double* rows) {
    const double* directions = turningDirectionTable();
    for (std::int32_t group = 0; group < count; group += kLanes) {
        const std::int32_t lanes = std::min(kLanes, count - group);
        double histograms[kLanes][kNumBins] = {};
        const std::int64_t start = std::int64_t{first} + group;
        for (std::int32_t i = 1; i <= offsets; ++i) {
            const double w = weights[i];
            for (std::int32_t l = 0; l < lanes; ++l) {
                const std::int64_t j = start + l;
                const double px = xs[j];
                const double py = ys[j];
                // Differences of int32 coordinates are exact in doubles.
                const double fx = xs[j + i] - px;
                const double fy = ys[j + i] - py;
                const double bx = xs[j - i] - px;
                const double by = ys[j - i] - py;
                std::int32_t bin = sector::classify(fx, fy, bx, by);
                if (bin == kDeferredSector) bin = sector::deferred(directions, fx, fy, bx, by);
                histograms[l][bin] += w;
            }
        }
        finishRows(histograms, lanes, sum, rows + static_cast<std::size_t>(group) * kRow);
    }
}

}  // namespace

BeamDescriptorTables::BeamDescriptorTables(std::span<const Point> contour, DescriptorKernel kernel)
    : contour_(contour), kernel_(resolveKernel(kernel)) {
    assert(contour.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    pointCount_ = static_cast<std::int32_t>(contour.size());
    windowCount_ = descriptorWindowCount(pointCount_);
    offsets_ = windowCount_ - 1;
    if (pointCount_ == 0 || kernel_ == DescriptorKernel::kLiteral) return;

    // The weights in computeBeamDescriptor's own expression, and their sum in the order of the
    // offsets: the same for every point, so every bin and sum is the literal loop's bit for bit.
    const std::int32_t h = windowCount_ / 2;
    weights_.resize(static_cast<std::size_t>(windowCount_));
    for (std::int32_t i = 1; i < windowCount_; ++i) {
        const double w = 1.0 / (1.0 + std::exp(kSigmoidSlope * static_cast<double>(i - h)));
        weights_[static_cast<std::size_t>(i)] = w;
        sum_ += w;
    }
    // From i - h = 2366 on, exp overflows and the weight is exactly +0.0: adding it changes no bin
    // (every bin is at least +0.0) and no sum, so those offsets are not visited. The weights just
    // before are subnormal, not zero, and stay: an empty bin does not absorb them.
    while (offsets_ > 0 && weights_[static_cast<std::size_t>(offsets_)] == 0.0) --offsets_;

    // Indices -(windowCount - 1) to n + windowCount + 6: the neighbours of every point of a last,
    // partly filled group of eight (the AVX-512 kernel's second register of a group of sixteen
    // runs only where more than eight points remain, so it reads no further).
    const std::int64_t n = pointCount_;
    base_ = windowCount_ - 1;
    const std::int64_t length = n + 2 * std::int64_t{windowCount_} + 8;
    xs_.resize(static_cast<std::size_t>(length));
    ys_.resize(static_cast<std::size_t>(length));
    std::int64_t source = ((-base_) % n + n) % n;
    for (std::int64_t k = 0; k < length; ++k) {
        xs_[static_cast<std::size_t>(k)] =
            static_cast<double>(contour[static_cast<std::size_t>(source)].x);
        ys_[static_cast<std::size_t>(k)] =
            static_cast<double>(contour[static_cast<std::size_t>(source)].y);
        if (++source == n) source = 0;
    }
}

void BeamDescriptorTables::describeRows(std::int32_t first, std::int32_t count,
                                        std::span<double> rows) const {
    assert(first >= 0 && count >= 0 && std::int64_t{first} + count <= pointCount_);
    assert(rows.size() == static_cast<std::size_t>(count) * kRow);
    if (count == 0) return;
    switch (kernel_) {
        case DescriptorKernel::kLiteral:
            for (std::int32_t k = 0; k < count; ++k) {
                computeBeamDescriptor(contour_, first + k, windowCount_,
                                      rows.subspan(static_cast<std::size_t>(k) * kRow, kRow));
            }
            return;
#if SALIENT_HAVE_AVX2
        case DescriptorKernel::kAvx2:
            beam_rows::describeRowsAvx2(xs_.data() + base_, ys_.data() + base_, weights_.data(),
                                        offsets_, sum_, first, count, rows.data());
            return;
#endif
#if SALIENT_HAVE_AVX512
        case DescriptorKernel::kAvx512:
            beam_rows::describeRowsAvx512(xs_.data() + base_, ys_.data() + base_, weights_.data(),
                                          offsets_, sum_, first, count, rows.data());
            return;
#endif
        default:
            describeRowsPortable(xs_.data() + base_, ys_.data() + base_, weights_.data(), offsets_,
                                 sum_, first, count, rows.data());
            return;
    }
}

void computeBeamDescriptors(std::span<const Point> contour, std::span<double> values,
                            DescriptorKernel kernel) {
    assert(values.size() == contour.size() * kRow);
    const BeamDescriptorTables tables(contour, kernel);
    tables.describeRows(0, tables.pointCount(), values);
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
