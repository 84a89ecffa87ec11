// The twelve-value description run: one pass over the region file, each region's record written
// as soon as it is done and its memory released with it, so memory does not grow with the number
// of regions.
#include "describe/describe_regions_run.hpp"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "contour/contour.hpp"
#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "describe/description_files.hpp"
#include "describe/key_points.hpp"
#include "describe/region_file.hpp"

namespace salient {
namespace {

constexpr double kPrecision = 3.0;
constexpr std::int32_t kSampleCount = 50;

// Describes one region of N > 0 points and writes what follows its label and pointCount; stops
// early once a write has failed, as nothing more can reach the file.
void describeRegion(const Contour& contour, std::ostream& console, BinaryWriter& out) {
    const auto pointCount = static_cast<std::int32_t>(contour.size());
    const Contour approximation = approximateContour(contour, kPrecision);
    const SalientIndices salient = findSalientIndices(contour, approximation);

    std::int32_t sampleCount = kSampleCount;
    if (pointCount < kSampleCount) {
        sampleCount = pointCount;
        console << "We should not have a region with " << pointCount << "<50 points\n";
    }
    Contour samples;
    std::vector<std::int32_t> sampleIndices;
    sampleContourUniform(contour, sampleCount, samples, sampleIndices);
    Contour keyPoints;
    std::vector<std::int32_t> keyIndices;
    mergeKeyIndices(contour, keyPoints, keyIndices, salient, sampleIndices);

    // Each point's values go straight to the writer's buffer: the record needs no array of
    // N x 12 doubles, only the contour itself.
    const std::int32_t windowCount = descriptorWindowCount(pointCount);
    std::array<double, kNumBins> values{};
    for (std::int32_t j = 0; j < pointCount && out.ok(); ++j) {
        computeBeamDescriptor(contour, j, windowCount, values);
        out.writeDoubles(values);
    }
    out.writeInt32(static_cast<std::int32_t>(keyIndices.size()));
    out.writeInt32s(keyIndices);
}

}  // namespace

int runDescribeRegions(std::span<const char* const> args, std::istream& input,
                       std::ostream& console) {
    const auto fail = [&](const std::string& line) {
        console << line << '\n';
        console.flush();
        (void)input.get();
        return -1;
    };
    if (args.size() < 4) {
        return fail("Usage: describe-regions regionDirectory descriptorDirectory baseName");
    }
    const std::string regionPath = std::string(args[1]) + "/" + args[3] + ".region";
    const std::string descriptorPath = std::string(args[2]) + "/" + args[3] + ".beam_desc";

    DescriptionFiles files = openDescriptionFiles(regionPath, descriptorPath, kNumBins, console);
    if (!files.ok()) return fail(files.error);
    BinaryReader& regions = *files.regions;
    BinaryWriter& out = *files.descriptors;

    for (std::int32_t i = 0; i < files.numRegions && out.ok(); ++i) {
        const RegionResult region = readRegion(regions, i, files.numRegions);
        if (!region.ok()) {
            // What was written so far stays in the file.
            (void)out.close();
            return fail(region.error);
        }
        out.writeInt32(region.label);
        out.writeInt32(region.pointCount);
        if (region.pointCount <= 0) continue;
        describeRegion(region.contour, console, out);
    }
    if (!out.close()) return fail("Cannot write file " + descriptorPath);
    return 0;
}

int describeRegions(int argc, char** argv) {
    return runDescribeRegions(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                              std::cin, std::cout);
}

}  // namespace salient
