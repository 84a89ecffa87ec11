// The describer of the twelve-value layout, which the describe-regions run hands to the region
// loop.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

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

    // Apart from the file on the pool's threads and kernel, `fewPoints` told on the loop's thread.
    [[nodiscard]] std::int32_t threadsApart() const noexcept override { return pool_.threads(); }
    [[nodiscard]] DescriptorKernel kernelApart() const noexcept override { return pool_.kernel(); }
    void encodeValuesApart(const Contour& contour, std::int32_t first, std::span<const double> rows,
                           unsigned char* out) const override;
    [[nodiscard]] std::vector<std::int32_t> keyIndicesApart(const Contour& contour) const override;
    void beforeRecordApart(std::int32_t pointCount) override;

private:
    DescriptorPool& pool_;
    std::function<void(std::int32_t)> fewPoints_;
};

}  // namespace salient
