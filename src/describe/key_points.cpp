#include "describe/key_points.hpp"

namespace salient {

void sampleContourUniform(const Contour&, std::int32_t, Contour&,
                          std::vector<std::int32_t>& sampleIndices) {
    sampleIndices.clear();
}

std::int32_t insertIndexSorted(std::vector<std::int32_t>&, std::int32_t) { return 0; }

void mergeKeyIndices(const Contour&, Contour&, std::vector<std::int32_t>& keyIndices,
                     std::span<const std::int32_t>, std::span<const std::int32_t>) {
    keyIndices.clear();
}

}  // namespace salient
