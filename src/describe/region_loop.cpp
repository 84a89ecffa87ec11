// describeEachRegion: a region's record is written as soon as it is done and its memory released
// with it, so memory does not grow with the number of regions; the writer marks the end of each
// whole record.
#include "describe/region_loop.hpp"

#include <new>

#include "describe/descriptor_file_writer.hpp"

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
        RegionRecord region;
        try {
            Status fault = readRegionInto(regions, i, files.numRegions, region);
            if (fault.ok()) fault = describer.checkRegion(region, i, files.numRegions);
            if (!fault.ok()) {
                // What was written so far stays in the file.
                (void)out.closeKeepingRecords();
                return fault;
            }
            DescriptorRecordWriter record(out);
            record.beginRecord(region.label, region.pointCount);
            if (region.pointCount > 0) describer.writeRegion(region.contour, out);
            record.endRecord();
        } catch (const std::bad_alloc&) {
            // The region's memory goes first, so that the close has room.
            Contour().swap(region.contour);
            (void)out.closeKeepingRecords();
            throw RegionOutOfMemory(i, region.pointCount > 0 ? region.pointCount : 0);
        }
    }
    return out.closeKeepingRecords();
}

}  // namespace salient
