// Key points of a contour: evenly spaced samples, merged with salient indices into an ascending,
// duplicate-free index list and the matching points; and the key points of the twelve-value run.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "contour/contour_types.hpp"

namespace salient {

// m = min(sampleCount, n) samples at indices 0, s, 2s, ..., (m - 1)s with the integer step
// s = n / m. The points are appended to `samples` (what it holds stays); `sampleIndices` is
// replaced by the m indices. A sampleCount of zero or less, or an empty contour, samples nothing
// (sampleIndices ends empty).
void sampleContourUniform(std::span<const Point> contour, std::int32_t sampleCount,
                          Contour& samples, std::vector<std::int32_t>& sampleIndices);

// Inserts `value` into `list`: returns 0 and changes nothing when `value` is already present;
// otherwise places it between the first two neighbouring entries that enclose it, or, when none
// do, appends it at the end (also when it lies below the first entry), and returns 1.
[[nodiscard]] std::int32_t insertIndexSorted(std::vector<std::int32_t>& list, std::int32_t value);

// `keyIndices` becomes `sampleIndices` with each salient index inserted in turn by
// insertIndexSorted; the points at the key indices are appended to `keyPoints` in that order.
// For ascending sample indices starting at 0, the key indices come out strictly ascending and
// unique, whatever the order of the salient indices. A salient index outside [0, n) is not a
// point of the contour and is left out. Precondition: every sample index is in [0, n).
void mergeKeyIndices(std::span<const Point> contour, Contour& keyPoints,
                     std::vector<std::int32_t>& keyIndices,
                     std::span<const std::int32_t> salientIndices,
                     std::span<const std::int32_t> sampleIndices);

// The key point parameters of the twelve-value description run: the approximation's precision in
// pixels and the number of uniform samples (all points of a smaller contour).
inline constexpr double kKeyPointPrecision = 3.0;
inline constexpr std::int32_t kKeyPointSampleCount = 50;

// The key points of a contour as the twelve-value description run takes them.
struct DescribedKeyPoints {
    std::vector<std::int32_t> sampleIndices;  // min(kKeyPointSampleCount, n) uniform samples
    std::vector<std::int32_t> keyIndices;     // the samples merged with the salient indices
};

// sampleContourUniform with kKeyPointSampleCount, and mergeKeyIndices of those samples with the
// salient indices (findSalientIndices) of the contour's approximation as an open curve at
// kKeyPointPrecision (approximateContour's). Both lists are ascending; both are empty for an empty
// contour. Meaningful only where fitsApproximation holds, as the approximation is.
// Precondition: n fits an int32.
[[nodiscard]] DescribedKeyPoints describeKeyPoints(std::span<const Point> contour);

}  // namespace salient
