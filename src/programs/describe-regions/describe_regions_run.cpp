// The describe-regions run: its arguments, the shared region loop over the twelve-value
// describer, its console lines, the wait and the status.
#include "programs/describe_regions_run.hpp"

#include <cstdint>
#include <istream>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "describe/description_files.hpp"
#include "describe/description_options.hpp"
#include "describe/descriptor_format.hpp"
#include "describe/descriptor_pool.hpp"
#include "describe/region_loop.hpp"
#include "describe/twelve_value_describer.hpp"
#include "io/status.hpp"
#include "kit/program_entry.hpp"
#include "programs/description_run.hpp"

namespace salient {

int runDescribeRegions(std::span<const char* const> args, std::istream& input,
                       std::ostream& console, DescriptorKernel kernel, ProgressTerminal terminal) {
    ProgressLine progress(console, std::move(terminal));
    std::ostream& shown = progress.console();
    // The one line is written to the console before the wait; a console that cannot take it
    // changes neither the files nor the status.
    const auto end = [&] { return progress.endFailedRun(input); };
    const auto fail = [&](const std::string& line) { return progress.fail(input, line); };
    const Result<DescriptionArguments> taken = parseDescriptionArguments(args);
    if (!taken.ok()) return fail(taken.message());
    const std::vector<const char*>& rest = taken.value().rest;
    if (rest.size() < 4) {
        return fail("Usage: describe-regions regionDirectory descriptorDirectory baseName");
    }
    // An empty directory would put the files under the root directory, and an empty base name
    // would make them hidden files named only by their extensions: neither is what a user meant.
    if (rest[1][0] == '\0' || rest[2][0] == '\0') {
        return fail(std::string("Empty argument for ") +
                    (rest[1][0] == '\0' ? "regionDirectory" : "descriptorDirectory") +
                    ": give . for the current directory");
    }
    if (rest[3][0] == '\0') {
        return fail(
            "Empty argument for baseName: give the name of the region file without its "
            ".region");
    }
    const std::string regionPath = std::string(rest[1]) + "/" + rest[3] + ".region";
    const std::string descriptorPath = std::string(rest[2]) + "/" + rest[3] + ".beam_desc";

    // A failed allocation ends the run as its other errors do, with a line that says what could
    // not be held. It is streamed piece by piece: building it in a string could fail the same way.
    RegionInHand inHand;
    return runReportingShortage(
        [&] {
            Result<DescriptionFiles> files =
                openDescriptionFiles(regionPath, descriptorPath, kTwelveValueLayout);
            if (!files.ok()) return fail(files.message());
            shown << "numRegions: " << files.value().numRegions << '\n';
            DescriptorPool pool(threadsOrAvailableCores(taken.value().threads), kernel);
            TwelveValueDescriber describer(pool, [&](std::int32_t pointCount) {
                shown << "We should not have a region with " << pointCount << "<50 points\n";
            });
            const Status described =
                describeEachRegion(files.value(), describer, progress.reporter(), inHand);
            if (!described.ok()) return fail(described.message());
            progress.clear();
            return 0;
        },
        [&](const std::bad_alloc&) {
            printDescriptionShortage(shown, inHand, regionPath);
            return end();
        });
}

}  // namespace salient
