// The run in-process: the one-character wait reads from the given stream only on errors.
#include "describe/describe_regions_run.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::int32Bytes;
using testing::regionRecord;
using testing::TempDir;
using testing::writeFile;

int runWith(const TempDir& dir, std::istream& input, std::ostream& console) {
    const std::string in = dir.path().string();
    const char* args[] = {"describe-regions", in.c_str(), in.c_str(), "a"};
    return runDescribeRegions(args, input, console);
}

TEST(DescribeRegionsRun, ErrorWaitsForOneCharacter) {
    TempDir dir;
    std::istringstream input("xy");
    std::ostringstream console;
    EXPECT_EQ(-1, runWith(dir, input, console));
    EXPECT_EQ("Cannot open file " + dir.file("a.region") + " for reading\n", console.str());
    EXPECT_EQ('y', input.get());
}

TEST(DescribeRegionsRun, SuccessReadsNoInput) {
    TempDir dir;
    writeFile(dir.file("a.region"), std::string(4, '\0'));
    std::istringstream input("xy");
    std::ostringstream console;
    EXPECT_EQ(0, runWith(dir, input, console));
    EXPECT_EQ("numRegions: 0\n", console.str());
    EXPECT_EQ('x', input.get());
    EXPECT_EQ(std::string("\0\0\0\0\x0C\0\0\0", 8), testing::readFile(dir.file("a.beam_desc")));
}

// The outline of a w x h rectangle from (0, 0): 2w + 2h points.
Contour rectangleOutline(std::int32_t w, std::int32_t h) {
    Contour points;
    for (std::int32_t i = 0; i < w; ++i) points.emplace_back(i, 0);
    for (std::int32_t i = 0; i < h; ++i) points.emplace_back(w, i);
    for (std::int32_t i = 0; i < w; ++i) points.emplace_back(w - i, h);
    for (std::int32_t i = 0; i < h; ++i) points.emplace_back(0, h - i);
    return points;
}

// The descriptor file buffers a megabyte and writes it only with the field after the one that
// fills it. When a record ends exactly at the megabyte on a full disk, the run therefore reads the
// next region before any write fails, and a cut next region is what it reports.
TEST(DescribeRegionsRun, RecordEndingAtTheFullBufferIsFollowedByTheNextRegion) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::vector<Contour> shapes = {rectangleOutline(16, 16), rectangleOutline(20, 9),
                                         rectangleOutline(7, 30), rectangleOutline(33, 2),
                                         rectangleOutline(25, 25), rectangleOutline(13, 40)};
    // Each shape's descriptor record size, from a run on a regular file.
    std::vector<std::size_t> sizes;
    for (const Contour& shape : shapes) {
        TempDir dir;
        writeFile(dir.file("a.region"), int32Bytes({1}) + regionRecord(0, shape));
        std::istringstream input("x");
        std::ostringstream console;
        ASSERT_EQ(0, runWith(dir, input, console)) << console.str();
        sizes.push_back(testing::readFile(dir.file("a.beam_desc")).size() - 8);
    }
    // Two shapes whose records, after the 8-byte header, fill the megabyte exactly.
    const std::size_t target = (std::size_t{1} << 20) - 8;
    std::optional<std::vector<std::size_t>> counts;
    for (std::size_t a = 0; a < sizes.size() && !counts; ++a) {
        for (std::size_t b = a + 1; b < sizes.size() && !counts; ++b) {
            for (std::size_t ca = 0; ca * sizes[a] <= target; ++ca) {
                if ((target - ca * sizes[a]) % sizes[b] != 0) continue;
                counts.emplace(sizes.size(), 0);
                (*counts)[a] = ca;
                (*counts)[b] = (target - ca * sizes[a]) / sizes[b];
                break;
            }
        }
    }
    ASSERT_TRUE(counts.has_value()) << "no two shapes fill the megabyte exactly";
    std::string records;
    std::int32_t numRecords = 0;
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        for (std::size_t c = 0; c < (*counts)[k]; ++c) {
            records += regionRecord(numRecords++, shapes[k]);
        }
    }
    TempDir dir;
    // After them, a region that announces 100 points and holds one.
    writeFile(dir.file("a.region"),
              int32Bytes({numRecords + 1}) + records + int32Bytes({7, 100, 1, 2}));
    std::filesystem::create_symlink("/dev/full", dir.file("a.beam_desc"));
    std::istringstream input("x");
    std::ostringstream console;
    EXPECT_EQ(-1, runWith(dir, input, console));
    EXPECT_EQ("numRegions: " + std::to_string(numRecords + 1) + "\nRegion file " +
                  dir.file("a.region") + ", region " + std::to_string(numRecords + 1) + " of " +
                  std::to_string(numRecords + 1) +
                  ": pointCount 100 needs 800 bytes of points, but only 8 remain\n",
              console.str());
}

}  // namespace
}  // namespace salient
