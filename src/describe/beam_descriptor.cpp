#include "describe/beam_descriptor.hpp"

namespace salient {

std::int32_t descriptorWindowCount(std::int32_t pointCount) noexcept {
    const std::int32_t half = pointCount / 2;
    return half <= 2 ? 2 : half;
}

double turningAngle(const Contour&, std::int32_t, std::int32_t) { return 0.0; }

void computeBeamDescriptor(const Contour&, std::int32_t, std::int32_t, std::span<double> histogram) {
    for (double& bin : histogram) bin = 0.0;
}

std::vector<double> computeBeamDescriptor(const Contour& contour, std::int32_t index,
                                          std::int32_t windowCount, std::int32_t numBins) {
    std::vector<double> histogram(static_cast<std::size_t>(numBins));
    computeBeamDescriptor(contour, index, windowCount, histogram);
    return histogram;
}

void computeDistanceHistogram(const Contour&, std::int32_t, std::int32_t,
                              std::span<double> histogram) {
    for (double& bin : histogram) bin = 0.0;
}

std::vector<double> computeDistanceHistogram(const Contour& contour, std::int32_t index,
                                             std::int32_t windowCount, std::int32_t numBins) {
    std::vector<double> histogram(static_cast<std::size_t>(numBins));
    computeDistanceHistogram(contour, index, windowCount, histogram);
    return histogram;
}

}  // namespace salient
