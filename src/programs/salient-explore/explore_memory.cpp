// salient-explore's line for memory that runs out.
#include "programs/explore_memory.hpp"

#include <ostream>

namespace salient {

// Writes to err one line that names what the program was holding when memory ran out. The case
// comes from holding.what, refined by what was known by then: a point or region count where there
// is one, otherwise just the file's name. The text is streamed in pieces, so no string is built
// here when memory is already short. Every case but kCommandLine reads a name through
// holding.options, which must be set for them.
void printExploreShortage(const ExploreHolding& holding, std::ostream& err) {
    err << kExploreName << ": Not enough memory ";
    switch (holding.what) {
        case ExploreHolding::What::kCommandLine:
            err << "to hold the command line";
            break;
        case ExploreHolding::What::kContourFile:
            if (holding.count) {
                err << "for the " << *holding.count << " points of "
                    << holding.options->contourFile;
            } else {
                err << "to read the contour file " << holding.options->contourFile;
            }
            break;
        case ExploreHolding::What::kContour:
            err << "for the " << holding.points << " points of " << holding.options->contourFile;
            break;
        case ExploreHolding::What::kBackground:
            err << "to hold the background image " << holding.options->picture.background;
            break;
        case ExploreHolding::What::kRegionFile:
        case ExploreHolding::What::kRegion:
            if (!holding.numRegions) {
                err << "to open the region file " << holding.options->picture.regionFile;
            } else if (holding.region.pointCount > 0) {
                // The region in hand is the one after those done: with 4 done, the line names
                // region 5. Widening to 64 bits comes before the addition.
                err << "for the " << holding.region.pointCount << " points of region "
                    << std::int64_t{holding.regionsDone} + 1 << " of "
                    << holding.options->picture.regionFile;
            } else {
                err << "to read region " << std::int64_t{holding.regionsDone} + 1 << " of "
                    << holding.options->picture.regionFile;
            }
            break;
        case ExploreHolding::What::kRegionsPicture:
            err << "for the picture of the " << holding.regionsDone << " regions of "
                << holding.options->picture.regionFile;
            break;
    }
    err << '\n';
}

}  // namespace salient
