// describe-regions run as a process: the descriptor file byte for byte against values worked out
// here, the console lines, and every error with its message and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "contour/salient_points.hpp"
#include "describe/reference_descriptor.hpp"
#include "support/console_run.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::ConsoleCase;
using testing::doubleBytes;
using testing::int32Bytes;
using testing::regionRecord;
using testing::TempDir;

// The boundary of a w x h pixel rectangle, clockwise in image coordinates from (x0, y0).
Contour rectangleTrace(int x0, int y0, int w, int h) {
    Contour c;
    for (int x = 0; x < w - 1; ++x) c.emplace_back(x0 + x, y0);
    for (int y = 0; y < h - 1; ++y) c.emplace_back(x0 + w - 1, y0 + y);
    for (int x = w - 1; x > 0; --x) c.emplace_back(x0 + x, y0 + h - 1);
    for (int y = h - 1; y > 0; --y) c.emplace_back(x0, y0 + y);
    return c;
}

// The descriptor record of a region of N > 0 points, worked out from the formulas: every point's
// reference descriptor, and as key indices the sorted union of the uniform samples (step
// N / min(N, 50) from 0) and the salient indices of the contour library's approximation at 3.
std::string expectedRecord(std::int32_t label, const Contour& contour) {
    const int n = static_cast<int>(contour.size());
    std::string bytes = int32Bytes({label, n});
    const int windowCount = n / 2 > 2 ? n / 2 : 2;
    for (int j = 0; j < n; ++j) {
        for (const double v : testing::referenceDescriptor(contour, j, windowCount, 12)) {
            bytes += doubleBytes(v);
        }
    }
    const int m = n < 50 ? n : 50;
    std::set<std::int32_t> keys;
    for (int i = 0; i < m; ++i) keys.insert(i * (n / m));
    for (const std::int32_t s : findSalientIndices(contour, approximateContour(contour, 3.0))) {
        keys.insert(s);
    }
    bytes += int32Bytes(static_cast<std::int64_t>(keys.size()));
    for (const std::int32_t k : keys) bytes += int32Bytes(k);
    return bytes;
}

// Each run's region file is {region} ({dir}/in/a.region); {desc} ({dir}/out/a.beam_desc) is the
// one file it may create or replace.
const testing::ProcessLayout kLayout = {
    .executable = DESCRIBE_REGIONS_EXE,
    .inputFile = "in/a.region",
    .folders = {"in", "out"},
    .placeholders = {{"{region}", "in/a.region"}, {"{desc}", "out/a.beam_desc"}},
    .outputs = {"out/a.beam_desc"},
};
const std::vector<std::string> kArgs = {"{dir}/in", "{dir}/out", "a"};
const char* const kDescriptor = "out/a.beam_desc";

// Set-up that makes the descriptor file a symbolic link to the file below the row's folder, or to
// the absolute path, `target`.
std::function<void(const TempDir&)> descriptorLinkedTo(std::string target) {
    return [target](const TempDir& dir) {
        std::filesystem::create_symlink(dir.file(target), dir.file(kDescriptor));
    };
}

TEST(DescribeRegionsProcess, TriangleIsWorkedOutByHand) {
    // windowCount 2: one offset per point, so each descriptor is 1.0 in the bin of its turning
    // angle. At (0,0): from +x to +y, 0.25, bin 3. At (4,0): atan2(0,-4) - atan2(3,-4) = 0.6435
    // rad, 0.102 of a turn, bin 1. At (0,3): atan2(-3,4) - atan2(-3,0) = 0.9273 rad, 0.148, bin 1.
    std::string expected = int32Bytes({1, 12, 5, 3});
    for (const int bin : {3, 1, 1}) {
        for (int b = 0; b < 12; ++b) expected += doubleBytes(b == bin ? 1.0 : 0.0);
    }
    expected += int32Bytes({3, 0, 1, 2});
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout, {"Triangle",
                  int32Bytes({1}) + regionRecord(5, {{0, 0}, {4, 0}, {0, 3}}, 1),
                  kArgs,
                  0,
                  "numRegions: 1\nWe should not have a region with 3<50 points\n",
                  {{kDescriptor, expected}}});
}

TEST(DescribeRegionsProcess, MixedRegionsGiveTheirRecordsByteForByte) {
    const Contour square60 = rectangleTrace(10, 20, 16, 16);  // 60 points
    const Contour rect50 = rectangleTrace(0, 0, 13, 14);      // 50 points
    const Contour open49(rect50.begin(), rect50.end() - 1);
    const Contour triangle{{0, 0}, {4, 0}, {0, 3}};
    ASSERT_EQ(60u, square60.size());
    ASSERT_EQ(50u, rect50.size());
    // A 60-point record holds 12 + 5,760 bytes plus 4 per key index.
    const std::string expected = int32Bytes({6, 12}) + int32Bytes({7, 0}) + int32Bytes({-2, -3}) +
                                 expectedRecord(5, triangle) + expectedRecord(11, square60) +
                                 expectedRecord(12, open49) + expectedRecord(13, rect50);
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout, {"Mixed",
                  int32Bytes({6}) + regionRecord(7, {}, 2) + int32Bytes({-2, -3, -1}) +
                      regionRecord(5, triangle, 0) + regionRecord(11, square60, 3) +
                      regionRecord(12, open49) + regionRecord(13, rect50) +
                      "trailing bytes are not examined",
                  kArgs,
                  0,
                  "numRegions: 6\n"
                  "We should not have a region with 3<50 points\n"
                  "We should not have a region with 49<50 points\n",
                  {{kDescriptor, expected}}});
}

TEST(DescribeRegionsProcess, CountOfZeroOrLessGivesOnlyTheHeader) {
    for (const std::int32_t numRegions : {0, -4}) {
        SCOPED_TRACE(numRegions);
        testing::expectPrintsItsConsoleAndTouchesNothingElse(
            kLayout, {"NoRegions",
                      int32Bytes({numRegions}) + regionRecord(1, {{0, 0}}),
                      kArgs,
                      0,
                      "numRegions: " + std::to_string(numRegions) + "\n",
                      {{kDescriptor, int32Bytes({numRegions, 12})}}});
    }
}

// A cut region file: the run stops with the reader's line, and the descriptor file keeps `written`.
ConsoleCase cut(const char* name, std::string regionFile, std::string console,
                std::string written) {
    return {name, std::move(regionFile), kArgs,
            255,  std::move(console),    {{kDescriptor, std::move(written)}}};
}

class DescribeRegionsCutFile : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(DescribeRegionsCutFile, StopsWithOneLineAndKeepsTheRecordsWritten) {
    testing::expectPrintsItsConsoleAndTouchesNothingElse(kLayout, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescribeRegionsCutFile,
    ::testing::Values(
        cut("Empty", "",
            "Region file {region}: its numRegions is missing (0 bytes remain where 4 are "
            "needed)\n",
            ""),
        cut("ShortCount", std::string("\x02\x00", 2),
            "Region file {region}: its numRegions is missing (2 bytes remain where 4 are "
            "needed)\n",
            ""),
        cut("FewerRecords", int32Bytes({3, 4, 0, 0, 5, -1, 0}),
            "numRegions: 3\nRegion file {region}, region 3 of 3: the file ends before this "
            "region's record\n",
            int32Bytes({3, 12, 4, 0, 5, -1})),
        cut("CutPoints", int32Bytes({2, 4, 0, 0, 9, 100, 1, 2}),
            "numRegions: 2\nRegion file {region}, region 2 of 2: pointCount 100 needs 800 "
            "bytes of points, but only 8 remain\n",
            int32Bytes({2, 12, 4, 0})),
        cut("HugeCount", int32Bytes({1, 9, 2147483647, 0}),
            "numRegions: 1\nRegion file {region}, region 1 of 1: pointCount 2147483647 "
            "needs 17179869176 bytes of points, but only 4 remain\n",
            int32Bytes({1, 12})),
        cut("CutSecondList", int32Bytes({1, 9, 0, 4, 1, 2}),
            "numRegions: 1\nRegion file {region}, region 1 of 1: secondPointCount 4 needs "
            "32 bytes, but only 8 remain\n",
            int32Bytes({1, 12}))),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DescribeRegionsProcess, FilesThatCannotBeOpened) {
    // Region file missing: nothing is created.
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout,
        {"MissingRegionFile",
         "",
         kArgs,
         255,
         "Cannot open file {region} for reading\n",
         {},
         [](const TempDir& dir) { std::filesystem::remove(dir.file("in/a.region")); }},
        [](const TempDir& dir, const testing::ProcessResult&) {
            EXPECT_FALSE(std::filesystem::exists(dir.file(kDescriptor)));
        });

    // A directory where the region file is expected.
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout, {"DirectoryAsRegionFile",
                  "",
                  kArgs,
                  255,
                  "Cannot open file {region} for reading\n",
                  {},
                  [](const TempDir& dir) {
                      std::filesystem::remove(dir.file("in/a.region"));
                      std::filesystem::create_directory(dir.file("in/a.region"));
                  }});

    // Descriptor directory missing.
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout, {"MissingDescriptorDirectory",
                  int32Bytes({0}),
                  {"{dir}/in", "{dir}/none", "a"},
                  255,
                  "Cannot open file {dir}/none/a.beam_desc for writing\n"});
}

TEST(DescribeRegionsProcess, DescriptorFileThatIsTheRegionFileIsRefused) {
    const std::string bytes = int32Bytes({1}) + regionRecord(3, {{0, 0}, {1, 0}, {1, 1}});
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout, {"LinkedDescriptor",
                  bytes,
                  kArgs,
                  255,
                  "Cannot open file {desc} for writing: it is the region file {region}\n",
                  {{"in/a.region", bytes}},
                  descriptorLinkedTo("in/a.region")});
}

TEST(DescribeRegionsProcess, FailedWriteIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout, {"FullDisk",
                  int32Bytes({1}) + regionRecord(3, {{0, 0}, {1, 0}, {1, 1}}),
                  kArgs,
                  255,
                  "numRegions: 1\nWe should not have a region with 3<50 points\nCannot write "
                  "file {desc}\n",
                  {},
                  descriptorLinkedTo("/dev/full")});
}

TEST(DescribeRegionsProcess, FailedWriteEndsTheRunBeforeTheNextRegion) {
    // 200 records of 60 points outgrow the writer's megabyte of buffer, so a write fails inside
    // the run. Were the next region read, it would print its warning, and the missing last region
    // would replace the write's line with the reader's.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const Contour square60 = rectangleTrace(0, 0, 16, 16);
    std::string regions = int32Bytes({202});
    for (int i = 0; i < 200; ++i) regions += regionRecord(i, square60);
    regions += regionRecord(200, {{0, 0}, {4, 0}, {0, 3}});
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout, {"FullDiskInsideTheRun",
                  regions,
                  kArgs,
                  255,
                  "numRegions: 202\nCannot write file {desc}\n",
                  {},
                  descriptorLinkedTo("/dev/full")});
}

TEST(DescribeRegionsArguments, FewerThanThreeGiveTheUsageLine) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"in", "out"}}) {
        testing::expectPrintsItsConsoleAndTouchesNothingElse(
            kLayout, {"TooFewArguments", "", args, 255,
                      "Usage: describe-regions regionDirectory descriptorDirectory baseName\n"});
    }
}

}  // namespace
}  // namespace salient
