// The region loop both description runs share: each region record read in turn and its descriptor
// record begun, filled by the run's describer and ended, until the last region or the first fault.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "contour/contour_types.hpp"
#include "describe/beam_descriptor.hpp"
#include "describe/description_files.hpp"
#include "describe/descriptor_file_writer.hpp"
#include "describe/region_file.hpp"
#include "io/status.hpp"

namespace salient {

// How far a description run has come, as describeEachRegion reports it.
struct DescriptionProgress {
    std::int32_t regionsDone = 0;  // regions whose whole record is written
    std::int32_t numRegions = 0;   // as the region file announces it
    std::int64_t pointsDone = 0;   // points whose values are written, over every region so far
    // The bytes of the region records behind those points: the records of the regions done, and
    // of the region under way the share of its points done. Out of recordBytes, the bytes that
    // follow numRegions in the region file, when its size is known (none for a pipe).
    std::uint64_t bytesDone = 0;
    std::optional<std::uint64_t> recordBytes;
};

// Called by describeEachRegion once before the first region, after each region's record, and
// within a region as its describer writes its values; on the loop's thread.
using ProgressReport = std::function<void(const DescriptionProgress&)>;

// What a describer calls as it writes a region's values: the count of that region's points whose
// values are written so far.
using PointsWritten = std::function<void(std::int32_t points)>;

// What one description run does per region. The loop calls checkRegion once a region is read and
// before anything of it is written; when its pointCount is above 0, it begins the region's record
// (label and pointCount) and hands it to fillRecord; then it ends the record.
class RegionDescriber {
public:
    virtual ~RegionDescriber() = default;

    // The run's one error line when `region` (number `regionIndex` from 0 of `numRegions`) must
    // stop the run, else ok. The default accepts every region.
    [[nodiscard]] virtual Status checkRegion(const RegionRecord& region, std::int32_t regionIndex,
                                             std::int32_t numRegions);

    // Fills the record of a region of contour.size() > 0 points: its values point by point, then
    // its key indices, calling `written` as values are written (a block of points at a time is
    // enough). May stop early once !record.ok(), since nothing more reaches the file then.
    virtual void fillRecord(const Contour& contour, DescriptorRecordFill& record,
                            const PointsWritten& written) = 0;

    // The form a describer may offer for regions described apart from the file: several regions
    // at once and a large one's points in chunks on several threads, each record made in memory
    // by the calls below and written in the order of the regions, the same bytes as fillRecord
    // writes. threadsApart() is how many threads may do it; 0 (the default) when the describer
    // offers no such form, and the loop then calls fillRecord for each region in turn. The other
    // calls run on any of those threads, several at once, and write nothing anywhere.
    [[nodiscard]] virtual std::int32_t threadsApart() const noexcept { return 0; }
    // The kernel the beam descriptors are computed on.
    [[nodiscard]] virtual DescriptorKernel kernelApart() const noexcept {
        return DescriptorKernel::kAuto;
    }
    // The values fillRecord writes for points [first, first + rows.size() / kNumBins) of
    // `contour`, from their beam descriptor rows, encoded (binary_io.hpp) into `out`: the
    // layout's valuesPerPoint doubles a point.
    virtual void encodeValuesApart(const Contour& contour, std::int32_t first,
                                   std::span<const double> rows, unsigned char* out) const;
    // The key indices fillRecord writes after the values.
    [[nodiscard]] virtual std::vector<std::int32_t> keyIndicesApart(const Contour& contour) const;
    // On the loop's thread, in the order of the regions, before the record of a region of
    // pointCount > 0 described apart is written: what fillRecord would have told the console.
    virtual void beforeRecordApart(std::int32_t pointCount);
};

// The region describeEachRegion holds, kept by its caller so that a run's shortage handler can
// name the region a std::bad_alloc left: set as each region is taken up, and left as it was when
// a failed allocation ends the loop.
struct RegionInHand {
    std::optional<std::int32_t> regionIndex;  // from 0; none before the first region and once the
                                              // last is done
    std::int32_t pointCount = 0;              // the region's, once read, when above 0; else 0
};

// Describes every region of `files` (opened, header written and marked as a whole record) through
// `describer`, then closes the descriptor file. With a describer's form apart (threadsApart() of 1
// or more) the regions are read ahead of the file and described on up to threadsApart() threads
// (fewer when the address space left under a limit holds fewer, and where the regions are so
// small that reading and writing them keeps fewer busy), several at once and a large one in
// chunks; in flight at most 8 MiB a thread and 64 MiB in all of their points, values and
// tables, and 256 regions a thread (four of the runs of up to 64 small regions that a thread
// takes at once); idle threads sleep. A region larger than half that share is written through
// fillRecord once every earlier record is written, as is every region after memory ran short for
// one. Either way the file gets the same bytes, each record as soon as it and every earlier one
// are done, and whatever stops the run does so only once every earlier record is written; the
// progress counts regions as they are written. Ok once every region is written and the file is
// closed; else the run's one error line, with the descriptor file closed and the records before
// the faulty region kept in it: the region reader's failure (kBadData, kCannotRead), checkRegion's,
// or kCannotWrite once a write or the close failed (no region is read after a failed write).
// Whatever stops the run, a regular descriptor file is left with whole records only: a record cut
// by a full disk is taken off at the end of the last whole one. A failed allocation passes on as
// the std::bad_alloc it is, once the region's memory is released and the descriptor file closed
// with its whole records; `inHand` then names the region it left (none when it came before the
// first region or after the last). `report`, when given, hears how far the run has come; it
// decides nothing.
[[nodiscard]] Status describeEachRegion(DescriptionFiles& files, RegionDescriber& describer,
                                        const ProgressReport& report, RegionInHand& inHand);

// The same for a caller that needs no region named.
[[nodiscard]] Status describeEachRegion(DescriptionFiles& files, RegionDescriber& describer,
                                        const ProgressReport& report = nullptr);

}  // namespace salient
