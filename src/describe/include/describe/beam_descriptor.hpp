// Turning angles of a closed contour and the per-point histograms built from them.
// Neighbours of point `index` at offset k on n points: forward (index + k) mod n, backward
// (index - k + n) mod n.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "contour/contour_types.hpp"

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
// point j with descriptorWindowCount(n) windows. Nothing is allocated. Preconditions: n fits an
// int32; values.size() == n * kNumBins.
void computeBeamDescriptors(std::span<const Point> contour, std::span<double> values);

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
