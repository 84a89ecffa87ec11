// salient-points on inputs that are wrong in every way a script can get them wrong: each ends with
// one clear line and status 0 or 255, never a signal, and leaves every other file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "contour/contour_text_writer.hpp"
#include "support/process_case.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::TempDir;

// A contour of 1000 points cut after 500 pairs and a half.
std::string cutContour() {
    testing::TracedShape shape;
    // With 1000 points the blob's radius is about 175 pixels (1000 * 1.1 / 2 pi) round the centre
    // (1000, 1000), so even with the wobble each coordinate has at least three digits. The size
    // argument further down rests on that.
    shape.approxPoints = 1000;
    const Contour contour = testing::traceShape(shape);
    // The trace must hold more than 500 points, because contour[500] is read below as well;
    // approxPoints is only a rough target, and 1000 leaves ample room.
    Contour head(contour.begin(), contour.begin() + 500);
    std::string text = formatContourText(head);
    // Only the count changes, from 500 to 1000. A count of 1000 needs at least 4000 bytes after
    // it, 4 a point (two one-digit numbers, each with a separator). The 500 pairs kept take at
    // least 8 bytes each, so the count passes as possible and the reader gets as far as the
    // missing data.
    text.replace(0, text.find('\n'), "1000");
    // The text already ends in a separator, so x can follow directly. Its y is missing, which is
    // why the expected message counts 500 points and not 501.
    return text + std::to_string(contour[500].x) + " ";
}

using BadInput = testing::ProcessCase;

// The contour goes to {in}; {out} is the one file a run may write, and a failed run leaves it
// absent or empty.
const testing::ProcessLayout kLayout = {
    .executable = SALIENT_POINTS_EXE,
    .inputFile = "in.txt",
    .files = {{"other.txt", "unrelated"}},
    .placeholders = {{"{in}", "in.txt"}, {"{out}", "out.txt"}},
    .outputs = {"out.txt"},
    .outputsEmptyOnFailure = true,
};

// Holds no state of its own; it exists so that the rows below can be bound to the one test body.
class SalientPointsBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(SalientPointsBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    // The layout gives what the rows share (program, files, placeholders) and the row gives the
    // input, arguments, status and line, so a new case needs a new row and no new code.
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

// Longer than Linux accepts for one file name (255 bytes) or a whole path (4096), so opening it
// fails for reading and for writing.
const std::string kLongName(5000, 'a');

// MaximalCountInATinyFile expects 4 * 2147483647 = 8589934588 bytes, a product that does not fit
// in 32 bits. BinaryGarbage passes its length, 16, because the string would otherwise stop at the
// first NUL. The last two rows bracket the spread limit: x from -2147483648 to 2147483647 spans
// 4294967295 and is refused, while 2147483600 to 2147483647 spans 47 and is accepted, so large
// values alone are no error. Row names become test names, so they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, SalientPointsBadInput,
    ::testing::Values(
        BadInput{"EmptyFile",
                 "",
                 {"{in}", "{out}", "2.5", "1"},
                 255,
                 "Bad contour file {in}: the point count is missing (the file holds no number)"},
        BadInput{"BinaryGarbage",
                 std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                 {"{in}", "{out}", "2.5", "1"},
                 255,
                 "Bad contour file {in}: the point count is not an integer (found \"\\x89PNG\")"},
        BadInput{"MaximalCountInATinyFile",
                 "2147483647 1 2",
                 {"{in}", "{out}", "2.5", "1"},
                 255,
                 "Bad contour file {in}: the point count 2147483647 needs at least 8589934588 "
                 "more bytes, but only 4 follow it"},
        BadInput{"FortyDigitCount",
                 std::string(40, '7') + " 1 2",
                 {"{in}", "{out}", "2.5", "2"},
                 255,
                 "Bad contour file {in}: the point count 777777777777777777777777... is outside "
                 "the 32-bit integer range"},
        BadInput{"FortyDigitCoordinate",
                 "1 -" + std::string(40, '1') + " 2",
                 {"{in}", "{out}", "2.5", "1"},
                 255,
                 "Bad contour file {in}: point 0: x -11111111111111111111111... is outside the "
                 "32-bit integer range"},
        BadInput{"NegativeCount", "-5 1 2", {"{in}", "{out}", "2.5", "1"}, 0, "{out} written"},
        BadInput{"CutFile",
                 cutContour(),
                 {"{in}", "{out}", "2.5", "1"},
                 255,
                 // the cut falls inside the pairs, so the count is possible but the data ends
                 "Bad contour file {in}: the file ends after 500 of 1000 points"},
        BadInput{
            "DirectoryAsInput", "", {"{dir}", "{out}", "2.5", "1"}, 255, "Cannot read file {dir}"},
        BadInput{"DirectoryAsOutput",
                 "1 1 1",
                 {"{in}", "{dir}", "2.5", "1"},
                 255,
                 "Cannot write file {dir}"},
        BadInput{"InputPathOf5000Characters",
                 "",
                 {"{dir}/" + kLongName, "{out}", "2.5", "1"},
                 255,
                 "Cannot read file {dir}/" + kLongName},
        BadInput{"OutputPathOf5000Characters",
                 "1 1 1",
                 {"{in}", "{dir}/" + kLongName, "2.5", "1"},
                 255,
                 "Cannot write file {dir}/" + kLongName},
        BadInput{"UnreadableInput",
                 "1 1 1",
                 {"{in}", "{out}", "2.5", "1"},
                 255,
                 "Cannot read file {in}",
                 [](const TempDir& dir) { ::chmod(dir.file("in.txt").c_str(), 0); },
                 true},
        BadInput{"OutputOnAFullDisk",
                 "3\n0 0 5 5 10 0",
                 {"{in}", "/dev/full", "2.5", "1"},
                 255,
                 "Cannot write file /dev/full"},
        BadInput{"EmptyDeviceAsInput",
                 "",
                 {"/dev/null", "{out}", "2.5", "1"},
                 255,
                 "Bad contour file /dev/null: the point count is missing (the file holds no "
                 "number)"},
        BadInput{"CoordinatesNearTheInt32Limits",
                 "4\n2147483647 -2147483648 -2147483648 2147483647 2147483646 2147483646 "
                 "-2147483647 -2147483647",
                 {"{in}", "{out}", "2.5", "2"},
                 255,
                 "Bad contour file {in}: its points spread over more than 2147483647 along x or "
                 "y, beyond what the approximation computes exactly"},
        BadInput{"CoordinatesNearOneInt32Limit",
                 "3\n2147483647 2147483647 2147483600 2147483640 2147483647 2147483600",
                 {"{in}", "{out}", "0", "1"},
                 0,
                 "{out} written"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
