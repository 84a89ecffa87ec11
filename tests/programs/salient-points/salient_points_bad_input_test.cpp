// salient-points on inputs that are wrong in every way a script can get them wrong: each ends with
// one clear line and status 0 or 255, never a signal, and leaves every other file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "contour/contour_text_writer.hpp"
#include "support/process_case.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::TempDir;

// A contour of 1000 points cut after 500 pairs and a half.
std::string cutContour() {
    testing::TracedShape shape;
    shape.approxPoints = 1000;
    const Contour contour = testing::traceShape(shape);
    Contour head(contour.begin(), contour.begin() + 500);
    std::string text = formatContourText(head);
    text.replace(0, text.find('\n'), "1000");
    return text + std::to_string(contour[500].x) + " ";
}

// A quarter of a circle of radius 2e8 in `points` points: at precision 0 the approximation keeps
// nearly every one, so either output form runs far past 64 KiB.
std::string wideArc(int points) {
    Contour arc;
    for (int k = 0; k < points; ++k) {
        const double angle = 1.5707963267948966 * k / points;
        arc.emplace_back(static_cast<int>(std::lround(2e8 * std::cos(angle))),
                         static_cast<int>(std::lround(2e8 * std::sin(angle))));
    }
    return formatContourText(arc);
}

const std::string& kMaximalCountFile = testing::maximalCountContourFile();
void makeMaximalCountFile(const TempDir&) { testing::makeMaximalCountContourFile(); }

using BadInput = testing::ProcessCase;
using testing::under;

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

class SalientPointsBadInput : public ::testing::TestWithParam<BadInput> {};

bool underConditions(const testing::ProcessConditions& conditions) {
    return !conditions.limits.empty() || !conditions.ignoredSignals.empty() ||
           !conditions.closedDescriptors.empty() || conditions.consoleReaderGone;
}

// A row under hostile conditions that succeeds writes the very bytes of the same run without them.
void expectTheOutputOfAPlainRun(const BadInput& row, const TempDir& dir) {
    TempDir plain;
    testing::writeFile(plain.file(kLayout.inputFile), row.input);
    std::vector<std::string> args;
    for (const std::string& arg : row.args) {
        args.push_back(testing::substitute(kLayout, arg, plain));
    }
    const testing::ProcessResult result = testing::runProcess(kLayout.executable, args);
    ASSERT_EQ(0, result.exitStatus) << result.out;
    EXPECT_EQ(testing::readFile(plain.file("out.txt")), testing::readFile(dir.file("out.txt")));
}

TEST_P(SalientPointsBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    const BadInput& row = GetParam();
    testing::expectEndsWithItsLineAndTouchesNothingElse(
        kLayout, row, [&row](const TempDir& dir, const testing::ProcessResult&) {
            if (underConditions(row.conditions) && row.status == 0) {
                expectTheOutputOfAPlainRun(row, dir);
            }
        });
}

const std::string kLongName(5000, 'a');

// A precision argument that is not one whole decimal number, or not a usable one, is refused
// before any file is opened.
BadInput refusedPrecision(const char* name, const std::string& text) {
    return {name,
            "3\n0 0 5 5 10 0",
            {"{in}", "{out}", text, "1"},
            255,
            "3rd argument should be a precision of at least 0 and below 1e30 (got " + text + ")"};
}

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
        refusedPrecision("PrecisionOfLetters", "abc"), refusedPrecision("EmptyPrecision", ""),
        refusedPrecision("BlankPrecision", "  "), refusedPrecision("PrecisionNan", "nan"),
        refusedPrecision("PrecisionInf", "inf"), refusedPrecision("PrecisionMinusInf", "-inf"),
        refusedPrecision("HexadecimalPrecision", "0x10"),
        refusedPrecision("PrecisionWithADecimalComma", "1,5"),
        refusedPrecision("PrecisionWithAUnit", "2.5px"),
        refusedPrecision("PrecisionWithAnUnfinishedExponent", "1e"),
        refusedPrecision("PrecisionOf1e30", "1e30"),
        BadInput{"PrecisionBetweenBlanks",
                 "3\n0 0 5 5 10 0",
                 {"{in}", "{out}", " \t2.5\n", "1"},
                 0,
                 "{out} written"},
        BadInput{"PrecisionWithAnExponent",
                 "3\n0 0 5 5 10 0",
                 {"{in}", "{out}", "+25E-1", "1"},
                 0,
                 "{out} written"},
        BadInput{"UnknownOption",
                 "3\n0 0 5 5 10 0",
                 {"{in}", "--bogus", "{out}", "2.5", "1"},
                 255,
                 "inputSequence_filename salientPoints_filename precision(float) "
                 "writeIndicesOrPoints(1 or 2)"},
        BadInput{"KeptIndicesInPointMode",
                 "3\n0 0 5 5 10 0",
                 {"{in}", "{out}", "2.5", "2", "--kept-indices"},
                 255,
                 "--kept-indices needs index mode (4th argument 1)"},
        // Standard input is /dev/null here: it holds no count.
        BadInput{"EmptyStandardInput",
                 "",
                 {"-", "{out}", "2.5", "1"},
                 255,
                 "Bad contour file -: the point count is missing (the file holds no number)"},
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
                 "{out} written"},
        // Started as cron may start it: the files it opens must not take the standard streams'
        // numbers, or the console text would land in the output.
        under(BadInput{"StandardInputAndOutputClosed",
                       "5\n0 0 10 1 20 0 30 8 40 0",
                       {"{in}", "{out}", "2.5", "2"},
                       0,
                       ""},
              {.closedDescriptors = {0, 1}}),
        // Every console write fails; the run and its status stay those of a normal run.
        under(BadInput{"ConsoleReaderGone",
                       "5\n0 0 10 1 20 0 30 8 40 0",
                       {"{in}", "{out}", "2.5", "1"},
                       0,
                       ""},
              {.consoleReaderGone = true}),
        // The count fits the file, but its contour (16 GiB) is past what the process may have.
        under(BadInput{"UnderMemoryLimitWithAMaximalCount",
                       "",
                       {kMaximalCountFile, "{out}", "2.5", "1"},
                       255,
                       "Not enough memory for the 2147483647 points of " + kMaximalCountFile,
                       makeMaximalCountFile},
              {.limits = {{RLIMIT_AS, 1ULL << 30}}}),
        // The file takes its first 64 KiB, then refuses the rest: the run says so and leaves the
        // output empty rather than a valid-looking start of it.
        under(BadInput{"PointsPastAFileSizeLimit",
                       wideArc(20000),
                       {"{in}", "{out}", "0", "2"},
                       255,
                       "Cannot write file {out}"},
              {.limits = {{RLIMIT_FSIZE, 64 << 10}}, .ignoredSignals = {SIGXFSZ}}),
        under(BadInput{"IndicesPastAFileSizeLimit",
                       wideArc(20000),
                       {"{in}", "{out}", "0", "1"},
                       255,
                       "Cannot write file {out}"},
              {.limits = {{RLIMIT_FSIZE, 64 << 10}}, .ignoredSignals = {SIGXFSZ}})),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
