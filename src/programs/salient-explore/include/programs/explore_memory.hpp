// What salient-explore holds when memory runs out, so that its one line says what could not be
// held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>

#include "describe/region_file.hpp"
#include "programs/explore_options.hpp"

namespace salient {

// What the run holds when memory runs out, so that its one line says what could not be held.
struct ExploreHolding {
    enum class What {
        kCommandLine,
        kContourFile,
        kContour,
        kBackground,
        kRegionFile,     // a region of it read, or its count
        kRegion,         // a region read and drawn
        kRegionsPicture  // the whole picture of the regions made
    };
    What what = What::kCommandLine;
    const ExploreOptions* options = nullptr;
    std::optional<std::int32_t> count;  // kContourFile: the contour's count, once read
    std::size_t points = 0;             // the contour's, once read
    // --regions: the file's count once read, the regions done, and the one in hand (its
    // pointCount set as soon as read), kept here so that the shortage's line can name it.
    std::optional<std::int32_t> numRegions;
    std::int32_t regionsDone = 0;
    RegionRecord region;
};

// The line "salient-explore: Not enough memory ..." on `err` for what `holding` says, streamed
// piece by piece: building it in a string could fail for the same reason.
void printExploreShortage(const ExploreHolding& holding, std::ostream& err);

}  // namespace salient
