// salient-points' options and standard streams, run as a process: --help and --version, options
// anywhere on the line, "-" for standard input and output, standard output under other names,
// --closed against cv::approxPolyDP, --kept-indices against the first-match indices, and --threads
// against one thread.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "contour/contour_text.hpp"
#include "contour/contour_text_writer.hpp"
#include "programs/salient_points_run.hpp"
#include "support/console_run.hpp"
#include "support/opencv_reference.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::ConsoleCase;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::readFile;
using testing::runProcess;
using testing::TempDir;
using testing::writeFile;

const std::string kUsageLine =
    "inputSequence_filename salientPoints_filename precision(float) writeIndicesOrPoints(1 or 2)\n";

// A contour that comes back to a point it has passed: (1,0) is point 1 and point 3.
const char* const kRevisit = "4  0 0  1 0  2 0  1 0";
const char* const kFivePoints = "5\n0 0 1 0 2 0 3 1 4 2";
// A hexagon whose closed approximation starts at its last point, (0,1).
const char* const kHexagon = "6  1 0  2 0  3 1  2 2  1 2  0 1";
const char* const kFivePointsProgress =
    "Compute salient points...\n  5 original contour points\n  3 salient points\n";

std::string argcLine(std::size_t args) { return "argc: " + std::to_string(args + 1) + "\n"; }

// --- --help and --version ---

// Either prints its text on standard output and nothing else, whatever else the line holds, and
// the run touches no file.
TEST(SalientPointsInformation, HelpAndVersionPrintTheirTextAlone) {
    const std::string version = "salient-points 0.1.0\n";
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"--help"}, salientPointsHelp()},
        {{"in.txt", "--help", "out.txt", "2.5", "1"}, salientPointsHelp()},
        {{"--bogus", "--help"}, salientPointsHelp()},
        {{"--version"}, version},
        {{"in.txt", "out.txt", "nan", "7", "--version"}, version},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " ... (" + std::to_string(c.args.size()) + " arguments)");
        TempDir dir;
        writeFile(dir.file("in.txt"), kFivePoints);
        ProcessOptions options;
        options.workingDirectory = dir.path().string();
        const ProcessResult result = runProcess(SALIENT_POINTS_EXE, c.args, options);
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_EQ(c.text, result.out);
        EXPECT_EQ("", result.err);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
    }
    EXPECT_NE(std::string::npos, std::string(salientPointsHelp()).find("--kept-indices"));
    EXPECT_NE(std::string::npos, std::string(salientPointsHelp()).find("--threads N"));
}

// --- Options on the command line ---

// The contour goes to {in}; {out} is the one file a run may write.
const testing::ProcessLayout kLayout = {
    .executable = SALIENT_POINTS_EXE,
    .inputFile = "in.txt",
    .placeholders = {{"{in}", "in.txt"}, {"{out}", "out.txt"}},
    .outputs = {"out.txt"},
    .outputsEmptyOnFailure = true,
};

// A run on `contour` that writes `output`, its console the argc line, `progress` and the
// "written" line.
ConsoleCase written(const char* name, const char* contour, std::vector<std::string> args,
                    const std::string& progress, std::string output) {
    std::string console = argcLine(args.size()) + progress + "{out} written\n";
    return {
        name, contour, std::move(args), 0, std::move(console), {{"out.txt", std::move(output)}}};
}

ConsoleCase refused(const char* name, std::vector<std::string> args, const std::string& lines) {
    std::string console = argcLine(args.size()) + lines;
    return {name, kFivePoints,        std::move(args),
            255,  std::move(console), {{"out.txt", std::nullopt}}};
}

class SalientPointsOptions : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(SalientPointsOptions, PrintTheirConsoleAndWriteTheirFile) {
    testing::expectPrintsItsConsoleAndTouchesNothingElse(kLayout, GetParam());
}

const char* const kRevisitProgress =
    "Compute salient points...\n  4 original contour points\n  2 salient points\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SalientPointsOptions,
    ::testing::Values(
        refused("UnknownOption", {"{in}", "{out}", "2.5", "1", "--Closed"},
                "Unknown option --Closed\n" + kUsageLine),
        refused("UnknownOptionFirst", {"--points=3", "{in}", "{out}", "2.5", "1"},
                "Unknown option --points=3\n" + kUsageLine),
        refused("TwoDashesAlone", {"--", "{in}", "{out}", "2.5", "1"},
                "Unknown option --\n" + kUsageLine),
        refused("FirstOfTwoUnknownOptions", {"--x", "--y"}, "Unknown option --x\n" + kUsageLine),
        // Options are no positional arguments: three of those are too few.
        refused("OptionsDoNotFillThePositions", {"{in}", "--closed", "{out}", "2.5"},
                "Not enough arguments\n" + kUsageLine),
        refused("KeptIndicesInPointMode", {"--kept-indices", "{in}", "{out}", "2.5", "2"},
                "--kept-indices needs index mode (4th argument 1)\n"),
        // The mode and the precision are checked before the options' combination.
        refused("KeptIndicesWithABadPrecision", {"--kept-indices", "{in}", "{out}", "abc", "2"},
                "3rd argument should be a precision of at least 0 and below 1e30 (got abc)\n"),
        // Each vertex takes the first index after the previous one whose point equals it...
        written("FirstMatchIndices", kRevisit, {"{in}", "{out}", "0", "1"}, kRevisitProgress,
                "2\n0 1 "),
        // ... where the approximation kept the contour's last point.
        written("KeptIndices", kRevisit, {"{in}", "{out}", "0", "1", "--kept-indices"},
                kRevisitProgress, "2\n0 3 "),
        written("KeptPointsAreTheSamePoints", kRevisit, {"{in}", "{out}", "0", "2"},
                kRevisitProgress, "2\n0 0 1 0 "),
        // As a closed curve the far end (2,0) is kept; options may stand anywhere, each counts in
        // argc, and the fifth positional argument is still ignored.
        written("OptionsAnywhere", kRevisit,
                {"--closed", "{in}", "{out}", "--kept-indices", "0", "1", "extra"},
                kRevisitProgress, "2\n0 2 "),
        written("ClosedPoints", kRevisit, {"{in}", "{out}", "0", "2", "--closed"}, kRevisitProgress,
                "2\n0 0 2 0 "),
        // --threads takes the next argument, or what follows "=", as the description runs do.
        written("ThreadsGiven", kFivePoints, {"{in}", "--threads", "3", "{out}", "0.5", "1"},
                kFivePointsProgress, "3\n0 2 4 "),
        written("ThreadsAfterAnEqualsSign", kFivePoints,
                {"{in}", "{out}", "0.5", "1", "--threads=1"}, kFivePointsProgress, "3\n0 2 4 "),
        written("MoreThreadsThanCores", kFivePoints,
                {"{in}", "{out}", "0.5", "1", "--threads=4096"}, kFivePointsProgress, "3\n0 2 4 "),
        refused("ThreadsWithoutAValue", {"{in}", "{out}", "2.5", "1", "--threads"},
                "--threads needs a whole number of at least 1 (got )\n"),
        refused("ZeroThreads", {"{in}", "{out}", "2.5", "1", "--threads=0"},
                "--threads needs a whole number of at least 1 (got 0)\n"),
        refused("SignedThreads", {"{in}", "{out}", "2.5", "1", "--threads", "+2"},
                "--threads needs a whole number of at least 1 (got +2)\n"),
        refused("ThreadsBeyondInt32", {"{in}", "{out}", "2.5", "1", "--threads", "2147483648"},
                "--threads needs a whole number of at least 1 (got 2147483648)\n"),
        refused("ThreadsTakeTheNextArgumentWhatever", {"--threads", "{in}", "{out}", "2.5", "1"},
                "--threads needs a whole number of at least 1 (got {in})\n"),
        // An unknown option is told first, and the thread count before the arguments.
        refused("UnknownOptionBeforeThreads",
                {"--threads=x", "--bogus", "{in}", "{out}", "2.5", "1"},
                "Unknown option --bogus\n" + kUsageLine),
        refused("ThreadsBeforeTooFewArguments", {"--threads=x", "{in}"},
                "--threads needs a whole number of at least 1 (got x)\n"),
        written("RepeatedOptions", kFivePoints,
                {"--closed", "{in}", "{out}", "0.5", "1", "--closed"}, kFivePointsProgress,
                "3\n0 2 4 "),
        // The first-match search wraps round: (1,0) lies at no index after 5, so it gets 0.
        written("ClosedFirstMatchIndicesWrapRound", kHexagon,
                {"{in}", "{out}", "0.5", "1", "--closed"},
                "Compute salient points...\n  6 original contour points\n  4 salient points\n",
                "4\n5 0 2 3 ")),
    [](const auto& row) { return std::string(row.param.name); });

// A file whose name begins with "--", and one named "-", are reached through "./".
TEST(SalientPointsOptions, FilesNamedLikeOptionsOrStreamsAreReachedThroughTheirFolder) {
    TempDir dir;
    writeFile(dir.file("--in.txt"), kFivePoints);
    ProcessOptions options;
    options.workingDirectory = dir.path().string();
    const ProcessResult result =
        runProcess(SALIENT_POINTS_EXE, {"./--in.txt", "./-", "0.5", "1"}, options);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ(std::string("argc: 5\n") + kFivePointsProgress + "./- written\n", result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ("3\n0 2 4 ", readFile(dir.file("-")));
    EXPECT_EQ(kFivePoints, readFile(dir.file("--in.txt")));
}

// --- Standard input and standard output ---

// A contour whose approximation at precision 0 keeps most of its 20,000 points: a point file of
// about 200 KB.
std::string zigzagContour() {
    Contour contour;
    for (int k = 0; k < 20000; ++k) contour.emplace_back(k, (k * k) % 1009);
    return formatContourText(contour);
}

// The run with named files: its console and its output file.
struct NamedRun {
    std::string console;
    std::string output;
};

NamedRun runOnFiles(const std::string& contour, const std::string& precision,
                    const std::string& mode) {
    TempDir dir;
    writeFile(dir.file("in.txt"), contour);
    const ProcessResult result =
        runProcess(SALIENT_POINTS_EXE, {dir.file("in.txt"), dir.file("out.txt"), precision, mode});
    EXPECT_EQ(0, result.exitStatus) << result.out;
    return {testing::replaceAll(result.out, {{dir.file("out.txt"), "{out}"}}),
            readFile(dir.file("out.txt"))};
}

// "-" as the input reads standard input; as the output it writes standard output, and the console
// goes to standard error so that the data stays whole. Both give the bytes of the named files.
TEST(SalientPointsStandardStreams, DashReadsStandardInputAndWritesStandardOutput) {
    for (const char* mode : {"1", "2"}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        const std::string contour = zigzagContour();
        const NamedRun named = runOnFiles(contour, "0", mode);
        TempDir dir;
        writeFile(dir.file("in.txt"), contour);
        ProcessOptions fromFile;
        fromFile.stdinPath = dir.file("in.txt");

        const ProcessResult in =
            runProcess(SALIENT_POINTS_EXE, {"-", dir.file("out.txt"), "0", mode}, fromFile);
        EXPECT_EQ(0, in.exitStatus);
        EXPECT_EQ(testing::replaceAll(named.console, {{"{out}", dir.file("out.txt")}}), in.out);
        EXPECT_EQ("", in.err);
        EXPECT_TRUE(named.output == readFile(dir.file("out.txt"))) << "the output differs";

        const ProcessResult out =
            runProcess(SALIENT_POINTS_EXE, {dir.file("in.txt"), "-", "0", mode});
        EXPECT_EQ(0, out.exitStatus);
        EXPECT_TRUE(named.output == out.out) << "standard output differs from the output file";
        EXPECT_EQ(testing::replaceAll(named.console, {{"{out}", "-"}}), out.err);

        const ProcessResult both = runProcess(SALIENT_POINTS_EXE, {"-", "-", "0", mode}, fromFile);
        EXPECT_EQ(0, both.exitStatus);
        EXPECT_TRUE(named.output == both.out) << "standard output differs from the output file";
        EXPECT_EQ(testing::replaceAll(named.console, {{"{out}", "-"}}), both.err);
        EXPECT_EQ(contour, readFile(dir.file("in.txt")));
    }
}

// Any name of the file open as standard output: the data fills it alone (the harness captures
// standard output in a file), and the console goes to standard error.
TEST(SalientPointsStandardStreams, OtherNamesOfStandardOutputSendTheConsoleToStandardError) {
    TempDir dir;
    writeFile(dir.file("in.txt"), kFivePoints);
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        const ProcessResult result =
            runProcess(SALIENT_POINTS_EXE, {dir.file("in.txt"), name, "0.5", "1"});
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_EQ("3\n0 2 4 ", result.out);
        EXPECT_EQ(std::string("argc: 5\n") + kFivePointsProgress + name + " written\n", result.err);
    }
}

// Errors of a run that writes standard output go to standard error too, and name the streams "-".
TEST(SalientPointsStandardStreams, ErrorsNameTheStreamsAsDash) {
    TempDir dir;
    writeFile(dir.file("in.txt"), kFivePoints);
    writeFile(dir.file("bad.txt"), "3 1 2 3 x          ");
    ProcessOptions fromBad;
    fromBad.stdinPath = dir.file("bad.txt");
    ProcessOptions fromIn;
    fromIn.stdinPath = dir.file("in.txt");
    const struct {
        const char* name;
        std::vector<std::string> args;
        ProcessOptions options;
        std::string out;
        std::string err;
    } cases[] = {
        {"bad contour on standard input",
         {"-", dir.file("out.txt"), "2.5", "1"},
         fromBad,
         "argc: 5\nBad contour file -: point 1: y is not an integer (found \"x\")\n",
         ""},
        {"bad contour to standard output",
         {dir.file("bad.txt"), "-", "2.5", "1"},
         {},
         "",
         "argc: 5\nBad contour file " + dir.file("bad.txt") +
             ": point 1: y is not an integer (found \"x\")\n"},
        {"bad precision to standard output",
         {dir.file("in.txt"), "-", "2.5px", "1"},
         {},
         "",
         "argc: 5\n3rd argument should be a precision of at least 0 and below 1e30 (got "
         "2.5px)\n"},
        {"unknown option to standard output",
         {"--x", dir.file("in.txt"), "-", "2.5", "1"},
         {},
         "",
         "argc: 6\nUnknown option --x\n" + kUsageLine},
        // Opening the output by name would empty the input before it is read.
        {"output is the file on standard input",
         {"-", dir.file("in.txt"), "2.5", "1"},
         fromIn,
         "argc: 5\nCannot write file " + dir.file("in.txt") + ": it is the input file -\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = runProcess(SALIENT_POINTS_EXE, c.args, c.options);
        EXPECT_EQ(255, result.exitStatus);
        EXPECT_EQ(0, result.signal);
        EXPECT_EQ(c.out, result.out);
        EXPECT_EQ(c.err, result.err);
        if (std::filesystem::exists(dir.file("out.txt"))) {
            EXPECT_EQ("", readFile(dir.file("out.txt")));
            std::filesystem::remove(dir.file("out.txt"));
        }
        EXPECT_EQ(kFivePoints, readFile(dir.file("in.txt")));
    }
}

// Standard output cannot be emptied: after a failed write it keeps what it took, and the run ends
// with 255. Here the captured file takes its first 64 KiB, or the pipe's reader is gone.
TEST(SalientPointsStandardStreams, AFailedWriteToStandardOutputKeepsWhatItTook) {
    const std::string contour = zigzagContour();
    const NamedRun named = runOnFiles(contour, "0", "2");
    constexpr std::size_t kLimit = 64 << 10;
    ASSERT_GT(named.output.size(), kLimit);
    TempDir dir;
    writeFile(dir.file("in.txt"), contour);

    ProcessOptions limited;
    limited.conditions = {.limits = {{RLIMIT_FSIZE, kLimit}}, .ignoredSignals = {SIGXFSZ}};
    const ProcessResult cut =
        runProcess(SALIENT_POINTS_EXE, {dir.file("in.txt"), "-", "0", "2"}, limited);
    EXPECT_EQ(255, cut.exitStatus);
    EXPECT_EQ(0, cut.signal);
    EXPECT_TRUE(named.output.substr(0, kLimit) == cut.out)
        << "standard output holds " << cut.out.size() << " bytes, not the first " << kLimit;
    EXPECT_EQ("Cannot write file -", testing::lastLine(cut.err));

    ProcessOptions readerGone;
    readerGone.conditions = {.consoleReaderGone = true};
    const ProcessResult gone =
        runProcess(SALIENT_POINTS_EXE, {dir.file("in.txt"), "-", "0", "2"}, readerGone);
    EXPECT_EQ(255, gone.exitStatus);
    EXPECT_EQ(0, gone.signal);
    EXPECT_EQ(testing::replaceAll(named.console, {{"{out} written\n", "Cannot write file -\n"}}),
              gone.err);
}

// --- --closed and --kept-indices on traced contours ---

// The values of a salient-point file in index mode.
std::vector<long> readIndices(const std::string& text) {
    std::istringstream in(text);
    std::size_t m = 0;
    in >> m;
    std::vector<long> indices(m, -1);
    for (long& index : indices) in >> index;
    return indices;
}

// Runs one mode on `contour` at `precision` with `options` and returns the file it writes.
std::string runWithOptions(const TempDir& dir, const Contour& contour, const char* precision,
                           const char* mode, const std::vector<std::string>& options) {
    writeFile(dir.file("in.txt"), formatContourText(contour));
    std::vector<std::string> args = options;
    args.insert(args.end(), {dir.file("in.txt"), dir.file("out.txt"), precision, mode});
    const ProcessResult result = runProcess(SALIENT_POINTS_EXE, args);
    EXPECT_EQ(0, result.exitStatus) << result.out;
    return readFile(dir.file("out.txt"));
}

Contour readPoints(const std::string& text) {
    const Result<ContourText> points = readContourText(text, "out.txt");
    EXPECT_TRUE(points.ok()) << points.message();
    return points.ok() ? points.value().contour : Contour{};
}

// Every index names a contour point equal to the vertex it stands for.
void expectIndicesName(const Contour& contour, const Contour& vertices,
                       const std::vector<long>& indices) {
    ASSERT_EQ(vertices.size(), indices.size());
    for (std::size_t k = 0; k < indices.size(); ++k) {
        ASSERT_GE(indices[k], 0) << "vertex " << k;
        ASSERT_LT(indices[k], static_cast<long>(contour.size())) << "vertex " << k;
        EXPECT_EQ(vertices[k], contour[static_cast<std::size_t>(indices[k])]) << "vertex " << k;
    }
}

// A rule 348 pixels long and 6 high on a page, traced as segmentation traces it: a closed
// contour whose last point is the first one's neighbour. As an open curve its two ends are a
// pixel apart and every point lies within 5 of the line through them, so precision 5 keeps those
// two neighbours alone, 346 pixels from the rule's far end. As a closed curve precision 5 keeps
// two opposite corners (every point lies within 5 of the diagonal), and 2.5 all four.
TEST(SalientPointsClosed, KeepsTheCornersOfATracedRule) {
    cv::Mat page = cv::Mat::zeros(40, 400, CV_8U);
    cv::rectangle(page, cv::Rect(20, 17, 348, 6), cv::Scalar(255), cv::FILLED);
    std::vector<std::vector<cv::Point>> traced;
    cv::findContours(page, traced, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    ASSERT_EQ(1u, traced.size());
    Contour rule;
    for (const cv::Point& p : traced[0]) rule.emplace_back(p.x, p.y);
    ASSERT_EQ(704u, rule.size());
    TempDir dir;

    const Contour open = readPoints(runWithOptions(dir, rule, "5", "2", {}));
    ASSERT_EQ(2u, open.size());
    EXPECT_EQ(1, std::abs(open[0].x - open[1].x) + std::abs(open[0].y - open[1].y));

    const auto sorted = [](Contour points) {
        std::sort(points.begin(), points.end(),
                  [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        return points;
    };
    const struct {
        const char* precision;
        Contour corners;
    } cases[] = {
        {"5", {{20, 17}, {367, 22}}},
        {"2.5", {{20, 17}, {20, 22}, {367, 17}, {367, 22}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("precision ") + c.precision);
        const Contour closed =
            readPoints(runWithOptions(dir, rule, c.precision, "2", {"--closed"}));
        EXPECT_EQ(testing::referenceApproxPolyDP(rule, std::stod(c.precision), true), closed);
        EXPECT_EQ(c.corners, sorted(closed));
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"--closed"}, {"--closed", "--kept-indices"}}) {
            SCOPED_TRACE(options.back());
            expectIndicesName(rule, closed,
                              readIndices(runWithOptions(dir, rule, c.precision, "1", options)));
        }
    }
}

// On traced contours, starting part-way round, repeating points or not: --closed keeps the
// vertices cv::approxPolyDP keeps for a closed curve, in order; both index kinds name those
// vertices; and where the two kinds differ, each first-match index comes no later than its kept
// one.
TEST(SalientPointsClosed, KeepsTheVerticesOpenCvKeepsForAClosedCurve) {
    TempDir dir;
    int shapeNumber = 0;
    for (const double startFraction : {0.0, 0.43}) {
        for (const int repeatEvery : {0, 7}) {
            testing::TracedShape shape;
            shape.approxPoints = 2000;
            shape.seed = static_cast<std::uint32_t>(300 + shapeNumber++);
            shape.startFraction = startFraction;
            shape.repeatEvery = repeatEvery;
            const Contour contour = testing::traceShape(shape);
            for (const char* precision : {"0", "0.7", "2.5", "6"}) {
                for (const bool closedCurve : {false, true}) {
                    SCOPED_TRACE("seed " + std::to_string(shape.seed) + ", start " +
                                 std::to_string(startFraction) + ", repeat " +
                                 std::to_string(repeatEvery) + ", precision " + precision +
                                 (closedCurve ? ", --closed" : ""));
                    std::vector<std::string> options;
                    if (closedCurve) options.push_back("--closed");
                    const Contour expected = testing::referenceApproxPolyDP(
                        contour, static_cast<double>(std::stof(precision)), closedCurve);
                    EXPECT_EQ(expected,
                              readPoints(runWithOptions(dir, contour, precision, "2", options)));

                    const std::vector<long> firstMatch =
                        readIndices(runWithOptions(dir, contour, precision, "1", options));
                    options.push_back("--kept-indices");
                    const std::vector<long> kept =
                        readIndices(runWithOptions(dir, contour, precision, "1", options));
                    expectIndicesName(contour, expected, firstMatch);
                    expectIndicesName(contour, expected, kept);
                    if (!closedCurve) {
                        ASSERT_EQ(firstMatch.size(), kept.size());
                        for (std::size_t k = 0; k < kept.size(); ++k) {
                            EXPECT_LE(firstMatch[k], kept[k]) << "vertex " << k;
                        }
                    }
                }
            }
        }
    }
}

// --- --threads ---

// A contour large enough for every phase to take threads, written and read in every mode, with a
// bad token late in the text and another early: every thread count, the default among them,
// gives the bytes and lines of one thread.
TEST(SalientPointsThreads, EveryThreadCountWritesAndSaysWhatOneThreadDoes) {
    testing::TracedShape shape;
    shape.seed = 95;
    shape.approxPoints = 400000;
    const std::string text = formatContourText(testing::traceShape(shape));
    std::string spoilt = text;
    spoilt[spoilt.size() - 9] = 'x';
    spoilt[spoilt.size() / 3] = 'x';
    const struct {
        const char* name;
        const std::string* contour;
        std::vector<std::string> args;
    } runs[] = {
        {"indices", &text, {"2.5", "1"}},
        {"kept indices, closed", &text, {"0", "1", "--closed", "--kept-indices"}},
        {"points", &text, {"2.5", "2"}},
        {"bad tokens", &spoilt, {"2.5", "1"}},
        {"rest of numbers", nullptr, {"2.5", "1"}},
    };
    const std::string withRest = text + "1 2 3\n";
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        TempDir dir;
        writeFile(dir.file("in.txt"), run.contour != nullptr ? *run.contour : withRest);
        const auto runWith = [&](const std::vector<std::string>& threads) {
            std::vector<std::string> args{"in.txt", "out.txt"};
            args.insert(args.end(), run.args.begin(), run.args.end());
            args.insert(args.end(), threads.begin(), threads.end());
            ProcessOptions options;
            options.workingDirectory = dir.path().string();
            ProcessResult result = runProcess(SALIENT_POINTS_EXE, args, options);
            const std::string output = readFile(dir.file("out.txt"));
            return std::make_tuple(result.exitStatus, result.out, result.err, output);
        };
        const auto one = runWith({"--threads", "1"});
        EXPECT_EQ(std::get<0>(one), run.contour == &spoilt ? 255 : 0) << std::get<1>(one);
        for (const char* threads : {"2", "3", "8", "15"}) {
            SCOPED_TRACE(std::string(threads) + " threads");
            EXPECT_TRUE(one == runWith({"--threads", threads}));
        }
        // The default, every core: the same but for the argc line, two words shorter.
        const auto all = runWith({});
        const auto afterArgc = [](const std::string& console) {
            return console.substr(console.find('\n'));
        };
        EXPECT_EQ(afterArgc(std::get<1>(one)), afterArgc(std::get<1>(all)));
        EXPECT_EQ(std::get<0>(one), std::get<0>(all));
        EXPECT_EQ(std::get<3>(one), std::get<3>(all));
    }
}

}  // namespace
}  // namespace salient
