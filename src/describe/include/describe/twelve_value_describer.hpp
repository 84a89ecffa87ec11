// The describer of the twelve-value layout, which the describe-regions run hands to the region
// loop.
#pragma once

#include <cstdint>
#include <functional>

#include "describe/descriptor_pool.hpp"
#include "describe/region_loop.hpp"

namespace salient {

// Each region of N > 0 points: its N x 12 beam descriptor values (computed by `pool`), keyCount
// and the key indices (describeKeyPoints: uniform samples merged with the salient indices of the
// approximation). `fewPoints`, when given, hears of each region of fewer than
// kKeyPointSampleCount points with its point count, before any of its values is written.
class TwelveValueDescriber final : public RegionDescriber {
public:
    TwelveValueDescriber(DescriptorPool& pool, std::function<void(std::int32_t)> fewPoints = {});

    void fillRecord(const Contour& contour, DescriptorRecordFill& record,
                    const PointsWritten& written) override;

private:
    DescriptorPool& pool_;
    std::function<void(std::int32_t)> fewPoints_;
};

}  // namespace salient
