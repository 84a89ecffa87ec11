// salient-points run as a process: console text, exit status and the files it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "contour/contour_text.hpp"
#include "contour/contour_text_writer.hpp"
#include "support/console_run.hpp"
#include "support/opencv_reference.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::ConsoleCase;
using testing::readFile;
using testing::runProcess;
using testing::TempDir;
using testing::writeFile;

// Runs the built program as a child process on small contours and checks its console text, exit
// status and the files it leaves behind. Rows for the two parameterized suites come from the
// refused and written builders, and the suite bodies pass them with kLayout to a shared
// expectation helper. Paths in arguments and expected text are placeholders such as {in}, because
// the temporary folder is known only when a case runs. The last test drops the fixed rows and
// compares the program with OpenCV on larger generated contours, in both index and point mode.
const char* const kUsage =
    "Not enough arguments\n"
    "inputSequence_filename salientPoints_filename precision(float) writeIndicesOrPoints(1 or 2)\n";
const char* const kThreePoints = "3\n0 0 1 1 2 0 ";

// The contour goes to {in} beside an empty folder "sub"; {out} is the one file a run may write,
// and a failed run leaves it absent or empty.
const testing::ProcessLayout kLayout = {
    .executable = SALIENT_POINTS_EXE,
    .inputFile = "in.txt",
    .folders = {"sub"},
    .placeholders = {{"{in}", "in.txt"}, {"{out}", "out.txt"}},
    .outputs = {"out.txt"},
    .outputsEmptyOnFailure = true,
};

// The console opens with the argument count, the program's name included.
std::string argcLine(const std::vector<std::string>& args) {
    // Counts the program name too: four arguments give "argc: 5", and an ignored fifth one gives
    // "argc: 6".
    return "argc: " + std::to_string(args.size() + 1) + "\n";
}

// A run on the three-point contour refused with `message` after the "argc" line.
ConsoleCase refused(const char* name, std::vector<std::string> args, const std::string& message) {
    // Must be built before the return moves args away; a moved-from vector could give the wrong
    // count.
    std::string console = argcLine(args) + message;
    return {name, kThreePoints, std::move(args), 255, std::move(console)};
}

// An empty fixture of its own ties these rows to the test body below, so the successful runs,
// which do create a file, never meet its folder check.
class SalientPointsArgumentErrors : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(SalientPointsArgumentErrors, PrintTheMessageEndWith255AndCreateNothing) {
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout, GetParam(), [](const TempDir& dir, const testing::ProcessResult&) {
            // Directory iteration has no guaranteed order, so the names are collected and sorted
            // before they are compared. The iterator does not descend, so only top-level entries
            // count.
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                left.push_back(entry.path().filename().string());
            }
            std::sort(left.begin(), left.end());
            // Stricter than kLayout, which accepts an empty out.txt after a failure: here even an
            // empty one fails, so these errors must be found before the output is created.
            EXPECT_EQ((std::vector<std::string>{"in.txt", "sub"}), left);
            // Matters most where the output names the input: opening that file for writing would
            // already have emptied it.
            EXPECT_EQ(kThreePoints, readFile(dir.file("in.txt")));
        });
}

const char* const kModeMessage = "4th argument should be 1(write indices) or 2(write points)\n";

// Some rows pin the order of checks: with mode "one" and a missing input, only the mode message
// may appear. The precision messages quote the argument as typed, 1e999 and not infinity.
// {dir}/sub/../in.txt resolves only because kLayout creates "sub", and it shows that a different
// spelling of the input path is still caught. Row names become test names, so they must be unique
// and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SalientPointsArgumentErrors,
    ::testing::Values(
        refused("NoArguments", {}, kUsage),
        refused("ThreeArguments", {"{in}", "{out}", "2.5"}, kUsage),
        refused("ModeZero", {"{in}", "{out}", "2.5", "0"}, kModeMessage),
        refused("ModeThree", {"{in}", "{out}", "2.5", "3"}, kModeMessage),
        refused("ModeWithoutDigitsBeforeMissingInput", {"{dir}/missing.txt", "{out}", "2.5", "one"},
                kModeMessage),
        refused("NegativePrecision", {"{in}", "{out}", "-1", "1"},
                "3rd argument should be a precision of at least 0 and below 1e30 (got -1)\n"),
        refused("OverflowingPrecision", {"{in}", "{out}", "1e999", "1"},
                "3rd argument should be a precision of at least 0 and below 1e30 (got 1e999)\n"),
        refused("MissingInput", {"{dir}/missing.txt", "{out}", "2.5", "1"},
                "Cannot read file {dir}/missing.txt\n"),
        refused("DirectoryAsInput", {"{dir}/sub", "{out}", "2.5", "1"},
                "Cannot read file {dir}/sub\n"),
        refused("OutputInMissingDirectory", {"{in}", "{dir}/nowhere/out.txt", "2.5", "1"},
                "Cannot write file {dir}/nowhere/out.txt\n"),
        refused("OutputIsTheInput", {"{in}", "{in}", "2.5", "1"},
                "Cannot write file {in}: it is the input file {in}\n"),
        refused("OutputIsTheInputSpelledOtherwise", {"{in}", "{dir}/sub/../in.txt", "2.5", "2"},
                "Cannot write file {dir}/sub/../in.txt: it is the input file {in}\n")),
    [](const auto& row) { return std::string(row.param.name); });

// A link has a path of its own, so comparing path text could not reveal that the output is the
// input.
TEST(SalientPointsLinkedOutput, HardAndSymbolicLinksToTheInputAreRefused) {
    struct Link {
        const char* name;
        // Both link and symlink have this signature, existing file first and new name second, and
        // return 0 on success.
        int (*make)(const char* target, const char* path);
    };
    for (const Link& linked : {Link{"hard.txt", &::link}, Link{"soft.txt", &::symlink}}) {
        SCOPED_TRACE(linked.name);
        const std::string output = std::string("{dir}/") + linked.name;
        testing::expectPrintsItsConsoleAndTouchesNothingElse(
            kLayout, {linked.name,
                      kThreePoints,
                      {"{in}", output, "1", "1"},
                      255,
                      "argc: 5\nCannot write file " + output + ": it is the input file {in}\n",
                      {{"in.txt", kThreePoints}},
                      [linked](const TempDir& dir) {
                          // A failed assertion here leaves only this lambda, not the whole test.
                          ASSERT_EQ(0, linked.make(dir.file("in.txt").c_str(),
                                                   dir.file(linked.name).c_str()));
                      }});
    }
}

// A run at precision 0.5 on `contour`: its console shows `progress` between the "argc" line and
// the "written" one, and {out} holds `output`.
ConsoleCase written(const char* name, std::string contour,
                    const std::vector<std::string>& modeAndMore, std::string output,
                    const std::string& progress) {
    // modeAndMore follows these three, so a row can add arguments after the mode: {"1", "extra"}
    // makes five in all.
    std::vector<std::string> args{"{in}", "{out}", "0.5"};
    args.insert(args.end(), modeAndMore.begin(), modeAndMore.end());
    // Built while args is still whole, since the return moves it. An empty progress puts the
    // "written" line straight after the argc line, as the zero and negative counts expect.
    std::string console = argcLine(args) + progress + "{out} written\n";
    return {name, std::move(contour), std::move(args),
            0,    std::move(console), {{"out.txt", std::move(output)}}};
}

class SalientPointsRuns : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(SalientPointsRuns, WriteTheFileByteForByte) {
    testing::expectPrintsItsConsoleAndTouchesNothingElse(kLayout, GetParam());
}

// The chord from (0,0) to (4,2) passes about 0.89 from (2,0), more than 0.5, so index 2 is kept.
// Points 1 and 3 then lie exactly on the two halves and drop out, leaving indices 0 2 4.
const char* const kFivePoints = "5\n0 0 1 0 2 0 3 1 4 2";
const char* const kFivePointsProgress =
    "Compute salient points...\n  5 original contour points\n  3 salient points\n";

// Output is the count, a newline, then values each followed by a blank, the last one included. The
// mode is read from its leading number, so "1abc" acts as 1 and "  2" as 2. A count of zero or
// less succeeds with an empty file, and the text after -3 raises no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, SalientPointsRuns,
    ::testing::Values(
        written("IndexMode", kFivePoints, {"1"}, "3\n0 2 4 ", kFivePointsProgress),
        written("PointMode", kFivePoints, {"2"}, "3\n0 0 2 0 4 2 ", kFivePointsProgress),
        written("ModeDigitThenLetters", kFivePoints, {"1abc"}, "3\n0 2 4 ", kFivePointsProgress),
        written("ModeAfterBlanks", kFivePoints, {"  2"}, "3\n0 0 2 0 4 2 ", kFivePointsProgress),
        written("FifthArgumentIgnored", kFivePoints, {"1", "extra"}, "3\n0 2 4 ",
                kFivePointsProgress),
        written("SinglePoint", "1 7 8", {"2"}, "1\n7 8 ",
                "Compute salient points...\n  1 original contour points\n  1 salient points\n"),
        written("ZeroCountWritesAnEmptyFile", "0", {"1"}, "", ""),
        written("NegativeCountWritesAnEmptyFile", "-3 garbage", {"2"}, "", "")),
    [](const auto& row) { return std::string(row.param.name); });

// Point mode writes a count and then coordinate pairs, the layout of a contour file, so its output
// can serve as input again.
TEST(SalientPointsOutput, PointModeReadsBackAsTheSalientPoints) {
    TempDir dir;
    writeFile(dir.file("in.txt"), kFivePoints);
    ASSERT_EQ(0,
              runProcess(SALIENT_POINTS_EXE, {dir.file("in.txt"), dir.file("out.txt"), "0.5", "2"})
                  .exitStatus);
    const Result<ContourText> back = readContourText(readFile(dir.file("out.txt")), "out.txt");
    // Stops here on a parse error, because the value is read next.
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ((Contour{{0, 0}, {2, 0}, {4, 2}}), back.value().contour);
}

// The count is 3, point 0 is (1,2), and point 1 has x = 3 but "x" for y, so points are numbered
// from zero. The old content placed in out.txt beforehand shows that the failed run empties an
// existing file and does not merely leave a new one blank.
TEST(SalientPointsMalformedInput, ReportsThePointAndLeavesTheOutputEmpty) {
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout, {"BadPoint",
                  "3 1 2 3 x          ",
                  {"{in}", "{out}", "2.5", "1"},
                  255,
                  "argc: 5\nBad contour file {in}: point 1: y is not an integer (found \"x\")\n",
                  {{"out.txt", ""}},
                  [](const TempDir& dir) { writeFile(dir.file("out.txt"), "old content"); }});
}

// On Linux /dev/full opens normally but refuses written bytes as if the disk were full. The
// progress lines therefore still appear, and the failure replaces only the last line.
TEST(SalientPointsFullDisk, AFailedWriteIsReportedInPlaceOfWritten) {
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout,
        {"FivePoints",
         kFivePoints,
         {"{in}", "/dev/full", "0.5", "1"},
         255,
         std::string("argc: 5\n") + kFivePointsProgress + "Cannot write file /dev/full\n"});

    // With nothing to write, nothing can fail.
    testing::expectPrintsItsConsoleAndTouchesNothingElse(
        kLayout,
        {"NoPoints", "0", {"{in}", "/dev/full", "0.5", "1"}, 0, "argc: 5\n/dev/full written\n"});
}

// Every written index names a contour point equal to the vertex that cv::approxPolyDP keeps at the
// float-narrowed precision, in the same order; point mode writes those vertices.
TEST(SalientPointsProperty, IndicesNameTheVerticesOpenCvKeeps) {
    TempDir dir;
    int shapeNumber = 0;
    for (const double startFraction : {0.0, 0.43}) {
        for (const bool closeLoop : {false, true}) {
            for (const int repeatEvery : {0, 7}) {
                testing::TracedShape shape;
                shape.approxPoints = 3000;
                // Eight combinations give seeds 100 to 107, a different one for each shape.
                shape.seed = static_cast<std::uint32_t>(100 + shapeNumber++);
                shape.startFraction = startFraction;
                shape.closeLoop = closeLoop;
                shape.repeatEvery = repeatEvery;
                const Contour contour = testing::traceShape(shape);
                writeFile(dir.file("in.txt"), formatContourText(contour));
                // Kept as text so that the program and the reference start from the same
                // characters.
                for (const char* precision : {"0", "0.7", "2.5", "6"}) {
                    SCOPED_TRACE("seed " + std::to_string(shape.seed) + ", start " +
                                 std::to_string(startFraction) + ", closed " +
                                 std::to_string(closeLoop) + ", repeat " +
                                 std::to_string(repeatEvery) + ", precision " + precision);
                    // Going through float matters: "0.7" becomes about 0.69999999, and a point
                    // near the threshold could be judged differently with the double 0.7. The
                    // final false asks for an open curve, even for shapes made with closeLoop.
                    const Contour expected = testing::referenceApproxPolyDP(
                        contour, static_cast<double>(std::stof(precision)), false);

                    ASSERT_EQ(0,
                              runProcess(SALIENT_POINTS_EXE,
                                         {dir.file("in.txt"), dir.file("idx.txt"), precision, "1"})
                                  .exitStatus);
                    std::istringstream indices(readFile(dir.file("idx.txt")));
                    // An empty file leaves this at 0, which the size check then reports.
                    std::size_t m = 0;
                    indices >> m;
                    // Also keeps expected[k] in range in the loop below.
                    ASSERT_EQ(expected.size(), m);
                    for (std::size_t k = 0; k < m; ++k) {
                        // If the file ends early the read leaves -1, which the next check rejects.
                        long index = -1;
                        indices >> index;
                        // Both bounds are asserted, not just expected, because the index
                        // subscripts the contour next.
                        ASSERT_GE(index, 0);
                        ASSERT_LT(index, static_cast<long>(contour.size()));
                        // Compares points and not index numbers: a contour can hold the same point
                        // at several indices, and any of them names the vertex correctly.
                        EXPECT_EQ(expected[k], contour[static_cast<std::size_t>(index)])
                            << "vertex " << k;
                    }

                    // Same input and precision in mode 2, written to a separate file and compared
                    // as a whole with the same reference.
                    ASSERT_EQ(0,
                              runProcess(SALIENT_POINTS_EXE,
                                         {dir.file("in.txt"), dir.file("pts.txt"), precision, "2"})
                                  .exitStatus);
                    const Result<ContourText> points =
                        readContourText(readFile(dir.file("pts.txt")), "pts.txt");
                    ASSERT_TRUE(points.ok()) << points.message();
                    EXPECT_EQ(expected, points.value().contour);
                }
            }
        }
    }
}

}  // namespace
}  // namespace salient
