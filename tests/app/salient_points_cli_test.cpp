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
#include "support/opencv_reference.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::readFile;
using testing::runProcess;
using testing::TempDir;
using testing::writeFile;

// Compared byte for byte with the console, line breaks included, so a change to the program's
// usage text has to be made here too.
const char* const kUsage =
    "Not enough arguments\n"
    "inputSequence_filename salientPoints_filename precision(float) writeIndicesOrPoints(1 or 2)\n";

// Replaces every "{dir}" with the test's folder.
std::string inDir(std::string text, const TempDir& dir) {
    // Each search starts again from the beginning, so the loop ends only because the folder's path
    // does not itself contain "{dir}". The 5 is the length of that placeholder: with the folder
    // /tmp/x, "{dir}/sub" becomes "/tmp/x/sub".
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
        text.replace(at, 5, dir.path().string());
    }
    return text;
}

// One command line that must be refused. Both args and console may use "{dir}", since the folder
// is known only once the test runs.
struct ErrorCase {
    // Also the test's name in gtest, so letters, digits and underscores only, and no two rows
    // alike.
    const char* name;
    std::vector<std::string> args;  // "{dir}/in.txt" exists and holds a valid contour
    std::string console;            // after the "argc" line
};

// Rows print as their names in test listings and failures.
void PrintTo(const ErrorCase& row, std::ostream* os) { *os << row.name; }

class SalientPointsArgumentErrors : public ::testing::TestWithParam<ErrorCase> {};

// Sets up a folder with known contents, runs the program once, then checks the console and that
// the folder holds just what was put there.
TEST_P(SalientPointsArgumentErrors, PrintTheMessageEndWith255AndCreateNothing) {
    TempDir dir;
    writeFile(dir.file("in.txt"), "3\n0 0 1 1 2 0 ");
    // Serves as the directory given as input, and has to exist for "sub/../in.txt" to resolve to
    // the input file.
    std::filesystem::create_directory(dir.path() / "sub");
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) args.push_back(inDir(arg, dir));

    const auto result = runProcess(SALIENT_POINTS_EXE, args);

    EXPECT_EQ(255, result.exitStatus);
    // argc counts the program's own name, hence the + 1: a row with no arguments expects "argc:
    // 1".
    EXPECT_EQ("argc: " + std::to_string(args.size() + 1) + "\n" + inDir(GetParam().console, dir),
              result.out);
    // Error messages belong on standard output, so even a refused run must leave standard error
    // empty.
    EXPECT_EQ("", result.err);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no specified order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    // An out.txt here would mean that the output was created before the arguments and the input
    // had been checked.
    EXPECT_EQ((std::vector<std::string>{"in.txt", "sub"}), left);
    // Matters most for the rows that name the input as the output, where opening it for writing
    // would already have emptied it.
    EXPECT_EQ("3\n0 0 1 1 2 0 ", readFile(dir.file("in.txt")));
}

const char* const kModeMessage = "4th argument should be 1(write indices) or 2(write points)\n";

// Some rows also pin the order of the checks: with the mode "one" and a missing input, the mode
// message must win, so the mode is checked before the input is read. "1e999" is a well-formed
// number too large for a double and must be refused like a negative one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SalientPointsArgumentErrors,
    ::testing::Values(
        ErrorCase{"NoArguments", {}, kUsage},
        ErrorCase{"ThreeArguments", {"{dir}/in.txt", "{dir}/out.txt", "2.5"}, kUsage},
        ErrorCase{"ModeZero", {"{dir}/in.txt", "{dir}/out.txt", "2.5", "0"}, kModeMessage},
        ErrorCase{"ModeThree", {"{dir}/in.txt", "{dir}/out.txt", "2.5", "3"}, kModeMessage},
        ErrorCase{"ModeWithoutDigitsBeforeMissingInput",
                  {"{dir}/missing.txt", "{dir}/out.txt", "2.5", "one"},
                  kModeMessage},
        ErrorCase{"NegativePrecision",
                  {"{dir}/in.txt", "{dir}/out.txt", "-1", "1"},
                  "3rd argument should be a precision of at least 0 and below 1e30 (got -1)\n"},
        ErrorCase{"OverflowingPrecision",
                  {"{dir}/in.txt", "{dir}/out.txt", "1e999", "1"},
                  "3rd argument should be a precision of at least 0 and below 1e30 (got 1e999)\n"},
        ErrorCase{"MissingInput",
                  {"{dir}/missing.txt", "{dir}/out.txt", "2.5", "1"},
                  "Cannot read file {dir}/missing.txt\n"},
        ErrorCase{"DirectoryAsInput",
                  {"{dir}/sub", "{dir}/out.txt", "2.5", "1"},
                  "Cannot read file {dir}/sub\n"},
        ErrorCase{"OutputInMissingDirectory",
                  {"{dir}/in.txt", "{dir}/nowhere/out.txt", "2.5", "1"},
                  "Cannot write file {dir}/nowhere/out.txt\n"},
        ErrorCase{"OutputIsTheInput",
                  {"{dir}/in.txt", "{dir}/in.txt", "2.5", "1"},
                  "Cannot write file {dir}/in.txt: it is the input file {dir}/in.txt\n"},
        ErrorCase{"OutputIsTheInputSpelledOtherwise",
                  {"{dir}/in.txt", "{dir}/sub/../in.txt", "2.5", "2"},
                  "Cannot write file {dir}/sub/../in.txt: it is the input file {dir}/in.txt\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// A hard link shares the input's inode under an unrelated name, so comparing path texts, or
// resolving symbolic links, would not reveal it; the program has to recognise the file itself.
TEST(SalientPointsLinkedOutput, HardAndSymbolicLinksToTheInputAreRefused) {
    TempDir dir;
    const std::string input = dir.file("in.txt");
    writeFile(input, "3\n0 0 1 1 2 0 ");
    // Asserted, because without the links the runs would simply create new files and the test
    // would fail for a misleading reason.
    ASSERT_EQ(0, ::link(input.c_str(), dir.file("hard.txt").c_str()));
    ASSERT_EQ(0, ::symlink(input.c_str(), dir.file("soft.txt").c_str()));
    for (const char* name : {"hard.txt", "soft.txt"}) {
        const auto result = runProcess(SALIENT_POINTS_EXE, {input, dir.file(name), "1", "1"});
        EXPECT_EQ(255, result.exitStatus) << name;
        EXPECT_NE(std::string::npos, result.out.find("it is the input file")) << result.out;
        EXPECT_EQ("3\n0 0 1 1 2 0 ", readFile(input));
    }
}

// One successful run. The precision is not part of the row: the test passes 0.5 each time.
struct RunCase {
    const char* name;
    std::string contour;
    std::vector<std::string> modeAndMore;  // the 4th argument and any after it
    std::string output;                    // the whole salient-point file
    std::string progress;                  // console lines between "argc" and "written"
};

// Rows print as their names in test listings and failures.
void PrintTo(const RunCase& row, std::ostream* os) { *os << row.name; }

class SalientPointsRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(SalientPointsRuns, WriteTheFileByteForByte) {
    TempDir dir;
    writeFile(dir.file("in.txt"), GetParam().contour);
    std::vector<std::string> args{dir.file("in.txt"), dir.file("out.txt"), "0.5"};
    // Appending the row's arguments lets a row pass more than four: {"1", "extra"} makes five, and
    // the console must then start with "argc: 6".
    args.insert(args.end(), GetParam().modeAndMore.begin(), GetParam().modeAndMore.end());

    const auto result = runProcess(SALIENT_POINTS_EXE, args);

    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ("argc: " + std::to_string(args.size() + 1) + "\n" + GetParam().progress +
                  dir.file("out.txt") + " written\n",
              result.out);
    EXPECT_EQ("", result.err);
    // The comparison covers the blank after the last number and the lack of a final line break.
    EXPECT_EQ(GetParam().output, readFile(dir.file("out.txt")));
}

// At precision 0.5 the points 0, 2 and 4 remain. Point 2, (2, 0), lies 4 / sqrt(20) = 0.89 from
// the line between the ends (0, 0) and (4, 2), so it is kept; points 1 and 3 then lie exactly on
// the two halves and are dropped.
const char* const kFivePoints = "5\n0 0 1 0 2 0 3 1 4 2";
const char* const kFivePointsProgress =
    "Compute salient points...\n  5 original contour points\n  3 salient points\n";

// The mode is taken from its leading number, so "1abc" and "  2" are accepted. A count of zero or
// below is no error: the output is empty, no progress is printed, and the "written" line still
// appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, SalientPointsRuns,
    ::testing::Values(
        RunCase{"IndexMode", kFivePoints, {"1"}, "3\n0 2 4 ", kFivePointsProgress},
        RunCase{"PointMode", kFivePoints, {"2"}, "3\n0 0 2 0 4 2 ", kFivePointsProgress},
        RunCase{"ModeDigitThenLetters", kFivePoints, {"1abc"}, "3\n0 2 4 ", kFivePointsProgress},
        RunCase{"ModeAfterBlanks", kFivePoints, {"  2"}, "3\n0 0 2 0 4 2 ", kFivePointsProgress},
        RunCase{
            "FifthArgumentIgnored", kFivePoints, {"1", "extra"}, "3\n0 2 4 ", kFivePointsProgress},
        RunCase{"SinglePoint",
                "1 7 8",
                {"2"},
                "1\n7 8 ",
                "Compute salient points...\n  1 original contour points\n  1 salient points\n"},
        RunCase{"ZeroCountWritesAnEmptyFile", "0", {"1"}, "", ""},
        RunCase{"NegativeCountWritesAnEmptyFile", "-3 garbage", {"2"}, "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Point mode writes the same format that contours are read in, so its output can serve as input
// again.
TEST(SalientPointsOutput, PointModeReadsBackAsTheSalientPoints) {
    TempDir dir;
    writeFile(dir.file("in.txt"), kFivePoints);
    ASSERT_EQ(0,
              runProcess(SALIENT_POINTS_EXE, {dir.file("in.txt"), dir.file("out.txt"), "0.5", "2"})
                  .exitStatus);
    const Result<ContourText> back = readContourText(readFile(dir.file("out.txt")), "out.txt");
    // Has to stop the test on failure, as value() is used next.
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ((Contour{{0, 0}, {2, 0}, {4, 2}}), back.value().contour);
}

TEST(SalientPointsMalformedInput, ReportsThePointAndLeavesTheOutputEmpty) {
    TempDir dir;
    // The blanks at the end are needed: 3 points require at least 12 bytes after the count, and "
    // 1 2 3 x" is only 8. Without them the size check would refuse the file before the bad y is
    // reached.
    writeFile(dir.file("in.txt"), "3 1 2 3 x          ");
    // Earlier content shows that the failed run emptied the file, not merely that it wrote
    // nothing.
    writeFile(dir.file("out.txt"), "old content");
    const auto result =
        runProcess(SALIENT_POINTS_EXE, {dir.file("in.txt"), dir.file("out.txt"), "2.5", "1"});
    EXPECT_EQ(255, result.exitStatus);
    // Points are numbered from 0, so the second pair, "3 x", is point 1.
    EXPECT_EQ("argc: 5\nBad contour file " + dir.file("in.txt") +
                  ": point 1: y is not an integer (found \"x\")\n",
              result.out);
    EXPECT_EQ("", readFile(dir.file("out.txt")));
}

TEST(SalientPointsFullDisk, AFailedWriteIsReportedInPlaceOfWritten) {
    TempDir dir;
    writeFile(dir.file("in.txt"), kFivePoints);
    // On Linux /dev/full can be opened for writing, but each write fails with "no space left", so
    // the failure comes after the open has succeeded.
    const auto result =
        runProcess(SALIENT_POINTS_EXE, {dir.file("in.txt"), "/dev/full", "0.5", "1"});
    EXPECT_EQ(255, result.exitStatus);
    // The progress lines stay in the expected text, since the computation finishes before the
    // write fails.
    EXPECT_EQ(std::string("argc: 5\n") + kFivePointsProgress + "Cannot write file /dev/full\n",
              result.out);

    // With nothing to write, nothing can fail.
    writeFile(dir.file("empty.txt"), "0");
    const auto empty =
        runProcess(SALIENT_POINTS_EXE, {dir.file("empty.txt"), "/dev/full", "0.5", "1"});
    EXPECT_EQ(0, empty.exitStatus);
    EXPECT_EQ("argc: 5\n/dev/full written\n", empty.out);
}

// Every written index names a contour point equal to the vertex that cv::approxPolyDP keeps at the
// float-narrowed precision, in the same order; point mode writes those vertices.
TEST(SalientPointsProperty, IndicesNameTheVerticesOpenCvKeeps) {
    // One folder serves all rounds, and each run overwrites the files of the one before.
    TempDir dir;
    int shapeNumber = 0;
    for (const double startFraction : {0.0, 0.43}) {
        for (const bool closeLoop : {false, true}) {
            for (const int repeatEvery : {0, 7}) {
                testing::TracedShape shape;
                shape.approxPoints = 3000;
                // The eight shapes get the seeds 100 to 107, so each combination of options is
                // tried on a different outline, the same in each test run.
                shape.seed = static_cast<std::uint32_t>(100 + shapeNumber++);
                shape.startFraction = startFraction;
                shape.closeLoop = closeLoop;
                shape.repeatEvery = repeatEvery;
                const Contour contour = testing::traceShape(shape);
                writeFile(dir.file("in.txt"), formatContourText(contour));
                // Kept as text, because the program must get exactly the characters that std::stof
                // parses below.
                for (const char* precision : {"0", "0.7", "2.5", "6"}) {
                    SCOPED_TRACE("seed " + std::to_string(shape.seed) + ", start " +
                                 std::to_string(startFraction) + ", closed " +
                                 std::to_string(closeLoop) + ", repeat " +
                                 std::to_string(repeatEvery) + ", precision " + precision);
                    // Narrowing to float first matters: 0.7 becomes about 0.69999999, and a point
                    // at a distance between the two values would be kept by one and dropped by the
                    // other. The last argument stays false for closed contours too, as closing
                    // only repeats the first point at the end.
                    const Contour expected = testing::referenceApproxPolyDP(
                        contour, static_cast<double>(std::stof(precision)), false);

                    // Asserted, as a failed run could leave the previous round's idx.txt to be
                    // compared.
                    ASSERT_EQ(0,
                              runProcess(SALIENT_POINTS_EXE,
                                         {dir.file("in.txt"), dir.file("idx.txt"), precision, "1"})
                                  .exitStatus);
                    std::istringstream indices(readFile(dir.file("idx.txt")));
                    std::size_t m = 0;
                    indices >> m;
                    // Must stop the test on a mismatch, since the loop reads expected[k] up to m.
                    ASSERT_EQ(expected.size(), m);
                    for (std::size_t k = 0; k < m; ++k) {
                        // If the file ends early, the extraction stores nothing and the -1
                        // remains, which the next check rejects.
                        long index = -1;
                        indices >> index;
                        ASSERT_GE(index, 0);
                        ASSERT_LT(index, static_cast<long>(contour.size()));
                        // Compares points rather than indices: where a point is written twice, two
                        // indices name the same vertex.
                        EXPECT_EQ(expected[k], contour[static_cast<std::size_t>(index)])
                            << "vertex " << k;
                    }

                    ASSERT_EQ(0,
                              runProcess(SALIENT_POINTS_EXE,
                                         {dir.file("in.txt"), dir.file("pts.txt"), precision, "2"})
                                  .exitStatus);
                    const Result<ContourText> points =
                        readContourText(readFile(dir.file("pts.txt")), "pts.txt");
                    ASSERT_TRUE(points.ok()) << points.message();
                    // Vector equality covers the number of vertices, their order and their
                    // coordinates at once.
                    EXPECT_EQ(expected, points.value().contour);
                }
            }
        }
    }
}

}  // namespace
}  // namespace salient
