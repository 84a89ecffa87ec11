// The twelve-value description run: the shared region loop, with each region's beam descriptors
// and key indices as what follows its label and pointCount.
#include "describe/describe_regions_run.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "describe/beam_descriptor.hpp"
#include "describe/description_files.hpp"
#include "describe/description_options.hpp"
#include "describe/descriptor_file_writer.hpp"
#include "describe/descriptor_format.hpp"
#include "describe/descriptor_pool.hpp"
#include "describe/key_points.hpp"
#include "describe/progress_line.hpp"
#include "describe/region_loop.hpp"
#include "io/status.hpp"

namespace salient {
namespace {

// Each region of N > 0 points: its N x 12 beam descriptor values, keyCount and the key indices
// (describeKeyPoints: uniform samples merged with the salient indices of the approximation).
// `fewPoints` hears of each region of fewer than kKeyPointSampleCount points, before its values.
class TwelveValueDescriber final : public RegionDescriber {
public:
    TwelveValueDescriber(DescriptorPool& pool, std::function<void(std::int32_t)> fewPoints)
        : pool_(pool), fewPoints_(std::move(fewPoints)) {}

    void fillRecord(const Contour& contour, DescriptorRecordFill& record,
                    const PointsWritten& written) override {
        const auto pointCount = static_cast<std::int32_t>(contour.size());
        const DescribedKeyPoints keys = describeKeyPoints(contour);
        if (pointCount < kKeyPointSampleCount) fewPoints_(pointCount);

        // Each block of rows goes straight to the writer's buffer as the pool hands it over, in
        // the order of the points: the record needs no array of N x 12 doubles.
        if (record.ok()) {
            (void)pool_.describe(
                contour, [&](std::int32_t firstPoint, std::span<const double> rows) {
                    record.writeValues(rows);
                    written(firstPoint + static_cast<std::int32_t>(rows.size() / kNumBins));
                    return record.ok();
                });
        }
        record.writeKeyIndices(keys.keyIndices);
    }

private:
    DescriptorPool& pool_;
    std::function<void(std::int32_t)> fewPoints_;
};

}  // namespace

int runDescribeRegions(std::span<const char* const> args, std::istream& input,
                       std::ostream& console, DescriptorPath path, ProgressTerminal terminal) {
    ProgressLine progress(console, terminal);
    std::ostream& shown = progress.console();
    // The one line is written to the console before the wait; a console that cannot take it
    // changes neither the files nor the status.
    const auto waitAndFail = [&] {
        progress.clear();
        shown.flush();
        (void)input.get();
        return -1;
    };
    const auto fail = [&](const std::string& line) {
        shown << line << '\n';
        return waitAndFail();
    };
    const Result<ThreadsArguments> taken = takeThreadsOption(args);
    if (!taken.ok()) return fail(taken.message());
    const std::vector<const char*>& rest = taken.value().rest;
    if (rest.size() < 4) {
        return fail("Usage: describe-regions regionDirectory descriptorDirectory baseName");
    }
    const std::string regionPath = std::string(rest[1]) + "/" + rest[3] + ".region";
    const std::string descriptorPath = std::string(rest[2]) + "/" + rest[3] + ".beam_desc";

    // A failed allocation ends the run as its other errors do, with a line that says what could
    // not be held. It is streamed piece by piece: building it in a string could fail the same way.
    try {
        Result<DescriptionFiles> files =
            openDescriptionFiles(regionPath, descriptorPath, kTwelveValueLayout);
        if (!files.ok()) return fail(files.message());
        shown << "numRegions: " << files.value().numRegions << '\n';
        DescriptorPool pool(threadsOrAvailableCores(taken.value().threads), path);
        TwelveValueDescriber describer(pool, [&](std::int32_t pointCount) {
            shown << "We should not have a region with " << pointCount << "<50 points\n";
        });
        try {
            const Status described =
                describeEachRegion(files.value(), describer, progress.reporter());
            if (!described.ok()) return fail(described.message());
        } catch (const RegionOutOfMemory& shortage) {
            const std::int64_t region = std::int64_t{shortage.regionIndex()} + 1;
            if (shortage.pointCount() > 0) {
                shown << "Not enough memory for the " << shortage.pointCount()
                      << " points of region " << region << " of " << regionPath << '\n';
            } else {
                shown << "Not enough memory to read region " << region << " of " << regionPath
                      << '\n';
            }
            return waitAndFail();
        }
    } catch (const std::bad_alloc&) {
        shown << "Not enough memory to open the region file " << regionPath << '\n';
        return waitAndFail();
    }
    progress.clear();
    return 0;
}

int describeRegions(int argc, char** argv) {
    return runDescribeRegions(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                              std::cin, std::cout, DescriptorPath::kAuto,
                              standardErrorIfTerminal());
}

}  // namespace salient
