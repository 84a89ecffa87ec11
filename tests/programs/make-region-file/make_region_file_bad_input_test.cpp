// make-region-file on contours and outputs that are wrong in every way a script can get them
// wrong: each run ends with one clear line and status 0 or 255, never a signal, and leaves every
// file but its output as it was; a failed run leaves the output empty.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "contour/contour_text_writer.hpp"
#include "support/process_case.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::TempDir;

// A traced blob of about `points` points as contour text.
std::string blobText(int points) {
    return formatContourText(testing::traceShape({.approxPoints = points, .seed = 9}));
}

// 200,000 points are 1.6 MB of region file: more than the writer buffers before it writes.
void writeLargeContour(const TempDir& dir) {
    testing::writeFile(dir.file("large.txt"), formatContourText(Contour(200000, Point(7, 8))));
}

const std::string& kMaximalCountFile = testing::maximalCountContourFile();
void makeMaximalCountFile(const TempDir&) { testing::makeMaximalCountContourFile(); }

using BadInput = testing::ProcessCase;
using testing::under;

// The row's contour is {in}; {b} is a valid contour every row may name; {out} is the one file a
// run may create or empty. A row that names another output proves that file untouched.
const testing::ProcessLayout kLayout = {
    .executable = MAKE_REGION_FILE_EXE,
    .inputFile = "a.txt",
    .files = {{"b.txt", "3\n0 0 4 0 4 4\n"}, {"other.region", "unrelated"}},
    .placeholders = {{"{in}", "a.txt"}, {"{b}", "b.txt"}, {"{out}", "out.region"}},
    .outputs = {"out.region"},
    .outputsEmptyOnFailure = true,
};

class MakeRegionFileBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(MakeRegionFileBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

const std::string kUsage = "Usage: make-region-file output.region contour.txt...";

INSTANTIATE_TEST_SUITE_P(
    Rows, MakeRegionFileBadInput,
    ::testing::Values(
        BadInput{"NoArguments", "", {}, 255, kUsage},
        BadInput{"NoContour", "", {"{out}"}, 255, kUsage},
        BadInput{"EmptyContourFile",
                 "",
                 {"{out}", "{b}", "{in}"},
                 255,
                 "Bad contour file {in}: the point count is missing (the file holds no number)"},
        BadInput{"CutContourAfterAValidOne",
                 "4\n100 200 300 400 500",
                 {"{out}", "{b}", "{in}"},
                 255,
                 "Bad contour file {in}: the file ends after 2 of 4 points"},
        BadInput{"BadContourAfterMoreThanTheWriterBuffers",
                 "2\n10 20 x 40",
                 {"{out}", "{dir}/large.txt", "{in}"},
                 255,
                 "Bad contour file {in}: point 1: x is not an integer (found \"x\")",
                 writeLargeContour},
        // The missing contour is found before the output is opened: an existing output keeps
        // its bytes.
        BadInput{"MissingContourLeavesTheOutputAlone",
                 "1 1 1",
                 {"{dir}/other.region", "{in}", "{dir}/missing.txt"},
                 255,
                 "Cannot read file {dir}/missing.txt"},
        BadInput{"DirectoryAsContour",
                 "1 1 1",
                 {"{out}", "{in}", "{dir}"},
                 255,
                 "Cannot read file {dir}"},
        BadInput{"UnreadableContour",
                 "1 1 1",
                 {"{out}", "{b}", "{in}"},
                 255,
                 "Cannot read file {in}",
                 [](const TempDir& dir) { ::chmod(dir.file("a.txt").c_str(), 0); },
                 true},
        BadInput{"OutputIsTheLastContour",
                 "1 1 1",
                 {"{in}", "{b}", "{in}"},
                 255,
                 "Cannot write file {in}: it is the input file {in}"},
        BadInput{"OutputIsALinkToAContour",
                 "1 1 1",
                 {"{dir}/link.txt", "{in}", "{b}"},
                 255,
                 "Cannot write file {dir}/link.txt: it is the input file {b}",
                 [](const TempDir& dir) {
                     std::filesystem::create_hard_link(dir.file("b.txt"), dir.file("link.txt"));
                 }},
        BadInput{"DirectoryAsOutput", "1 1 1", {"{dir}", "{in}"}, 255, "Cannot write file {dir}"},
        BadInput{"OutputInAMissingFolder",
                 "1 1 1",
                 {"{dir}/none/out.region", "{in}"},
                 255,
                 "Cannot write file {dir}/none/out.region"},
        BadInput{"OutputOnAFullDisk",
                 "1 1 1",
                 {"/dev/full", "{in}"},
                 255,
                 "Cannot write file /dev/full"},
        BadInput{"NegativeCountIsAnEmptyRegion", "-5 1 2", {"{out}", "{in}", "{b}"}, 0, ""},
        under(BadInput{"UnderMemoryLimitWithAMaximalCount",
                       "",
                       {"{out}", "{b}", kMaximalCountFile},
                       255,
                       "Not enough memory for the 2147483647 points of " + kMaximalCountFile,
                       makeMaximalCountFile},
              {.limits = {{RLIMIT_AS, 1ULL << 30}}}),
        // The file takes its first 64 KiB and refuses the rest: the run says so and leaves the
        // output empty rather than a valid-looking start of it.
        under(BadInput{"PastAFileSizeLimit",
                       "",
                       {"{out}", "{b}", "{dir}/large.txt"},
                       255,
                       "Cannot write file {out}",
                       writeLargeContour},
              {.limits = {{RLIMIT_FSIZE, 64 << 10}}, .ignoredSignals = {SIGXFSZ}}),
        under(BadInput{"StandardStreamsClosed", blobText(300), {"{out}", "{in}"}, 0, ""},
              {.closedDescriptors = {0, 1, 2}})),
    [](const auto& row) { return std::string(row.param.name); });

// The bytes of a successful run are the region file's layout, written out by hand: one record
// per contour in argument order, labelled from 1, each with an empty second list.
TEST(MakeRegionFile, WritesOneRegionPerContourInArgumentOrder) {
    TempDir dir;
    const Contour blob = testing::traceShape({.approxPoints = 400, .seed = 3});
    testing::writeFile(dir.file("blob.txt"), formatContourText(blob));
    testing::writeFile(dir.file("none.txt"), "0\n");
    testing::writeFile(dir.file("three.txt"), "3 -1 2 2147483647 -2147483648 0 0");
    const std::string out = dir.file("out.region");
    const testing::ProcessResult result = testing::runProcess(
        MAKE_REGION_FILE_EXE,
        {out, dir.file("three.txt"), dir.file("none.txt"), dir.file("blob.txt")});
    ASSERT_EQ(0, result.exitStatus) << result.out;
    EXPECT_EQ("", result.out);
    EXPECT_EQ(testing::int32Bytes({3}) +
                  testing::regionRecord(1, {{-1, 2}, {2147483647, -2147483647 - 1}, {0, 0}}) +
                  testing::emptyRegionRecord(2, 0) + testing::regionRecord(3, blob),
              testing::readFile(out));
}

}  // namespace
}  // namespace salient
