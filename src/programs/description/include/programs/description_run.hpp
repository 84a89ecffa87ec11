// What the two description programs share beyond the kit: the line of a region that could not be
// held.
#pragma once

#include <iosfwd>
#include <string>

#include "describe/region_loop.hpp"

namespace salient {

// "Not enough memory for the N points of region R of <region file>", or "Not enough memory to read
// region R of <region file>" before its count is read (R from 1), streamed piece by piece:
// building it in a string could fail the same way.
void printRegionShortage(std::ostream& console, const RegionOutOfMemory& shortage,
                         const std::string& regionPath);

}  // namespace salient
