// describe-regions run as a process: the descriptor file byte for byte against values worked out
// here, the console lines, and every error with its message and exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "contour/salient_points.hpp"
#include "describe/reference_descriptor.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::doubleBytes;
using testing::int32Bytes;
using testing::readFile;
using testing::regionRecord;
using testing::runProcess;
using testing::TempDir;
using testing::writeFile;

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

class DescribeRegionsProcess : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.path() / "in");
        std::filesystem::create_directory(dir.path() / "out");
    }
    [[nodiscard]] std::string regionPath() const { return dir.file("in/a.region"); }
    [[nodiscard]] std::string descriptorPath() const { return dir.file("out/a.beam_desc"); }
    [[nodiscard]] testing::ProcessResult run() const {
        return runProcess(DESCRIBE_REGIONS_EXE, {dir.file("in"), dir.file("out"), "a"});
    }
    TempDir dir;
};

TEST_F(DescribeRegionsProcess, TriangleIsWorkedOutByHand) {
    // windowCount 2: one offset per point, so each descriptor is 1.0 in the bin of its turning
    // angle. At (0,0): from +x to +y, 0.25, bin 3. At (4,0): atan2(0,-4) - atan2(3,-4) = 0.6435
    // rad, 0.102 of a turn, bin 1. At (0,3): atan2(-3,4) - atan2(-3,0) = 0.9273 rad, 0.148, bin 1.
    writeFile(regionPath(), int32Bytes({1}) + regionRecord(5, {{0, 0}, {4, 0}, {0, 3}}, 1));
    const auto result = run();
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ("numRegions: 1\nWe should not have a region with 3<50 points\n", result.out);
    std::string expected = int32Bytes({1, 12, 5, 3});
    for (const int bin : {3, 1, 1}) {
        for (int b = 0; b < 12; ++b) expected += doubleBytes(b == bin ? 1.0 : 0.0);
    }
    expected += int32Bytes({3, 0, 1, 2});
    EXPECT_EQ(expected, readFile(descriptorPath()));
}

TEST_F(DescribeRegionsProcess, MixedRegionsGiveTheirRecordsByteForByte) {
    const Contour square60 = rectangleTrace(10, 20, 16, 16);  // 60 points
    const Contour rect50 = rectangleTrace(0, 0, 13, 14);      // 50 points
    const Contour open49(rect50.begin(), rect50.end() - 1);
    const Contour triangle{{0, 0}, {4, 0}, {0, 3}};
    ASSERT_EQ(60u, square60.size());
    ASSERT_EQ(50u, rect50.size());
    writeFile(regionPath(), int32Bytes({6}) + regionRecord(7, {}, 2) + int32Bytes({-2, -3, -1}) +
                                regionRecord(5, triangle, 0) + regionRecord(11, square60, 3) +
                                regionRecord(12, open49) + regionRecord(13, rect50) +
                                "trailing bytes are not examined");
    const auto result = run();
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(
        "numRegions: 6\n"
        "We should not have a region with 3<50 points\n"
        "We should not have a region with 49<50 points\n",
        result.out);
    const std::string expected = int32Bytes({6, 12}) + int32Bytes({7, 0}) + int32Bytes({-2, -3}) +
                                 expectedRecord(5, triangle) + expectedRecord(11, square60) +
                                 expectedRecord(12, open49) + expectedRecord(13, rect50);
    const std::string written = readFile(descriptorPath());
    // A 60-point record holds 12 + 5,760 bytes plus 4 per key index.
    EXPECT_EQ(expected.size(), written.size());
    EXPECT_TRUE(expected == written) << "descriptor file differs from the worked-out bytes";
}

TEST_F(DescribeRegionsProcess, CountOfZeroOrLessGivesOnlyTheHeader) {
    for (const std::int32_t numRegions : {0, -4}) {
        SCOPED_TRACE(numRegions);
        writeFile(regionPath(), int32Bytes({numRegions}) + regionRecord(1, {{0, 0}}));
        const auto result = run();
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_EQ("numRegions: " + std::to_string(numRegions) + "\n", result.out);
        EXPECT_EQ(int32Bytes({numRegions, 12}), readFile(descriptorPath()));
    }
}

// Names each row of a table after its `name`.
template <class Row>
std::string rowName(const ::testing::TestParamInfo<Row>& row) {
    return row.param.name;
}

struct FaultRow {
    const char* name;
    std::string regionFile;  // bytes of in/a.region
    std::string console;     // "{region}" stands for the region path
    std::string written;     // what the descriptor file must hold afterwards
};

void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

class DescribeRegionsCutFile : public DescribeRegionsProcess,
                               public ::testing::WithParamInterface<FaultRow> {};

std::string replaceRegion(std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find("{region}")) != std::string::npos;) {
        text.replace(at, 8, path);
    }
    return text;
}

TEST_P(DescribeRegionsCutFile, StopsWithOneLineAndKeepsTheRecordsWritten) {
    const FaultRow& row = GetParam();
    writeFile(regionPath(), row.regionFile);
    const auto result = run();
    EXPECT_EQ(255, result.exitStatus);
    EXPECT_EQ(replaceRegion(row.console, regionPath()), result.out);
    EXPECT_EQ(row.written, readFile(descriptorPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescribeRegionsCutFile,
    ::testing::Values(
        FaultRow{"Empty", "",
                 "Region file {region}: its numRegions is missing (0 bytes remain where 4 are "
                 "needed)\n",
                 ""},
        FaultRow{"ShortCount", std::string("\x02\x00", 2),
                 "Region file {region}: its numRegions is missing (2 bytes remain where 4 are "
                 "needed)\n",
                 ""},
        FaultRow{"FewerRecords", int32Bytes({3, 4, 0, 0, 5, -1, 0}),
                 "numRegions: 3\nRegion file {region}, region 3 of 3: the file ends before this "
                 "region's record\n",
                 int32Bytes({3, 12, 4, 0, 5, -1})},
        FaultRow{"CutPoints", int32Bytes({2, 4, 0, 0, 9, 100, 1, 2}),
                 "numRegions: 2\nRegion file {region}, region 2 of 2: pointCount 100 needs 800 "
                 "bytes of points, but only 8 remain\n",
                 int32Bytes({2, 12, 4, 0})},
        FaultRow{"HugeCount", int32Bytes({1, 9, 2147483647, 0}),
                 "numRegions: 1\nRegion file {region}, region 1 of 1: pointCount 2147483647 "
                 "needs 17179869176 bytes of points, but only 4 remain\n",
                 int32Bytes({1, 12})},
        FaultRow{"CutSecondList", int32Bytes({1, 9, 0, 4, 1, 2}),
                 "numRegions: 1\nRegion file {region}, region 1 of 1: secondPointCount 4 needs "
                 "32 bytes, but only 8 remain\n",
                 int32Bytes({1, 12})}),
    rowName<FaultRow>);

TEST_F(DescribeRegionsProcess, FilesThatCannotBeOpened) {
    // Region file missing: nothing is created.
    auto result = run();
    EXPECT_EQ(255, result.exitStatus);
    EXPECT_EQ("Cannot open file " + regionPath() + " for reading\n", result.out);
    EXPECT_FALSE(std::filesystem::exists(descriptorPath()));

    // A directory where the region file is expected.
    std::filesystem::create_directory(regionPath());
    result = run();
    EXPECT_EQ(255, result.exitStatus);
    EXPECT_EQ("Cannot open file " + regionPath() + " for reading\n", result.out);
    std::filesystem::remove(regionPath());

    // Descriptor directory missing.
    writeFile(regionPath(), int32Bytes({0}));
    result = runProcess(DESCRIBE_REGIONS_EXE, {dir.file("in"), dir.file("none"), "a"});
    EXPECT_EQ(255, result.exitStatus);
    EXPECT_EQ("Cannot open file " + dir.file("none/a.beam_desc") + " for writing\n", result.out);
}

TEST_F(DescribeRegionsProcess, DescriptorFileThatIsTheRegionFileIsRefused) {
    const std::string bytes = int32Bytes({1}) + regionRecord(3, {{0, 0}, {1, 0}, {1, 1}});
    writeFile(regionPath(), bytes);
    std::filesystem::create_symlink(regionPath(), descriptorPath());
    const auto result = run();
    EXPECT_EQ(255, result.exitStatus);
    EXPECT_EQ("Cannot open file " + descriptorPath() + " for writing: it is the region file " +
                  regionPath() + "\n",
              result.out);
    EXPECT_EQ(bytes, readFile(regionPath()));
}

TEST_F(DescribeRegionsProcess, FailedWriteIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    writeFile(regionPath(), int32Bytes({1}) + regionRecord(3, {{0, 0}, {1, 0}, {1, 1}}));
    std::filesystem::create_symlink("/dev/full", descriptorPath());
    const auto result = run();
    EXPECT_EQ(255, result.exitStatus);
    EXPECT_EQ("numRegions: 1\nWe should not have a region with 3<50 points\nCannot write file " +
                  descriptorPath() + "\n",
              result.out);
}

TEST_F(DescribeRegionsProcess, FailedWriteEndsTheRunBeforeTheNextRegion) {
    // 200 records of 60 points outgrow the writer's megabyte of buffer, so a write fails inside
    // the run. Were the next region read, it would print its warning, and the missing last region
    // would replace the write's line with the reader's.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const Contour square60 = rectangleTrace(0, 0, 16, 16);
    std::string regions = int32Bytes({202});
    for (int i = 0; i < 200; ++i) regions += regionRecord(i, square60);
    regions += regionRecord(200, {{0, 0}, {4, 0}, {0, 3}});
    writeFile(regionPath(), regions);
    std::filesystem::create_symlink("/dev/full", descriptorPath());
    const auto result = run();
    EXPECT_EQ(255, result.exitStatus);
    EXPECT_EQ("numRegions: 202\nCannot write file " + descriptorPath() + "\n", result.out);
}

TEST(DescribeRegionsArguments, FewerThanThreeGiveTheUsageLine) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"in", "out"}}) {
        const auto result = runProcess(DESCRIBE_REGIONS_EXE, args);
        EXPECT_EQ(255, result.exitStatus);
        EXPECT_EQ("Usage: describe-regions regionDirectory descriptorDirectory baseName\n",
                  result.out);
        EXPECT_EQ("", result.err);
    }
}

}  // namespace
}  // namespace salient
