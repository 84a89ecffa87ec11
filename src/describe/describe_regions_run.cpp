// The twelve-value description run: the shared region loop, with each region's beam descriptors
// and key indices as what follows its label and pointCount.
#include "describe/describe_regions_run.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "contour/contour.hpp"
#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "describe/description_files.hpp"
#include "describe/descriptor_file_writer.hpp"
#include "describe/key_points.hpp"
#include "describe/region_loop.hpp"
#include "io/status.hpp"

namespace salient {
namespace {

// Each region of N > 0 points: its N x 12 beam descriptor values, keyCount and the key indices
// (describeKeyPoints: uniform samples merged with the salient indices of the approximation).
class TwelveValueDescriber final : public RegionDescriber {
public:
    explicit TwelveValueDescriber(std::ostream& console) : console_(console) {}

    void writeRegion(const Contour& contour, BinaryWriter& out) override {
        const auto pointCount = static_cast<std::int32_t>(contour.size());
        const DescribedKeyPoints keys = describeKeyPoints(contour);
        if (pointCount < kKeyPointSampleCount) {
            console_ << "We should not have a region with " << pointCount << "<50 points\n";
        }

        // Each point's values go straight to the writer's buffer: the record needs no array of
        // N x 12 doubles, only the contour itself.
        DescriptorRecordWriter record(out);
        const std::int32_t windowCount = descriptorWindowCount(pointCount);
        std::array<double, kNumBins> values{};
        for (std::int32_t j = 0; j < pointCount && out.ok(); ++j) {
            computeBeamDescriptor(contour, j, windowCount, values);
            record.writeValues(values);
        }
        record.writeKeyIndices(keys.keyIndices);
    }

private:
    std::ostream& console_;
};

}  // namespace

int runDescribeRegions(std::span<const char* const> args, std::istream& input,
                       std::ostream& console) {
    // The one line is written to the console before the wait; a console that cannot take it
    // changes neither the files nor the status.
    const auto waitAndFail = [&] {
        console.flush();
        (void)input.get();
        return -1;
    };
    const auto fail = [&](const std::string& line) {
        console << line << '\n';
        return waitAndFail();
    };
    if (args.size() < 4) {
        return fail("Usage: describe-regions regionDirectory descriptorDirectory baseName");
    }
    const std::string regionPath = std::string(args[1]) + "/" + args[3] + ".region";
    const std::string descriptorPath = std::string(args[2]) + "/" + args[3] + ".beam_desc";

    // A failed allocation ends the run as its other errors do, with a line that says what could
    // not be held. It is streamed piece by piece: building it in a string could fail the same way.
    try {
        Result<DescriptionFiles> files =
            openDescriptionFiles(regionPath, descriptorPath, kNumBins, console);
        if (!files.ok()) return fail(files.message());
        TwelveValueDescriber describer(console);
        try {
            const Status described = describeEachRegion(files.value(), describer);
            if (!described.ok()) return fail(described.message());
        } catch (const RegionOutOfMemory& shortage) {
            const std::int64_t region = std::int64_t{shortage.regionIndex()} + 1;
            if (shortage.pointCount() > 0) {
                console << "Not enough memory for the " << shortage.pointCount()
                        << " points of region " << region << " of " << regionPath << '\n';
            } else {
                console << "Not enough memory to read region " << region << " of " << regionPath
                        << '\n';
            }
            return waitAndFail();
        }
    } catch (const std::bad_alloc&) {
        console << "Not enough memory to open the region file " << regionPath << '\n';
        return waitAndFail();
    }
    return 0;
}

int describeRegions(int argc, char** argv) {
    return runDescribeRegions(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                              std::cin, std::cout);
}

}  // namespace salient
