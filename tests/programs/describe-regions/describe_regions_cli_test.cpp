// describe-regions run as a process: the descriptor file byte for byte against values worked out
// here and against the literal loop at every thread count, the console lines, every error with its
// message and exit status, and the progress line on a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "contour/salient_points.hpp"
#include "describe/reference_descriptor.hpp"
#include "programs/describe_regions_run.hpp"
#include "support/console_run.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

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

// The thread counts the cut-file rows run at: the default, one, and more than the blocks of
// some regions.
const std::vector<std::vector<std::string>> kThreadOptions = {
    {}, {"--threads", "1"}, {"--threads", "3"}, {"--threads=8"}};

class DescribeRegionsCutFile : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(DescribeRegionsCutFile, StopsWithOneLineAndKeepsTheRecordsWritten) {
    for (const std::vector<std::string>& threads : kThreadOptions) {
        ConsoleCase row = GetParam();
        row.args.insert(row.args.end(), threads.begin(), threads.end());
        SCOPED_TRACE(::testing::PrintToString(row.args));
        testing::expectPrintsItsConsoleAndTouchesNothingElse(kLayout, row);
    }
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

// ---- Threads ------------------------------------------------------------------------------------

// The console, status and descriptor file of the run in-process on `regionBytes` with the literal
// loop on one thread: what a process run must give at every thread count. The folder's path in
// the console is given back as {dir}, as a process row names its own.
struct LiteralRun {
    int status = 0;
    std::string console;
    std::string descriptor;
};
LiteralRun literalRunOf(const std::string& regionBytes) {
    const TempDir dir;
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::create_directories(dir.file("out"));
    testing::writeFile(dir.file("in/a.region"), regionBytes);
    const std::string in = dir.file("in");
    const std::string out = dir.file("out");
    const char* args[] = {"describe-regions", in.c_str(), out.c_str(), "a", "--threads", "1"};
    std::istringstream input("x");
    std::ostringstream console;
    LiteralRun run;
    run.status = runDescribeRegions(args, input, console, DescriptorKernel::kLiteral);
    run.console = testing::replaceAll(console.str(), {{dir.path().string(), "{dir}"}});
    run.descriptor = testing::readFile(dir.file(kDescriptor));
    return run;
}

// Regions the pool splits into blocks (about 4,400 and 1,900 points, the second near the int32
// limit) among ones of a few points, none, and one; then, when `cutLast`, a last region that
// announces more points than the file holds.
std::string threadsRegionFile(bool cutLast) {
    const Contour large = testing::walkBlob({.radius = 700.0, .samples = 8000, .seed = 3});
    const Contour nearTheLimit =
        testing::walkBlob({.radius = 300.0, .samples = 4000, .centre = 2147483000.0, .seed = 4});
    std::string bytes = int32Bytes({cutLast ? 7 : 6}) + regionRecord(1, large) +
                        regionRecord(2, {{0, 0}, {4, 0}, {0, 3}}) + int32Bytes({3, 0, 0}) +
                        regionRecord(4, {{5, 5}}) + regionRecord(5, nearTheLimit) +
                        regionRecord(6, rectangleTrace(0, 0, 16, 16));
    if (cutLast) bytes += int32Bytes({7, 5000, 1, 2, 3});
    return bytes;
}

// Every thread count, with --threads before, between and after the directories, and --threads=N:
// the console, status and descriptor file of the literal loop, byte for byte.
TEST(DescribeRegionsThreads, EveryCountWritesTheLiteralLoopsBytes) {
    const std::vector<std::vector<std::string>> argLists = {
        kArgs,
        {"{dir}/in", "{dir}/out", "a", "--threads", "1"},
        {"{dir}/in", "{dir}/out", "a", "--threads", "2"},
        {"{dir}/in", "{dir}/out", "a", "--threads", "3"},
        {"{dir}/in", "{dir}/out", "a", "--threads", "8"},
        {"{dir}/in", "{dir}/out", "a", "--threads=4"},
        {"--threads", "5", "{dir}/in", "{dir}/out", "a"},
        {"{dir}/in", "--threads=6", "{dir}/out", "a"},
        {"{dir}/in", "{dir}/out", "--threads", "7", "a", "ignored"},
        // More than any machine's cores: the pool takes as many as it may.
        {"{dir}/in", "{dir}/out", "a", "--threads", "2147483647"},
    };
    for (const bool cutLast : {false, true}) {
        const std::string regionBytes = threadsRegionFile(cutLast);
        const LiteralRun literal = literalRunOf(regionBytes);
        ASSERT_EQ(literal.status, cutLast ? -1 : 0) << literal.console;
        ASSERT_GT(literal.descriptor.size(), std::size_t{96 * 6000});
        for (const std::vector<std::string>& args : argLists) {
            SCOPED_TRACE(::testing::PrintToString(args) + (cutLast ? " cut" : ""));
            testing::expectPrintsItsConsoleAndTouchesNothingElse(
                kLayout, {"Threads",
                          regionBytes,
                          args,
                          cutLast ? 255 : 0,
                          literal.console,
                          {{kDescriptor, literal.descriptor}}});
        }
    }
}

// Whether `text` is "R of N regions, P points", optionally followed by ", X points/s" and then
// ", about T left", each of R, P and X digits alone.
bool isProgressText(const std::string& text, int numRegions) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(", ", from);
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos) break;
        from = comma + 2;
    }
    const auto numberThen = [](const std::string& part, const std::string& rest) {
        const std::size_t digits = part.find_first_not_of("0123456789");
        return digits != 0 && digits != std::string::npos && part.substr(digits) == rest;
    };
    return parts.size() >= 2 && parts.size() <= 4 &&
           numberThen(parts[0], " of " + std::to_string(numRegions) + " regions") &&
           numberThen(parts[1], " points") &&
           (parts.size() < 3 || numberThen(parts[2], " points/s")) &&
           (parts.size() < 4 || (parts[3].starts_with("about ") && parts[3].ends_with(" left")));
}

// With standard error on a terminal the run draws its progress line there, redrawn in place and
// taken off at the end, whether it succeeds or stops at a cut region; standard output and the
// descriptor file are those of a run without a terminal, whose standard error stays empty.
TEST(DescribeRegionsTerminal, ProgressLineOnTheTerminalLeavesTheConsoleAsItIs) {
    for (const bool cutLast : {false, true}) {
        SCOPED_TRACE(cutLast ? "cut" : "whole");
        const TempDir dir;
        testing::writeFile(dir.file("a.region"), threadsRegionFile(cutLast));
        const std::vector<std::string> args = {dir.path().string(), dir.path().string(), "a",
                                               "--threads", "2"};
        const testing::ProcessResult plain = testing::runProcess(DESCRIBE_REGIONS_EXE, args);
        const std::string plainDescriptor = testing::readFile(dir.file("a.beam_desc"));
        EXPECT_EQ(plain.err, "");

        const testing::ProcessResult shown =
            testing::runProcessWithTerminalError(DESCRIBE_REGIONS_EXE, args);
        EXPECT_EQ(shown.signal, 0);
        EXPECT_EQ(shown.exitStatus, plain.exitStatus);
        EXPECT_EQ(shown.out, plain.out);
        EXPECT_TRUE(testing::readFile(dir.file("a.beam_desc")) == plainDescriptor);

        const testing::ProgressOutput progress = testing::splitProgressOutput(shown.err);
        EXPECT_EQ(progress.fault, "") << shown.err;
        EXPECT_EQ(progress.console, "") << shown.err;
        ASSERT_FALSE(progress.drawn.empty()) << shown.err;
        EXPECT_EQ(progress.drawn.front(),
                  "0 of " + std::string(cutLast ? "7" : "6") + " regions, 0 points");
        for (const std::string& text : progress.drawn) {
            EXPECT_TRUE(isProgressText(text, cutLast ? 7 : 6)) << text;
        }
        EXPECT_TRUE(shown.err.ends_with("\r\033[K")) << shown.err;
    }
}

}  // namespace
}  // namespace salient
