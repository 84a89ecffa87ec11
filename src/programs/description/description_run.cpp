// The description programs' shared lines.
#include "programs/description_run.hpp"

#include <cstdint>
#include <ostream>

namespace salient {

void printRegionShortage(std::ostream& console, const RegionOutOfMemory& shortage,
                         const std::string& regionPath) {
    const std::int64_t region = std::int64_t{shortage.regionIndex()} + 1;
    if (shortage.pointCount() > 0) {
        console << "Not enough memory for the " << shortage.pointCount() << " points of region "
                << region << " of " << regionPath << '\n';
    } else {
        console << "Not enough memory to read region " << region << " of " << regionPath << '\n';
    }
}

}  // namespace salient
