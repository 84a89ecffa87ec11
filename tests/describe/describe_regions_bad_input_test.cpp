// describe-regions on region files and directories that are wrong in every way a script can get
// them wrong: each run ends with one clear line and status 0 or 255, never a signal, and leaves
// every file but the descriptor file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/process_case.hpp"
#include "support/region_bytes.hpp"

namespace salient {
namespace {

using testing::int32Bytes;
using testing::TempDir;

// Two regions of 60 points, the second cut after 25 of its points.
std::string cutRegionFile() {
    // The file starts with its region count. A record is a label, a point count, the points, a
    // second point count and the second points, with every number an int32.
    std::string bytes = int32Bytes({2});
    for (const int label : {1, 2}) {
        bytes += int32Bytes({label, 60});
        // A point is two int32 values, 8 bytes, so the second region's 25 points leave 200 bytes
        // where its 60 need 480: the two numbers that the CutFile row expects.
        for (int i = 0; i < (label == 1 ? 60 : 25); ++i) bytes += int32Bytes({i, i % 7});
        // The first record is complete only with its second point count, here 0; without it the
        // reader would take the next region's label as that count and lose its place.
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

// Linux allows 255 bytes for one name and 4096 for a path, so a name of 5000 characters makes an
// open fail wherever it stands in the path.
const std::string kLongName(5000, 'a');
// The run joins these into {dir}/in/a.region and {dir}/out/a.beam_desc, so a row that wants
// another path replaces an argument, not the layout.
const std::vector<std::string> kArgs = {"{dir}/in", "{dir}/out", "a"};
const std::string kRegion = "Region file {dir}/in/a.region";

// A row gives its name, region file, arguments, exit status and expected line, then optional
// set-up. Byte needs go beyond 32 bits: 2147483647 points of 8 bytes are 17179869176.
// BinaryGarbage passes its length, 16, because the literal holds zero bytes that would otherwise
// end the string; count, label and pointCount take 12 of them, which leaves the 4 in its message.
// Counts below zero are no error: they stand for no regions or no points, and the run ends with 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, DescribeRegionsBadInput,
    ::testing::Values(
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
                     // On Linux the C library can open a directory for reading and fails only at
                     // the first read, so this row tells a refusal to open from the missing
                     // numRegions of an empty file.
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
                     // /dev/full can be opened for writing, but every write to it fails with no
                     // space left, so the run gets past opening and has to notice the failure when
                     // its buffered bytes go out.
                     std::filesystem::create_symlink("/dev/full", dir.file("out/a.beam_desc"));
                 }},
        BadInput{"CoordinatesNearTheInt32Limits",
                 int32Bytes({1, 5, 4, 2147483647, -2147483648, -2147483648, 2147483647, 2147483646,
                             2147483646, -2147483647, -2147483647, 0}),
                 kArgs, 0, "We should not have a region with 4<50 points"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
