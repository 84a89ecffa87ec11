// describeEachRegion: a region's record is written as soon as it is done and its memory released
// with it, so memory does not grow with the number of regions; the writer marks the end of each
// whole record.
#include "describe/region_loop.hpp"

#include <exception>

namespace salient {
namespace {

// Runs as a region is left while an exception passes (memory that runs out): the region's memory
// goes first, so that the close has room, then the descriptor file is closed with its whole
// records, and `inHand` gets the region's pointCount.
class RegionLeftUnfinished {
public:
    RegionLeftUnfinished(RegionRecord& region, DescriptorFileWriter& out, RegionInHand& inHand)
        : region_(region), out_(out), inHand_(inHand), exceptions_(std::uncaught_exceptions()) {}
    ~RegionLeftUnfinished() {
        if (std::uncaught_exceptions() <= exceptions_) return;
        inHand_.pointCount = region_.pointCount > 0 ? region_.pointCount : 0;
        Contour().swap(region_.contour);
        // The run ends for what passes already; a close that cannot even word its own failure
        // changes nothing of that, and must not end the process from here.
        try {
            (void)out_.closeKeepingRecords();
        } catch (...) {
        }
    }
    RegionLeftUnfinished(const RegionLeftUnfinished&) = delete;
    RegionLeftUnfinished& operator=(const RegionLeftUnfinished&) = delete;

private:
    RegionRecord& region_;
    DescriptorFileWriter& out_;
    RegionInHand& inHand_;
    int exceptions_;
};

}  // namespace

Status RegionDescriber::checkRegion(const RegionRecord& /*region*/, std::int32_t /*regionIndex*/,
                                    std::int32_t /*numRegions*/) {
    return Status();
}

Status describeEachRegion(DescriptionFiles& files, RegionDescriber& describer,
                          const ProgressReport& report) {
    RegionInHand unnamed;
    return describeEachRegion(files, describer, report, unnamed);
}

Status describeEachRegion(DescriptionFiles& files, RegionDescriber& describer,
                          const ProgressReport& report, RegionInHand& inHand) {
    inHand = RegionInHand{};
    BinaryReader& regions = files.regions;
    DescriptorFileWriter& out = files.descriptors;
    // The file's bytes left unread, for the progress: 0 where the size is unknown.
    const auto unread = [&regions] { return regions.remaining().value_or(0); };
    DescriptionProgress progress{.numRegions = files.numRegions,
                                 .recordBytes = regions.remaining()};
    const std::uint64_t unreadAtStart = unread();
    if (report) report(progress);
    const PointsWritten ignored = [](std::int32_t) {};

    // A failed write ends the loop: nothing more reaches the file, and the run reports the write
    // rather than whatever a later region holds.
    for (std::int32_t i = 0; i < files.numRegions && out.ok(); ++i) {
        RegionRecord region;
        inHand = RegionInHand{.regionIndex = i};
        {
            const RegionLeftUnfinished leftUnfinished(region, out, inHand);
            const std::uint64_t bytesBefore = unreadAtStart - unread();
            Status fault = readRegionInto(regions, i, files.numRegions, region);
            if (fault.ok()) fault = describer.checkRegion(region, i, files.numRegions);
            if (!fault.ok()) {
                // What was written so far stays in the file.
                (void)out.closeKeepingRecords();
                inHand = RegionInHand{};
                return fault;
            }
            // The region's bytes are counted in proportion to its points written: a large region
            // is read at once but described for far longer.
            struct RegionUnderWay {
                const ProgressReport& report;
                DescriptionProgress& progress;
                std::int64_t pointsBefore;
                std::uint64_t bytesBefore;
                std::uint64_t bytesAfter;
                std::int32_t pointCount;
            } under{report,
                    progress,
                    progress.pointsDone,
                    bytesBefore,
                    unreadAtStart - unread(),
                    region.pointCount};
            // One reference: the function holds it without an allocation.
            const PointsWritten written = [&under](std::int32_t points) {
                under.progress.pointsDone = under.pointsBefore + points;
                const double share = static_cast<double>(points) / under.pointCount;
                under.progress.bytesDone =
                    under.bytesBefore +
                    static_cast<std::uint64_t>(
                        static_cast<double>(under.bytesAfter - under.bytesBefore) * share);
                under.report(under.progress);
            };

            DescriptorRecordFill record = out.beginRecord(region.label, region.pointCount);
            if (region.pointCount > 0) {
                describer.fillRecord(region.contour, record, report ? written : ignored);
            }
            out.endRecord();

            progress.regionsDone = i + 1;
            progress.pointsDone =
                under.pointsBefore + (region.pointCount > 0 ? region.pointCount : 0);
            progress.bytesDone = under.bytesAfter;
            if (report) report(progress);
        }
    }
    inHand = RegionInHand{};
    return out.closeKeepingRecords();
}

}  // namespace salient
