// The contour-level approximation and the two-pass mapping of its vertices to contour indices.
#include "contour/salient_points.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace salient {

Contour approximateContour(const Contour& contour, double precision) {
    Approximation approximation;
    if (approximatePolyline(contour, precision, {}, approximation) != ApproximationStatus::kOk) {
        return {};
    }
    return std::move(approximation.vertices);
}

bool fitsApproximation(std::span<const Point> contour) {
    return spreadStatus(contour) == ApproximationStatus::kOk;
}

SalientIndices findSalientIndices(std::span<const Point> contour,
                                  std::span<const Point> approximation) {
    SalientIndices indices;
    findSalientIndices(contour, approximation, indices);
    return indices;
}

void findSalientIndices(std::span<const Point> contour, std::span<const Point> approximation,
                        SalientIndices& indices) {
    const std::size_t m = approximation.size();
    indices.assign(m, -1);
    std::size_t k = 0;
    // The second pass catches the vertices after the wrap of an approximation that began part-way
    // round a closed contour.
    for (int pass = 0; pass < 2 && k < m; ++pass) {
        for (std::size_t j = 0; j < contour.size() && k < m; ++j) {
            if (contour[j] == approximation[k]) {
                indices[k] = static_cast<std::int32_t>(j);
                ++k;
            }
        }
    }
}

}  // namespace salient
