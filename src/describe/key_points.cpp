// Key point selection: uniform samples and the ordered merge of salient indices into them.
#include "describe/key_points.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "contour/douglas_peucker.hpp"
#include "contour/salient_points.hpp"

namespace salient {

void sampleContourUniform(std::span<const Point> contour, std::int32_t sampleCount,
                          Contour& samples, std::vector<std::int32_t>& sampleIndices) {
    sampleIndices.clear();
    const auto n = static_cast<std::int64_t>(contour.size());
    const std::int64_t m = std::min<std::int64_t>(sampleCount, n);
    // m = 0 (no samples asked for, or no points) would make the step a division by zero.
    if (m <= 0) return;
    const std::int64_t step = n / m;
    sampleIndices.reserve(static_cast<std::size_t>(m));
    samples.reserve(samples.size() + static_cast<std::size_t>(m));
    for (std::int64_t i = 0; i < m; ++i) {
        const std::int64_t index = i * step;
        samples.push_back(contour[static_cast<std::size_t>(index)]);
        sampleIndices.push_back(static_cast<std::int32_t>(index));
    }
}

std::int32_t insertIndexSorted(std::vector<std::int32_t>& list, std::int32_t value) {
    const std::size_t length = list.size();
    for (std::size_t i = 0; i < length; ++i) {
        if (list[i] == value) return 0;
        if (i + 1 < length && list[i] < value && value < list[i + 1]) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1), value);
            return 1;
        }
    }
    // Above the last entry, or below the first: either way it goes at the end.
    list.push_back(value);
    return 1;
}

void mergeKeyIndices(std::span<const Point> contour, Contour& keyPoints,
                     std::vector<std::int32_t>& keyIndices,
                     std::span<const std::int32_t> salientIndices,
                     std::span<const std::int32_t> sampleIndices) {
    const auto n = static_cast<std::int64_t>(contour.size());
    keyIndices.assign(sampleIndices.begin(), sampleIndices.end());
    keyIndices.reserve(sampleIndices.size() + salientIndices.size());
    for (const std::int32_t salient : salientIndices) {
        // An index that is no point of the contour (the -1 of an unmapped vertex) has no point to
        // gather.
        if (salient < 0 || salient >= n) continue;
        (void)insertIndexSorted(keyIndices, salient);
    }
    keyPoints.reserve(keyPoints.size() + keyIndices.size());
    for (const std::int32_t index : keyIndices) {
        assert(index >= 0 && index < n);
        keyPoints.push_back(contour[static_cast<std::size_t>(index)]);
    }
}

DescribedKeyPoints describeKeyPoints(std::span<const Point> contour) {
    // approximateContour takes a vector; this is the same call without copying the points.
    Approximation approximation;
    if (approximatePolyline(contour, kKeyPointPrecision, {}, approximation) !=
        ApproximationStatus::kOk) {
        approximation.vertices.clear();
    }
    const SalientIndices salient = findSalientIndices(contour, approximation.vertices);
    DescribedKeyPoints keys;
    Contour samples;
    sampleContourUniform(contour, kKeyPointSampleCount, samples, keys.sampleIndices);
    Contour keyPoints;
    mergeKeyIndices(contour, keyPoints, keys.keyIndices, salient, keys.sampleIndices);
    return keys;
}

}  // namespace salient
