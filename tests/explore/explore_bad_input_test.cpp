// salient-explore on the bad inputs its error table does not already hold: each run ends with one
// clear line (on standard error with status 1, or the last line of its answer with status 0),
// never a signal, and leaves every file as it was but the picture it is asked to write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/process_case.hpp"

namespace salient {
namespace {

using testing::TempDir;

// A row's contour is {in}; {svg} is the one file a run may write. A failing run (status 1) prints
// its line on standard error after "salient-explore: ", a wrong option followed by the pointer to
// --help; a successful one (status 0) ends standard output with its line.
using BadInput = testing::ProcessCase;

const testing::ProcessLayout kLayout = {
    .executable = SALIENT_EXPLORE_EXE,
    .inputFile = "in.txt",
    .files = {{"other.txt", "unrelated"}},
    .placeholders = {{"{in}", "in.txt"}, {"{svg}", "out.svg"}},
    .outputs = {"out.svg"},
    .failurePrefix = "salient-explore: ",
    .failureHint = "Try 'salient-explore --help' for more information.\n",
};

class SalientExploreBadInput : public ::testing::TestWithParam<BadInput> {};

// The body holds no logic of its own: the row decides the arguments, the setup and the expected
// ending, and the shared helper judges them against kLayout. A new case therefore needs only a new
// row.
TEST_P(SalientExploreBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

// Linux limits a file name to 255 bytes and a path to 4096, so opening a path that ends in this
// name fails whatever the folder holds. The rows that use it expect the ordinary message for a
// file that cannot be read or written, with the whole name in it.
const std::string kLongName(5000, 'a');
// The points are (0,0), (5,1), (9,0) and (12,7). The open length is 5.099 + 4.123 + 7.616 =
// 16.838, and the closing side of 13.892 makes it 30.730, the two lengths the rows quote. (5,1)
// lies 1 away from the line between (0,0) and (9,0), so at precision 2.5 it is dropped and 3 of 4
// points stay. Changing a coordinate changes the expected lines of many rows.
const std::string kValid = "4\n0 0 5 1 9 0 12 7 ";
// Five points a few pixels from a corner of the 32-bit plane, and the same mirrored through the
// origin with the most negative coordinate as well.
const std::string kNearMax =
    "5\n2147483640 2147483640 2147483647 2147483647 2147483647 2147483600 2147483600 2147483647 "
    "2147483610 2147483620";
// Relative to the first point these are (0,0), (1,1), (1,48), (48,1) and (38,28), with a length of
// 1.414 + 47 + 66.468 + 28.792 = 143.675. The fourth point lies 799 / sqrt(1769) = 18.997 from the
// line through the third and the fifth, which is the precision where the row asking for 3 points
// sees the count fall from 4 to 3. Results this small from coordinates this large show that
// differences are taken without overflow or lost digits.
const std::string kNearMin =
    "5\n-2147483648 -2147483648 -2147483647 -2147483647 -2147483647 -2147483600 -2147483600 "
    "-2147483647 -2147483610 -2147483620";

INSTANTIATE_TEST_SUITE_P(
    Rows, SalientExploreBadInput,
    ::testing::Values(
        BadInput{"BinaryGarbage",
                 std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                 {"{in}"},
                 1,
                 "Bad contour file {in}: the point count is not an integer (found \"\\x89PNG\")"},
        BadInput{"MaximalCountInATinyFile",
                 "2147483647 1 2",
                 {"{in}", "--points", "3"},
                 1,
                 "Bad contour file {in}: the point count 2147483647 needs at least 8589934588 "
                 "more bytes, but only 4 follow it"},
        BadInput{"FortyDigitCount",
                 std::string(40, '7') + " 1 2",
                 {"{in}", "--csv"},
                 1,
                 "Bad contour file {in}: the point count 777777777777777777777777... is outside "
                 "the 32-bit integer range"},
        BadInput{"FortyDigitCoordinate",
                 "1 -" + std::string(40, '1') + " 2",
                 {"{in}", "--svg", "{svg}"},
                 1,
                 "Bad contour file {in}: point 0: x -11111111111111111111111... is outside the "
                 "32-bit integer range"},
        BadInput{
            "NegativeCount", "-5 1 2", {"{in}"}, 1, "{in}: the contour has no points (count -5)"},
        BadInput{"FortyDigitPointCount",
                 kValid,
                 {"{in}", "--points", std::string(40, '9')},
                 1,
                 "--points: '" + std::string(40, '9') +
                     "' is not a number of points (a whole number of at least 0)"},
        BadInput{"FortyDigitFraction",
                 kValid,
                 {"{in}", "--relative", std::string(40, '9')},
                 1,
                 "--relative " + std::string(40, '9') +
                     " times the length 16.838 is not a precision below 1e30"},
        BadInput{"MaximalPointCountAsked",
                 kValid,
                 {"{in}", "--points", "2147483647"},
                 0,
                 "precision 0 gives 4 salient points, already at most 2147483647 (the contour "
                 "has 4 points)"},
        BadInput{"EmptyDeviceAsInput",
                 "",
                 {"/dev/null"},
                 1,
                 "Bad contour file /dev/null: the point count is missing (the file holds no "
                 "number)"},
        BadInput{"InputPathOf5000Characters",
                 "",
                 {"{dir}/" + kLongName},
                 1,
                 "Cannot read file {dir}/" + kLongName},
        BadInput{"UnreadableInput",
                 kValid,
                 {"{in}"},
                 1,
                 "Cannot read file {in}",
                 [](const TempDir& dir) { ::chmod(dir.file("in.txt").c_str(), 0); },
                 true},
        BadInput{"PictureOnAFullDisk",
                 kValid,
                 {"{in}", "--svg", "/dev/full"},
                 1,
                 "Cannot write file /dev/full"},
        BadInput{"PictureIsADirectory",
                 kValid,
                 {"{in}", "--svg", "{dir}"},
                 1,
                 "Cannot write file {dir}"},
        BadInput{"PicturePathOf5000Characters",
                 kValid,
                 {"{in}", "--svg", "{dir}/" + kLongName},
                 1,
                 "Cannot write file {dir}/" + kLongName},
        // Writing the picture would replace the contour it shows.
        BadInput{"PictureIsTheContourFile",
                 kValid,
                 {"{in}", "--svg", "{in}"},
                 1,
                 "Cannot write file {in}: it is the contour file {in}"},
        BadInput{"PictureIsTheContourFileThroughALink",
                 kValid,
                 {"{in}", "--svg", "{svg}"},
                 1,
                 "Cannot write file {svg}: it is the contour file {in}",
                 [](const TempDir& dir) {
                     std::filesystem::create_symlink(dir.file("in.txt"), dir.file("out.svg"));
                 }},
        BadInput{"SpreadBeyondTheInt32Range",
                 "4\n2147483647 -2147483648 -2147483648 2147483647 2147483646 2147483646 "
                 "-2147483647 -2147483647",
                 {"{in}"},
                 1,
                 "{in}: the contour's points spread over more than 2147483647 along x or y, "
                 "beyond what the approximation computes exactly"},
        BadInput{"SweepNearTheInt32Maximum",
                 kNearMax,
                 {"{in}", "--csv"},
                 0,
                 "64,2,37.165,15.015,0.4000"},
        BadInput{"PointsNearTheInt32Minimum",
                 kNearMin,
                 {"{in}", "--points", "3"},
                 0,
                 "precision 18.996906 gives 3 salient points (at most 3 asked; the float just "
                 "below it gives 4, found by bisection in 32 approximations)"},
        BadInput{"RelativeNearTheInt32Minimum",
                 kNearMin,
                 {"{in}", "--relative", "0.1"},
                 0,
                 "precision 14.367461 (0.1 of the length 143.675) gives 4 salient points"},
        BadInput{"PictureNearTheInt32Maximum",
                 kNearMax,
                 {"{in}", "--svg", "{svg}"},
                 0,
                 "{svg} written: 5 salient points of 5 at precision 2.5"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
