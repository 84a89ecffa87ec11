// Turning angles of a closed contour and the per-point histograms built from them.
// Neighbours of point `index` at offset k on n points: forward (index + k) mod n, backward
// (index - k + n) mod n.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "contour/contour_types.hpp"
#include "contour/kernels.hpp"

namespace salient {

// Bins per descriptor in both description runs (30 degrees each).
inline constexpr std::int32_t kNumBins = 12;

// The window count the description runs give a contour of `pointCount` points: pointCount / 2,
// but at least 2.
[[nodiscard]] std::int32_t descriptorWindowCount(std::int32_t pointCount) noexcept;

// The angle, as a fraction of a full turn in [0, 1], through which the direction from point
// `index` to its forward neighbour at `offset` turns in the positive sense (+x towards +y) to
// reach the direction to its backward neighbour: atan2 of each (dy, dx), d = thetaB - thetaF, plus
// 2 pi when negative, over 2 pi. A neighbour equal to the point has direction 0. The result is 1.0
// only when d is a negative value so small that adding 2 pi rounds to 2 pi. Coordinate differences
// are exact (64-bit) before conversion to double.
// Preconditions: contour not empty, 0 <= index < n, 0 <= offset <= n.
[[nodiscard]] double turningAngle(std::span<const Point> contour, std::int32_t index,
                                  std::int32_t offset);

// The BeamDescriptor of point `index` into `histogram` (numBins = histogram.size(), every entry
// overwritten): for offsets i = 1 .. windowCount - 1, the turning angle t lands in bin
// trunc(numBins * t) (t = 1.0 is a full turn and lands in bin 0) with weight
// 1 / (1 + exp(0.3 * (i - windowCount / 2))); the bins are then divided by their sum when it is
// positive. windowCount <= 1 gives all zeros. Nothing is allocated.
// Preconditions: as turningAngle; windowCount - 1 <= n; 1 <= histogram.size() <= INT32_MAX.
void computeBeamDescriptor(std::span<const Point> contour, std::int32_t index,
                           std::int32_t windowCount, std::span<double> histogram);
// The same into a new vector of `numBins` (at least 1) doubles.
[[nodiscard]] std::vector<double> computeBeamDescriptor(std::span<const Point> contour,
                                                        std::int32_t index,
                                                        std::int32_t windowCount,
                                                        std::int32_t numBins);

// The beam descriptors of every point of `contour`, the values the twelve-value description run
// writes for it: row j of `values` (kNumBins doubles, point 0 first) is computeBeamDescriptor of
// point j with descriptorWindowCount(n) windows, on one thread. Preconditions: n fits an int32;
// values.size() == n * kNumBins. Throws std::bad_alloc when the contour's tables (about 32 bytes
// a point) cannot be held; kLiteral allocates nothing.
void computeBeamDescriptors(std::span<const Point> contour, std::span<double> values,
                            DescriptorKernel kernel = DescriptorKernel::kAuto);

// Rows [first, first + count) of the same, into `rows` (count * kNumBins doubles), from tables
// made once per contour: what the description runs hand to their threads.
class BeamDescriptorTables {
public:
    // The tables of `contour` (which must outlive them) for `kernel` (resolved here). Throws
    // std::bad_alloc when they cannot be held.
    BeamDescriptorTables(std::span<const Point> contour, DescriptorKernel kernel);

    [[nodiscard]] std::int32_t pointCount() const noexcept { return pointCount_; }
    // The offsets taken per point: windowCount - 1, less the trailing ones of weight exactly 0.
    [[nodiscard]] std::int32_t offsetsPerPoint() const noexcept { return offsets_; }
    [[nodiscard]] DescriptorKernel kernel() const noexcept { return kernel_; }

    // Preconditions: 0 <= first, count >= 0, first + count <= pointCount(),
    // rows.size() == count * kNumBins. Allocates nothing; safe to call from several threads.
    void describeRows(std::int32_t first, std::int32_t count, std::span<double> rows) const;

private:
    std::span<const Point> contour_;
    std::int32_t pointCount_ = 0;
    std::int32_t windowCount_ = 2;
    std::int32_t offsets_ = 0;
    DescriptorKernel kernel_ = DescriptorKernel::kPortable;
    double sum_ = 0.0;
    std::vector<double> weights_;  // weights_[i] for offset i, 0 unused
    // The contour's coordinates from index -(windowCount - 1) to n + windowCount + 2, wrapped, so
    // that every neighbour of a group of four points is read without a remainder.
    std::vector<double> xs_;
    std::vector<double> ys_;
    std::int64_t base_ = 0;  // where index 0 lies in xs_ and ys_
};

// Histogram of the squared distances from point `index` to its forward and backward neighbours at
// offsets 1 .. windowCount - 1 (squares and sums exact in 64 bits), normalised by min and max to
// [0, 1] (all 1.0 when they are equal), binned by trunc(numBins * value) with 1.0 in the last bin,
// each with count 1, then every bin divided by 2 * windowCount - 1. windowCount <= 1 gives all
// zeros. `histogram` is overwritten as by computeBeamDescriptor.
// Preconditions: as computeBeamDescriptor.
void computeDistanceHistogram(std::span<const Point> contour, std::int32_t index,
                              std::int32_t windowCount, std::span<double> histogram);
[[nodiscard]] std::vector<double> computeDistanceHistogram(std::span<const Point> contour,
                                                           std::int32_t index,
                                                           std::int32_t windowCount,
                                                           std::int32_t numBins);

}  // namespace salient
