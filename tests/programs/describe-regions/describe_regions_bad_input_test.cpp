// describe-regions on region files and directories that are wrong in every way a script can get
// them wrong, and in a world that works against it (closed standard streams, a console whose
// reader has gone, a file-size limit, a memory limit): each run ends with one clear line and
// status 0 or 255, never a signal, and leaves every file but the descriptor file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/process_case.hpp"
#include "support/region_bytes.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::int32Bytes;
using testing::TempDir;

// Two regions of 60 points, the second cut after 25 of its points.
std::string cutRegionFile() {
    std::string bytes = int32Bytes({2});
    for (const int label : {1, 2}) {
        bytes += int32Bytes({label, 60});
        for (int i = 0; i < (label == 1 ? 60 : 25); ++i) bytes += int32Bytes({i, i % 7});
        if (label == 1) bytes += int32Bytes({0});
    }
    return bytes;
}

using BadInput = testing::ProcessCase;

// Each row's region file is {dir}/in/a.region; {dir}/out/a.beam_desc is the one file a run may
// create or empty, and it keeps what the run wrote.
const testing::ProcessLayout kLayout = {
    .executable = DESCRIBE_REGIONS_EXE,
    .inputFile = "in/a.region",
    .folders = {"in", "out"},
    .files = {{"in/other.region", int32Bytes({1, 4, 1, 0, 0, 0})},
              {"out/other.beam_desc", "unrelated"}},
    .outputs = {"out/a.beam_desc"},
};

class DescribeRegionsBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(DescribeRegionsBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

const std::string kLongName(5000, 'a');
const std::vector<std::string> kArgs = {"{dir}/in", "{dir}/out", "a"};
const std::string kRegion = "Region file {dir}/in/a.region";

INSTANTIATE_TEST_SUITE_P(
    Rows, DescribeRegionsBadInput,
    ::testing::Values(
        // An empty directory would put a file under the root directory, an empty base name make
        // hidden files: each is refused before anything is opened.
        BadInput{"EmptyRegionDirectory",
                 int32Bytes({0}),
                 {"", "{dir}/out", "a"},
                 255,
                 "Empty argument for regionDirectory: give . for the current directory"},
        BadInput{"EmptyDescriptorDirectory",
                 int32Bytes({0}),
                 {"{dir}/in", "", "a"},
                 255,
                 "Empty argument for descriptorDirectory: give . for the current directory"},
        BadInput{"BothDirectoriesEmpty",
                 int32Bytes({0}),
                 {"", "", "a"},
                 255,
                 "Empty argument for regionDirectory: give . for the current directory"},
        BadInput{"EmptyBaseName",
                 int32Bytes({0}),
                 {"{dir}/in", "{dir}/out", ""},
                 255,
                 "Empty argument for baseName: give the name of the region file without its "
                 ".region"},
        BadInput{"EmptyFile", "", kArgs, 255,
                 kRegion + ": its numRegions is missing (0 bytes remain where 4 are needed)"},
        BadInput{"BinaryGarbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), kArgs, 255,
                 kRegion + ", region 1 of 1196314761: pointCount 218103808 needs 1744830464 "
                           "bytes of points, but only 4 remain"},
        BadInput{"MaximalRegionCountInATinyFile", int32Bytes({2147483647}) + "ab", kArgs, 255,
                 kRegion + ", region 1 of 2147483647: the file ends before this region's record"},
        BadInput{"MaximalPointCountInATinyFile", int32Bytes({1, 5, 2147483647}), kArgs, 255,
                 kRegion + ", region 1 of 1: pointCount 2147483647 needs 17179869176 bytes of "
                           "points, but only 0 remain"},
        BadInput{"MaximalSecondCountInATinyFile", int32Bytes({1, 5, 1, 3, 4, 2147483647, 1, 2}),
                 kArgs, 255,
                 kRegion + ", region 1 of 1: secondPointCount 2147483647 needs 17179869176 "
                           "bytes, but only 8 remain"},
        BadInput{"NegativeRegionCount", int32Bytes({-5}) + "ignored", kArgs, 0, "numRegions: -5"},
        BadInput{"NegativePointCount", int32Bytes({1, 5, -7, 0}), kArgs, 0, "numRegions: 1"},
        BadInput{"CutFile", cutRegionFile(), kArgs, 255,
                 kRegion + ", region 2 of 2: pointCount 60 needs 480 bytes of points, but only "
                           "200 remain"},
        BadInput{"DirectoryAsRegionFile", "", kArgs, 255,
                 "Cannot open file {dir}/in/a.region for reading",
                 [](const TempDir& dir) {
                     std::filesystem::remove(dir.file("in/a.region"));
                     std::filesystem::create_directory(dir.file("in/a.region"));
                 }},
        BadInput{"DirectoryAsDescriptorFile", int32Bytes({0}), kArgs, 255,
                 "Cannot open file {dir}/out/a.beam_desc for writing",
                 [](const TempDir& dir) {
                     std::filesystem::create_directory(dir.file("out/a.beam_desc"));
                 }},
        BadInput{"RegionDirectoryOf5000Characters",
                 int32Bytes({0}),
                 {"{dir}/" + kLongName, "{dir}/out", "a"},
                 255,
                 "Cannot open file {dir}/" + kLongName + "/a.region for reading"},
        BadInput{"DescriptorDirectoryOf5000Characters",
                 int32Bytes({0}),
                 {"{dir}/in", "{dir}/" + kLongName, "a"},
                 255,
                 "Cannot open file {dir}/" + kLongName + "/a.beam_desc for writing"},
        BadInput{"BaseNameOf5000Characters",
                 int32Bytes({0}),
                 {"{dir}/in", "{dir}/out", kLongName},
                 255,
                 "Cannot open file {dir}/in/" + kLongName + ".region for reading"},
        BadInput{"UnreadableRegionFile", int32Bytes({0}), kArgs, 255,
                 "Cannot open file {dir}/in/a.region for reading",
                 [](const TempDir& dir) { ::chmod(dir.file("in/a.region").c_str(), 0); }, true},
        BadInput{"DescriptorOnAFullDisk", int32Bytes({1, 5, 3, 0, 0, 4, 0, 0, 3, 0}), kArgs, 255,
                 "Cannot write file {dir}/out/a.beam_desc",
                 [](const TempDir& dir) {
                     std::filesystem::create_symlink("/dev/full", dir.file("out/a.beam_desc"));
                 }},
        BadInput{"CoordinatesNearTheInt32Limits",
                 int32Bytes({1, 5, 4, 2147483647, -2147483648, -2147483648, 2147483647, 2147483646,
                             2147483646, -2147483647, -2147483647, 0}),
                 kArgs, 0, "We should not have a region with 4<50 points"}),
    [](const auto& row) { return std::string(row.param.name); });

// A --threads that is no whole number of at least 1, wherever it stands, stops the run before
// anything is opened: the region file is a good one, and no descriptor file appears.
class DescribeRegionsThreadsOption : public ::testing::TestWithParam<BadInput> {};

TEST_P(DescribeRegionsThreadsOption, IsRefusedBeforeAnythingIsOpened) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(
        kLayout, GetParam(), [](const TempDir& dir, const testing::ProcessResult& result) {
            EXPECT_FALSE(std::filesystem::exists(dir.file("out/a.beam_desc")));
            EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
        });
}

// A row that gives `option` (one argument or two) after the directories, refused with "got
// `given`".
BadInput threadsRow(const char* name, const std::vector<std::string>& option,
                    const std::string& given) {
    std::vector<std::string> args = kArgs;
    args.insert(args.end(), option.begin(), option.end());
    return {name, int32Bytes({1, 5, 3, 0, 0, 4, 0, 0, 3, 0}), args, 255,
            "--threads needs a whole number of at least 1 (got " + given + ")"};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DescribeRegionsThreadsOption,
    ::testing::Values(threadsRow("Zero", {"--threads", "0"}, "0"),
                      threadsRow("ZeroInTheEqualsForm", {"--threads=0"}, "0"),
                      threadsRow("Negative", {"--threads", "-1"}, "-1"),
                      threadsRow("Letters", {"--threads", "abc"}, "abc"),
                      threadsRow("Empty", {"--threads", ""}, ""),
                      threadsRow("EmptyInTheEqualsForm", {"--threads="}, ""),
                      threadsRow("Fraction", {"--threads", "1.5"}, "1.5"),
                      threadsRow("BeyondInt64", {"--threads", "99999999999999999999"},
                                 "99999999999999999999"),
                      threadsRow("BeyondInt32", {"--threads", "99999999999"}, "99999999999"),
                      threadsRow("OneBeyondInt32", {"--threads=2147483648"}, "2147483648"),
                      threadsRow("PlusSign", {"--threads", "+4"}, "+4"),
                      threadsRow("LeadingBlank", {"--threads", " 4"}, " 4"),
                      threadsRow("TrailingBlank", {"--threads=4 "}, "4 "),
                      threadsRow("MissingValue", {"--threads"}, ""),
                      // The value is the next argument, whatever it looks like.
                      threadsRow("OptionAsValue", {"--threads", "--threads=2"}, "--threads=2"),
                      // Refused before the argument count is looked at.
                      BadInput{"BeforeTooFewArguments",
                               "",
                               {"--threads", "x", "{dir}/in"},
                               255,
                               "--threads needs a whole number of at least 1 (got x)"},
                      BadInput{"FirstOfTwo",
                               "",
                               {"--threads=0", "{dir}/in", "{dir}/out", "a", "--threads", "2"},
                               255,
                               "--threads needs a whole number of at least 1 (got 0)"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- A hostile world ----------------------------------------------------------------------------

// `count` regions of 60 points, each a different shape, so that records differ in length.
std::string regionsOf60Points(std::int32_t count) {
    std::string bytes = int32Bytes({count});
    for (std::int32_t label = 0; label < count; ++label) {
        bytes += int32Bytes({label, 60});
        for (int i = 0; i < 60; ++i) bytes += int32Bytes({i, (i * (label + 3)) % 11});
        bytes += int32Bytes({0});
    }
    return bytes;
}

// The status and descriptor file of a run in a plain world on `regionBytes`.
struct PlainRun {
    int status = -1;
    std::string descriptor;
};
PlainRun plainRunOf(const std::string& regionBytes) {
    TempDir dir;
    testing::writeFile(dir.file("a.region"), regionBytes);
    const testing::ProcessResult result =
        testing::runProcess(DESCRIBE_REGIONS_EXE, {dir.path().string(), dir.path().string(), "a"});
    EXPECT_EQ(0, result.signal);
    return {result.exitStatus, testing::readFile(dir.file("a.beam_desc"))};
}

// Where each whole record of a twelve-value descriptor file ends, the 8-byte header's end first:
// per record label, pointCount, then for pointCount > 0 its 12 doubles per point, keyCount and the
// key indices.
std::vector<std::size_t> recordEnds(const std::string& descriptor) {
    const auto int32At = [&](std::size_t at) {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            bits |= std::uint32_t{static_cast<unsigned char>(descriptor[at + i])} << (8 * i);
        }
        return static_cast<std::int32_t>(bits);
    };
    std::vector<std::size_t> ends = {8};
    std::size_t at = 8;
    while (at + 8 <= descriptor.size()) {
        const std::int32_t pointCount = int32At(at + 4);
        at += 8;
        if (pointCount > 0) {
            at += std::size_t{96} * static_cast<std::size_t>(pointCount);
            if (at + 4 > descriptor.size()) break;
            at += 4 + 4 * static_cast<std::size_t>(int32At(at));
        }
        if (at > descriptor.size()) break;
        ends.push_back(at);
    }
    return ends;
}

// Compares two files' bytes by size and first difference, rather than printing them.
void expectSameBytes(const std::string& expected, const std::string& actual) {
    EXPECT_EQ(expected.size(), actual.size());
    const auto [e, a] =
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    EXPECT_TRUE(e == expected.end() && a == actual.end())
        << "the files differ from byte " << (e - expected.begin());
}

// A console that cannot be written, or no standard input and output at all, changes neither the
// descriptor file nor the status: each row's run is compared with the same run in a plain world.
TEST(DescribeRegionsHostile, DataFileAndStatusDoNotDependOnTheConsole) {
    const std::vector<std::pair<const char*, std::string>> inputs = {
        {"ThreeHundredRegions", regionsOf60Points(300)},
        {"CutFile", cutRegionFile()},
    };
    const std::vector<std::pair<const char*, testing::ProcessConditions>> worlds = {
        {"StandardInputAndOutputClosed", {.closedDescriptors = {0, 1}}},
        {"ConsoleReaderGone", {.consoleReaderGone = true}},
    };
    for (const auto& [inputName, bytes] : inputs) {
        const PlainRun plain = plainRunOf(bytes);
        ASSERT_FALSE(plain.descriptor.empty());
        for (const auto& [worldName, conditions] : worlds) {
            const std::string name = std::string(inputName) + " " + worldName;
            SCOPED_TRACE(name);
            const BadInput row =
                testing::under({name.c_str(), bytes, kArgs, plain.status, "", nullptr}, conditions);
            testing::expectEndsWithItsLineAndTouchesNothingElse(
                kLayout, row, [&](const TempDir& dir, const testing::ProcessResult&) {
                    expectSameBytes(plain.descriptor,
                                    testing::readFile(dir.file("out/a.beam_desc")));
                });
        }
    }
}

// A file-size limit of 64 KiB (SIGXFSZ ignored, so the write fails with EFBIG): the descriptor
// file keeps exactly the whole records that fit, a plain run's file cut at the last record end at
// or below the limit. The records of 300 regions outgrow the writer's megabyte, so the write fails
// inside the loop; those of 20 fail in the final write of the close.
TEST(DescribeRegionsHostile, FileSizeLimitKeepsTheWholeRecords) {
    constexpr std::size_t kLimit = 64 << 10;
    for (const std::int32_t count : {300, 20}) {
        SCOPED_TRACE(count);
        const std::string bytes = regionsOf60Points(count);
        const PlainRun plain = plainRunOf(bytes);
        ASSERT_EQ(0, plain.status);
        ASSERT_GT(plain.descriptor.size(), kLimit);
        std::size_t kept = 0;
        for (const std::size_t end : recordEnds(plain.descriptor)) {
            if (end <= kLimit) kept = end;
        }
        ASSERT_GT(kept, std::size_t{8}) << "some records fit below the limit";
        ASSERT_LT(kept, kLimit) << "the limit cuts a record";
        const BadInput row = testing::under(
            {"SixtyFourKiB", bytes, kArgs, 255, "Cannot write file {dir}/out/a.beam_desc", nullptr},
            {.limits = {{RLIMIT_FSIZE, kLimit}}, .ignoredSignals = {SIGXFSZ}});
        testing::expectEndsWithItsLineAndTouchesNothingElse(
            kLayout, row, [&](const TempDir& dir, const testing::ProcessResult&) {
                expectSameBytes(plain.descriptor.substr(0, kept),
                                testing::readFile(dir.file("out/a.beam_desc")));
            });
    }
}

// Threads asked for beyond what the address space holds: a region of about 20,000 points under
// 250 MB of address space at 1,024 threads, and under 40 MB at 120 and 1,024, gives the bytes of
// one thread, where the workers once took the address space and the run blamed the region.
TEST(DescribeRegionsHostile, ManyThreadsUnderMemoryLimitGiveTheBytesOfOne) {
    const Contour blob = testing::walkBlob({.radius = 3000.0, .samples = 30000});
    ASSERT_GT(blob.size(), 15000u);
    const std::string bytes = int32Bytes({1}) + testing::regionRecord(1, blob);
    const PlainRun plain = plainRunOf(bytes);
    ASSERT_EQ(0, plain.status);
    const std::vector<std::pair<unsigned long long, const char*>> worlds = {
        {250000ULL << 10, "1024"}, {40000ULL << 10, "120"}, {40000ULL << 10, "1024"}};
    for (const auto& [limit, threads] : worlds) {
        SCOPED_TRACE(std::to_string(limit >> 10) + " KiB, " + threads + " threads");
        std::vector<std::string> args = kArgs;
        args.insert(args.end(), {"--threads", threads});
        const BadInput row = testing::under({"ManyThreads", bytes, args, 0, "numRegions: 1"},
                                            {.limits = {{RLIMIT_AS, limit}}});
        testing::expectEndsWithItsLineAndTouchesNothingElse(
            kLayout, row, [&](const TempDir& dir, const testing::ProcessResult&) {
                expectSameBytes(plain.descriptor, testing::readFile(dir.file("out/a.beam_desc")));
            });
    }
}

// 256 MiB of address space, far more than the run needs, far less than the 16 GiB a region of the
// largest pointCount takes. The region file announces that count and holds its points (a sparse
// file of zero bytes), so it passes every size check; it lies in a folder of its own, which the
// row does not read back. The first region's record stays; the file is then as a plain run leaves
// it when the region file ends after that record. At every thread count, and after a first region
// large enough for the pool to start its threads.
TEST(DescribeRegionsHostile, LargestRegionFailsUnderMemoryLimit) {
    const std::vector<std::pair<const char*, std::string>> firstRegions = {
        {"SixtyPoints", regionsOf60Points(1).substr(4)},
        {"FourThousandPoints",
         testing::regionRecord(1, testing::walkBlob({.radius = 700.0, .samples = 8000}))},
    };
    for (const auto& [firstName, firstRegion] : firstRegions) {
        const TempDir large;
        const std::string start = int32Bytes({2}) + firstRegion + int32Bytes({8, 2147483647});
        const std::string regionPath = large.file("a.region");
        testing::writeFile(regionPath, start);
        std::filesystem::resize_file(regionPath, start.size() + std::uintmax_t{8} * 2147483647 + 4);

        const PlainRun plain = plainRunOf(int32Bytes({2}) + firstRegion);
        ASSERT_EQ(255, plain.status);
        for (const std::vector<std::string>& threads :
             std::vector<std::vector<std::string>>{{}, {"--threads", "1"}, {"--threads=4"}}) {
            std::vector<std::string> args = {large.path().string(), "{dir}/out", "a"};
            args.insert(args.end(), threads.begin(), threads.end());
            SCOPED_TRACE(firstName + (" " + ::testing::PrintToString(threads)));
            const BadInput row = testing::under(
                {"LargestPointCount", "", args, 255,
                 "Not enough memory for the 2147483647 points of region 2 of " + regionPath,
                 nullptr},
                {.limits = {{RLIMIT_AS, 256ULL << 20}}});
            testing::expectEndsWithItsLineAndTouchesNothingElse(
                kLayout, row, [&](const TempDir& dir, const testing::ProcessResult&) {
                    expectSameBytes(plain.descriptor,
                                    testing::readFile(dir.file("out/a.beam_desc")));
                });
        }
    }
}

}  // namespace
}  // namespace salient
