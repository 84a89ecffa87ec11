// salient-explore run as a process: its output fed back to salient-points, the picture rendered
// by a real SVG renderer, and the errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "contour/contour_text.hpp"
#include "contour/contour_text_writer.hpp"
#include "contour/salient_points.hpp"
#include "programs/explore_run.hpp"
#include "support/console_run.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::findOnPath;

using testing::ConsoleCase;
using testing::ProcessCase;
using testing::readFile;
using testing::runProcess;
using testing::TempDir;
using testing::writeFile;

// The console runs: a row's contour is {in}, beside nothing the run may change. A failing run
// (status 1) prints its line on standard error after "salient-explore: ", a wrong option followed
// by the pointer to --help; a successful one prints on standard output only.
const testing::ProcessLayout kLayout = {
    .executable = SALIENT_EXPLORE_EXE,
    .inputFile = "in.txt",
    .placeholders = {{"{in}", "in.txt"}},
    .failurePrefix = "salient-explore: ",
    .failureHint = "Try 'salient-explore --help' for more information.\n",
};

// A newline at the end of the text adds no empty last element, so a table of four rows gives four
// elements. Blank lines in between are kept and would show up in the row counts, and empty text
// gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

// Works in two ways. With a space, empty fields are dropped, so the padding of aligned columns
// vanishes: "  0.5   7" gives "0.5" and "7". With a comma they are kept, so "a,,b" gives three
// fields and an empty cell still counts. Newlines are not separators: the last word of a one-line
// output keeps its line end.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::istringstream stream(text);
    for (std::string field; std::getline(stream, field, separator);) {
        if (!field.empty() || separator != ' ') fields.push_back(field);
    }
    return fields;
}

// The salient-point count that salient-points writes for `precision` given as text.
std::size_t salientPointsCount(const std::string& input, const std::string& precision,
                               const TempDir& dir) {
    // Each call writes over the same salient.txt, so the count has to be read before the next
    // call. The name differs from contour.txt, which the caller keeps in the same folder as the
    // input.
    const std::string output = dir.file("salient.txt");
    const auto run = runProcess(SALIENT_POINTS_EXE, {input, output, precision, "1"});
    // The ASSERT macros return without a value and so cannot be used in a function with a result.
    // After a failed run the code goes on to parse the output file.
    EXPECT_EQ(0, run.exitStatus) << run.out;
    // std::stoul stops at the first character that is not a digit, so it takes the count at the
    // head of the file and ignores the points behind it. It throws if no number is there.
    return std::stoul(readFile(output));
}

// One contour for the precision test: the name appears in failure traces, and the text is written
// out as the contour file.
struct InputContour {
    const char* name;
    std::string text;
};

// The sample is read as text, while the traced shapes pass through formatContourText, so the
// caller can write any of the three to disk in the same way. The seeds are fixed in the code, and
// only the last shape asks for a closed loop.
std::vector<InputContour> inputContours() {
    return {{"blob sample", readFile(SALIENT_SAMPLE_BLOB)},
            {"traced", formatContourText(
                           testing::traceShape({.approxPoints = 1500, .wobble = 0.3, .seed = 12}))},
            {"traced closed", formatContourText(testing::traceShape(
                                  {.approxPoints = 700, .seed = 3, .closeLoop = true}))}};
}

// "precision P gives C salient points ..." as printed by --points and --relative.
TEST(SalientExploreProcess, PrecisionsPrintedGiveTheirCountsInSalientPoints) {
    // One folder serves the three contours in turn. contour.txt is replaced at the start of each
    // round, so the runs of one round must end before the next begins.
    TempDir dir;
    for (const InputContour& input : inputContours()) {
        SCOPED_TRACE(input.name);
        const std::string path = dir.file("contour.txt");
        writeFile(path, input.text);
        // Five point targets and three fractions make eight option pairs per contour, each of them
        // costing one run of salient-explore and one of salient-points.
        std::vector<std::vector<std::string>> asked;
        for (const char* points : {"3", "5", "8", "13", "21"})
            asked.push_back({"--points", points});
        for (const char* fraction : {"0.001", "0.02", "0.3"})
            asked.push_back({"--relative", fraction});
        for (const auto& option : asked) {
            SCOPED_TRACE(option[0] + " " + option[1]);
            const auto run = runProcess(SALIENT_EXPLORE_EXE, {path, option[0], option[1]});
            ASSERT_EQ(0, run.exitStatus) << run.err;
            EXPECT_EQ("", run.err);
            const std::vector<std::string> words = split(run.out, ' ');
            // Guards the fixed index used for the precision below. In "precision 2.5 gives 7
            // salient points", words[1] is "2.5" and the word after "gives" is "7".
            ASSERT_GE(words.size(), 4u) << run.out;
            ASSERT_EQ("precision", words[0]) << run.out;
            const auto gives = std::find(words.begin(), words.end(), "gives");
            // If "gives" were the last word, gives + 1 would equal end(), and the test stops here
            // before reading it.
            ASSERT_LT(gives + 1, words.end()) << run.out;
            const std::size_t count = std::stoul(*(gives + 1));
            // The target is an upper bound, so a run asked for 5 points may report 4. A relative
            // fraction promises no count, which leaves only the comparison with salient-points for
            // it.
            if (option[0] == "--points") {
                EXPECT_LE(count, std::stoul(option[1])) << run.out;
            }
            // The precision is handed on as the printed text, without converting it to a number.
            // If printing rounded it across a value where a point appears or drops out, the two
            // counts would differ here.
            EXPECT_EQ(count, salientPointsCount(path, words[1], dir)) << run.out;
        }

        // Each sweep row's precision, as printed, gives the row's count.
        const auto sweep = runProcess(SALIENT_EXPLORE_EXE, {path, "--csv"});
        ASSERT_EQ(0, sweep.exitStatus) << sweep.err;
        const std::vector<std::string> rows = lines(sweep.out);
        // One header and 17 precisions, the sweep's default when no --precisions is given.
        ASSERT_EQ(18u, rows.size()) << sweep.out;
        EXPECT_EQ("precision,points,max_distance,mean_distance,kept_share", rows[0]);
        // Starting at 1 skips the header. The step of 4 takes rows 1, 5, 9, 13 and 17, so the
        // first and last precisions are among the five checked, without a salient-points run for
        // all 17.
        for (std::size_t r = 1; r < rows.size(); r += 4) {
            const std::vector<std::string> cells = split(rows[r], ',');
            ASSERT_EQ(5u, cells.size()) << rows[r];
            EXPECT_EQ(std::stoul(cells[1]), salientPointsCount(path, cells[0], dir)) << rows[r];
        }
    }
}

// Both runs get the same precisions, one as a separate argument and one behind an equals sign, so
// equal tables also show that the two spellings are read alike.
TEST(SalientExploreProcess, SweepTableAndCsvHoldTheSameCells) {
    TempDir dir;
    const auto text =
        runProcess(SALIENT_EXPLORE_EXE, {SALIENT_SAMPLE_BLOB, "--precisions", "0.5,2.5,1e1"});
    const auto csv =
        runProcess(SALIENT_EXPLORE_EXE, {SALIENT_SAMPLE_BLOB, "--precisions=0.5,2.5,1e1", "--csv"});
    ASSERT_EQ(0, text.exitStatus) << text.err;
    ASSERT_EQ(0, csv.exitStatus) << csv.err;
    const std::vector<std::string> textRows = lines(text.out);
    const std::vector<std::string> csvRows = lines(csv.out);
    // A header and three precisions. Both sizes are asserted because the loop below uses one index
    // for the two vectors.
    ASSERT_EQ(4u, textRows.size()) << text.out;
    ASSERT_EQ(4u, csvRows.size()) << csv.out;
    for (std::size_t r = 0; r < textRows.size(); ++r) {
        // Cells are compared as text, header included, so both formats must print the same digits.
        // The table is split at spaces, so a column name or cell with a space in it would break
        // the match.
        EXPECT_EQ(split(csvRows[r], ','), split(textRows[r], ' ')) << r;
        // Right-aligned columns: every row of the table is as long as the header.
        EXPECT_EQ(textRows[0].size(), textRows[r].size()) << textRows[r];
    }
    // Row 3 belongs to the argument 1e1: the cell shows the parsed value in the program's own
    // format, not the text that was typed.
    EXPECT_EQ("10", split(csvRows[3], ',')[0]);
}

// A right angle traced pixel by pixel: (0,0) to (100,0), then down to (100,100). Its layout puts
// contour (x, y) at pixel (10 + 9.8 x, 10 + 9.8 y), above the legend's band of 24 pixels. The
// first salient point is a green square, the last a blue ring of radius 7.5, the others red dots.
TEST(SalientExploreProcess, PictureShowsTheDotsWhereTheLayoutPutsThem) {
    // The path found here is what the test later runs. A missing renderer makes the test fail, not
    // skip.
    const std::string renderer = findOnPath("rsvg-convert");
    ASSERT_FALSE(renderer.empty()) << "rsvg-convert (Debian package librsvg2-bin) is not on PATH";
    TempDir dir;
    Contour contour;
    for (int x = 0; x <= 100; ++x) contour.push_back({x, 0});
    // Starts at 1 because the corner (100, 0) is already in from the first loop. That gives 101 +
    // 100 = 201 points, with the corner at index 100 and the end at index 200, as the tooltips
    // expect.
    for (int y = 1; y <= 100; ++y) contour.push_back({100, y});
    writeFile(dir.file("angle.txt"), formatContourText(contour));

    // At precision 1 the corner must stay: it lies 100 / √2, about 70.7, from the line joining the
    // ends. The points along either side lie exactly on their straight piece and drop out, leaving
    // indexes 0, 100 and 200.
    const auto run = runProcess(SALIENT_EXPLORE_EXE, {dir.file("angle.txt"), "--svg",
                                                      dir.file("angle.svg"), "--precision", "1"});
    ASSERT_EQ(0, run.exitStatus) << run.err;
    const std::string svg = readFile(dir.file("angle.svg"));
    for (const char* tooltip :
         {"<title>index 0 (0, 0)</title>", "<title>index 100 (100, 0)</title>",
          "<title>index 200 (100, 100)</title>"}) {
        EXPECT_NE(std::string::npos, svg.find(tooltip)) << tooltip;
    }

    const auto render = runProcess(renderer, {"-o", dir.file("angle.png"), dir.file("angle.svg")});
    ASSERT_EQ(0, render.exitStatus) << render.err;
    // imread reports a failure by returning an empty image, which the size checks below catch.
    // IMREAD_COLOR yields three 8-bit channels, as the Vec3b access further down requires.
    const cv::Mat image = cv::imread(dir.file("angle.png"), cv::IMREAD_COLOR);
    // The far end of the contour lies at 10 + 9.8 × 100 = 990, and a margin of 10 makes 1000. The
    // height adds the legend's 24 pixels to that.
    ASSERT_EQ(1000, image.cols);
    ASSERT_EQ(1024, image.rows);
    enum class Colour { kWhite, kRed, kGreen, kBlue };
    struct Spot {
        const char* name;
        int column, row;
        Colour colour;
    };
    // The ring is centred on (990, 990), so its lower edge is at 990 + 7.5 = 997.5 and row 997
    // falls on its line. That pixel is below the end of the contour, so the contour's own line
    // cannot colour it. The centre has to be white although the contour ends there, which tells a
    // ring from a filled dot.
    for (const Spot& spot : {Spot{"square at index 0", 10, 10, Colour::kGreen},
                             Spot{"dot at index 100", 990, 10, Colour::kRed},
                             Spot{"ring round index 200", 990, 997, Colour::kBlue},
                             Spot{"inside the ring", 990, 990, Colour::kWhite},
                             // Where (0,100) would be with the y axis up, and (100,0)'s mirror.
                             Spot{"empty lower left", 10, 990, Colour::kWhite},
                             Spot{"empty inside the angle", 400, 600, Colour::kWhite}}) {
        // at() takes the row first, the reverse of the order in Spot. The channels come as blue,
        // green, red, so bgr[2] is red.
        const cv::Vec3b bgr = image.at<cv::Vec3b>(spot.row, spot.column);
        switch (spot.colour) {
            case Colour::kWhite:
                // White is compared exactly, so even a faint trace of a line or dot fails. The
                // coloured spots are checked by ranges that exclude one another: green needs a
                // green channel above 120, blue wants it below 110 and red below 90.
                EXPECT_EQ(cv::Vec3b(255, 255, 255), bgr) << spot.name;
                break;
            case Colour::kRed:
                EXPECT_TRUE(bgr[2] > 180 && bgr[1] < 90 && bgr[0] < 90) << spot.name << ": " << bgr;
                break;
            case Colour::kGreen:
                EXPECT_TRUE(bgr[1] > 120 && bgr[2] < 90 && bgr[0] < 110)
                    << spot.name << ": " << bgr;
                break;
            case Colour::kBlue:
                EXPECT_TRUE(bgr[0] > 130 && bgr[2] < 90 && bgr[1] < 110)
                    << spot.name << ": " << bgr;
                break;
        }
    }
}

// Two targets that need no search, both ending with status 0. One point is below the two end
// points that are kept. 140 is exactly the count at precision 0, so it tests the edge of "already
// at most". The contour text is empty because the arguments name the sample file instead of {in}.
TEST(SalientExploreProcess, TargetsOutsideTheSearchAreAnsweredDirectly) {
    for (const ConsoleCase& row :
         {ConsoleCase{"OnePoint",
                      "",
                      {SALIENT_SAMPLE_BLOB, "--points", "1"},
                      0,
                      "not searched: at most 1 salient points asked, and an approximation always "
                      "keeps the contour's end points\n"},
          ConsoleCase{"MorePointsThanTheSearchGives",
                      "",
                      {SALIENT_SAMPLE_BLOB, "--points", "140"},
                      0,
                      "precision 0 gives 140 salient points, already at most 140 (the contour has "
                      "243 points)\n"}}) {
        SCOPED_TRACE(row.name);
        testing::expectPrintsItsConsoleAndTouchesNothingElse(kLayout, row);
    }
}

TEST(SalientExploreProcess, HelpGoesToStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        // The expected text comes from exploreHelp() itself, so rewording the help needs no change
        // here. No contour is named, so help has to work without one.
        testing::expectPrintsItsConsoleAndTouchesNothingElse(
            kLayout, {"Help", "", {option}, 0, exploreHelp()});
    }
}

// A run refused with status 1: `message` on standard error after "salient-explore: ".
ProcessCase refused(const char* name, std::vector<std::string> args, std::string contourText,
                    std::string message) {
    // The arguments come before the contour text in this function but after it in ProcessCase, so
    // the two change places here.
    return {name, std::move(contourText), std::move(args), 1, std::move(message)};
}

// Holds no state of its own: it ties the test to the table of rows below, and each row becomes one
// test.
class SalientExploreErrors : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(SalientExploreErrors, GoToStandardErrorWithStatusOne) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kLayout, GetParam());
}

// Four points: (0,0), (5,1), (9,0) and (12,7). Their length, √26 + √17 + √58 = 16.838, is quoted
// in the RelativeTooLarge message, so a change to the points must change that row too.
const std::string kValid = "4\n0 0 5 1 9 0 12 7 ";
// Begins with the closing quote, so a row supplies the option, the opening quote and the refused
// value. An empty list item thus reads as '' in the message.
const char* const kNotPrecision =
    "' is not a precision (a decimal number of at least 0 and below 1e30)";

// The reader's own message for `text` read from "{in}".
std::string readerMessage(const std::string& text) {
    // The text is read under the name "{in}", so the message carries the placeholder that the
    // layout maps to the input file. The rows follow the reader's wording without repeating it.
    return readContourText(text, "{in}").message();
}

// Most rows use a valid contour, so the arguments are what gets refused. In a list the message
// names just the bad item: "1,-2" reports '-2'. RelativeTooLarge is a well-formed fraction refused
// for its product, 1e300 × 16.838, which passes 1e30. No name generator is given, so GoogleTest
// numbers the tests by position, and a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SalientExploreErrors,
    ::testing::Values(
        refused("MissingFile", {"{dir}/missing.txt"}, kValid, "Cannot read file {dir}/missing.txt"),
        refused("Folder", {"{dir}"}, kValid, "Cannot read file {dir}"),
        refused("TokenNotAnInteger", {"{in}"}, "3\n0 0 1 x 2 2 ", readerMessage("3\n0 0 1 x 2 2 ")),
        refused("TruncatedPair", {"{in}", "--points", "3"}, "3\n0 0 1 1 2 ",
                readerMessage("3\n0 0 1 1 2 ")),
        refused("NoCount", {"{in}", "--svg", "{dir}/out.svg"}, "", readerMessage("")),
        refused("NoPoints", {"{in}"}, "0\n", "{in}: the contour has no points (count 0)"),
        refused("PointsNegative", {"{in}", "--points", "-1"}, kValid,
                "--points: '-1' is not a number of points (a whole number of at least 0)"),
        refused("PointsFraction", {"{in}", "--points=2.5"}, kValid,
                "--points: '2.5' is not a number of points (a whole number of at least 0)"),
        refused("PointsTooMany", {"{in}", "--points", "99999999999999999999"}, kValid,
                "--points: '99999999999999999999' is not a number of points (a whole number of "
                "at least 0)"),
        refused("PrecisionsEmptyItem", {"{in}", "--precisions", "1,,2"}, kValid,
                std::string("--precisions: '") + kNotPrecision),
        refused("PrecisionsNegative", {"{in}", "--precisions", "1,-2"}, kValid,
                std::string("--precisions: '-2") + kNotPrecision),
        refused("PrecisionsTrailingText", {"{in}", "--precisions", "2.5px"}, kValid,
                std::string("--precisions: '2.5px") + kNotPrecision),
        refused("PrecisionsIncompleteExponent", {"{in}", "--precisions", "1,1e"}, kValid,
                std::string("--precisions: '1e") + kNotPrecision),
        refused("PrecisionBlankInside", {"{in}", "--svg", "{dir}/o.svg", "--precision", "2 5"},
                kValid, std::string("--precision: '2 5") + kNotPrecision),
        refused("PrecisionNotANumber", {"{in}", "--svg", "{dir}/o.svg", "--precision", "nan"},
                kValid, std::string("--precision: 'nan") + kNotPrecision),
        refused("PrecisionTooLarge", {"{in}", "--svg", "{dir}/o.svg", "--precision", "1e30"},
                kValid, std::string("--precision: '1e30") + kNotPrecision),
        refused("RelativeNegative", {"{in}", "--relative", "-0.1"}, kValid,
                "--relative: '-0.1' is not a fraction of the length (a decimal number of at "
                "least 0)"),
        refused("RelativeIncompleteExponent", {"{in}", "--relative", "1e-"}, kValid,
                "--relative: '1e-' is not a fraction of the length (a decimal number of at "
                "least 0)"),
        refused("RelativeHexadecimal", {"{in}", "--relative", "0x1"}, kValid,
                "--relative: '0x1' is not a fraction of the length (a decimal number of at "
                "least 0)"),
        refused("RelativeTooLarge", {"{in}", "--relative", "1e300"}, kValid,
                "--relative 1e300 times the length 16.838 is not a precision below 1e30"),
        refused("UnknownOption", {"{in}", "--verbose"}, kValid, "unknown option '--verbose'"),
        refused("MissingValue", {"{in}", "--points"}, kValid, "option '--points' needs a value"),
        refused("CsvWithValue", {"{in}", "--csv=yes"}, kValid, "option '--csv' takes no value"),
        refused("TwoModes", {"{in}", "--points", "3", "--relative", "0.1"}, kValid,
                "--points, --relative and --svg exclude each other"),
        refused("SweepOptionWithPoints", {"{in}", "--points", "3", "--csv"}, kValid,
                "--precisions and --csv belong to the sweep, not to --points, --relative or "
                "--svg"),
        refused("PrecisionWithoutPicture", {"{in}", "--precision", "2"}, kValid,
                "--precision needs --svg"),
        refused("CropWithAValue", {"{in}", "--svg", "{dir}/o.svg", "--crop=yes"}, kValid,
                "option '--crop' takes no value"),
        refused("CropWithoutPicture", {"{in}", "--points", "3", "--crop"}, kValid,
                "--crop needs --svg"),
        refused("CropMisspelt", {"{in}", "--svg", "{dir}/o.svg", "--crops"}, kValid,
                "unknown option '--crops'"),
        refused("NoContourFile", {"--csv"}, kValid, "no contour file given"),
        refused("TwoContourFiles", {"{in}", "{in}"}, kValid,
                "more than one contour file given: '{in}'"),
        refused("PictureNotWritable", {"{in}", "--svg", "{dir}/no/such/folder.svg"}, kValid,
                "Cannot write file {dir}/no/such/folder.svg")));

}  // namespace
}  // namespace salient
