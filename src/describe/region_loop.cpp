// describeEachRegion: a region's record is written as soon as it is done and its memory released
// with it, so memory does not grow with the number of regions.
#include "describe/region_loop.hpp"

#include <cassert>

namespace salient {

std::string RegionDescriber::checkRegion(const RegionResult& /*region*/,
                                         std::int32_t /*regionIndex*/,
                                         std::int32_t /*numRegions*/) {
    return {};
}

std::string describeEachRegion(DescriptionFiles& files, RegionDescriber& describer) {
    assert(files.ok() && files.regions != nullptr && files.descriptors != nullptr);
    BinaryReader& regions = *files.regions;
    BinaryWriter& out = *files.descriptors;
    // A failed write ends the loop: nothing more reaches the file, and the run reports the write
    // rather than whatever a later region holds.
    for (std::int32_t i = 0; i < files.numRegions && out.ok(); ++i) {
        const RegionResult region = readRegion(regions, i, files.numRegions);
        std::string fault =
            region.ok() ? describer.checkRegion(region, i, files.numRegions) : region.error;
        if (!fault.empty()) {
            // What was written so far stays in the file.
            (void)out.close();
            return fault;
        }
        out.writeInt32(region.label);
        out.writeInt32(region.pointCount);
        if (region.pointCount > 0) describer.writeRegion(region.contour, out);
    }
    return out.close().message();
}

}  // namespace salient
