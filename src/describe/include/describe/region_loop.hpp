// The region loop both description runs share: each region record read in turn, its label and
// pointCount written, then what the run writes for it, until the last region or the first fault.
#pragma once

#include <cstdint>

#include "contour/contour_types.hpp"
#include "describe/binary_io.hpp"
#include "describe/description_files.hpp"
#include "describe/region_file.hpp"
#include "io/status.hpp"

namespace salient {

// What one description run does per region. The loop calls checkRegion once a region is read and
// before anything of it is written, then, when its pointCount is above 0, writeRegion.
class RegionDescriber {
public:
    virtual ~RegionDescriber() = default;

    // The run's one error line when `region` (number `regionIndex` from 0 of `numRegions`) must
    // stop the run, else ok. The default accepts every region.
    [[nodiscard]] virtual Status checkRegion(const RegionRecord& region, std::int32_t regionIndex,
                                             std::int32_t numRegions);

    // Writes what follows the label and pointCount of a region of contour.size() > 0 points. May
    // stop early once !out.ok(), since nothing more reaches the file then.
    virtual void writeRegion(const Contour& contour, BinaryWriter& out) = 0;
};

// Describes every region of `files` (opened, header written) through `describer`, then closes the
// descriptor file. Ok once every region is written and the file is closed; else the run's one
// error line, with the descriptor file closed and the records before the faulty region
// kept in it: the reader's message for a cut or inconsistent region, checkRegion's line, or
// "Cannot write file <descriptor>" once a write or the close failed (no region is read after a
// failed write).
[[nodiscard]] Status describeEachRegion(DescriptionFiles& files, RegionDescriber& describer);

}  // namespace salient
