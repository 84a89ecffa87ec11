// describeEachRegion: a region's record is written as soon as it is done and its memory released
// with it, so memory does not grow with the number of regions.
#include "describe/region_loop.hpp"

namespace salient {

Status RegionDescriber::checkRegion(const RegionRecord& /*region*/, std::int32_t /*regionIndex*/,
                                    std::int32_t /*numRegions*/) {
    return Status();
}

Status describeEachRegion(DescriptionFiles& files, RegionDescriber& describer) {
    BinaryReader& regions = files.regions;
    BinaryWriter& out = files.descriptors;
    // A failed write ends the loop: nothing more reaches the file, and the run reports the write
    // rather than whatever a later region holds.
    for (std::int32_t i = 0; i < files.numRegions && out.ok(); ++i) {
        const Result<RegionRecord> read = readRegion(regions, i, files.numRegions);
        Status fault = read.ok() ? describer.checkRegion(read.value(), i, files.numRegions)
                                 : read.status();
        if (!fault.ok()) {
            // What was written so far stays in the file.
            (void)out.close();
            return fault;
        }
        const RegionRecord& region = read.value();
        out.writeInt32(region.label);
        out.writeInt32(region.pointCount);
        if (region.pointCount > 0) describer.writeRegion(region.contour, out);
    }
    return out.close();
}

}  // namespace salient
