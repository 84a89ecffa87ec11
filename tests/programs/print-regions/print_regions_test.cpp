// print-regions: the rows and the contour text of hand-written region bytes, to every kind of
// output, and the region files and command lines that are wrong in every way a script can get
// them wrong, each ending with one clear line and leaving every other file as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "programs/print_regions_run.hpp"
#include "support/process_case.hpp"
#include "support/region_bytes.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::emptyRegionRecord;
using testing::int32Bytes;
using testing::regionRecord;
using testing::TempDir;

// Two pieces of label 7 with a region of label 3 of no points between them, one of a negative
// count, then the second region of label 3; second point lists that are skipped.
const std::string kFiveRegions = int32Bytes(5) + regionRecord(7, {{10, 20}, {-11, 21}}, 2) +
                                 emptyRegionRecord(3, 0) + regionRecord(7, {{5, 5}}) +
                                 emptyRegionRecord(-2, -4, 1) +
                                 regionRecord(3, {{0, 0}, {2147483647, -2147483647 - 1}, {1, 1}});

const std::string kFiveRegionRows =
    "label,piece,point,x,y\n"
    "7,0,0,10,20\n"
    "7,0,1,-11,21\n"
    "7,1,0,5,5\n"
    "3,1,0,0,0\n"
    "3,1,1,2147483647,-2147483648\n"
    "3,1,2,1,1\n";

// Each region of kFiveRegions as contour text.
struct ContourRow {
    const char* name;
    std::vector<std::string> args;  // "{in}" the region file
    std::string text;
};

void PrintTo(const ContourRow& row, std::ostream* os) { *os << row.name; }

class PrintRegionsContour : public ::testing::TestWithParam<ContourRow> {};

TEST_P(PrintRegionsContour, WritesTheRegionAsContourText) {
    const ContourRow& row = GetParam();
    TempDir dir;
    testing::writeFile(dir.file("a.region"), kFiveRegions);
    std::vector<std::string> args;
    for (const std::string& arg : row.args) {
        args.push_back(testing::replaceAll(arg, {{"{in}", dir.file("a.region")}}));
    }
    const testing::ProcessResult result = testing::runProcess(PRINT_REGIONS_EXE, args);
    EXPECT_EQ(0, result.exitStatus) << result.err;
    EXPECT_EQ(row.text, result.out);
    EXPECT_EQ("", result.err);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PrintRegionsContour,
    ::testing::Values(ContourRow{"First", {"{in}", "--region", "0"}, "2\n10 20 -11 21 "},
                      ContourRow{"NoPoints", {"{in}", "--region", "1"}, "0\n"},
                      ContourRow{"OptionFirst", {"--region", "2", "{in}", "-"}, "1\n5 5 "},
                      ContourRow{"NegativeCount", {"{in}", "--region=3"}, "0\n"},
                      ContourRow{
                          "Last", {"{in}", "--region", "4"}, "3\n0 0 2147483647 -2147483648 1 1 "},
                      ContourRow{"LastOfTwoOptionsCounts",
                                 {"{in}", "--region", "4", "--region", "0"},
                                 "2\n10 20 -11 21 "}),
    [](const auto& row) { return std::string(row.param.name); });

// The rows reach standard output by each of its names, and a file in place of it.
TEST(PrintRegions, RowsReachEveryOutputAlike) {
    TempDir dir;
    testing::writeFile(dir.file("a.region"), kFiveRegions);
    for (const std::vector<std::string>& outputArgs :
         std::vector<std::vector<std::string>>{{}, {"-"}, {"/dev/stdout"}}) {
        std::vector<std::string> args = {dir.file("a.region")};
        args.insert(args.end(), outputArgs.begin(), outputArgs.end());
        SCOPED_TRACE(args.size() == 1 ? "no output" : args[1]);
        const testing::ProcessResult result = testing::runProcess(PRINT_REGIONS_EXE, args);
        EXPECT_EQ(0, result.exitStatus) << result.err;
        EXPECT_EQ(kFiveRegionRows, result.out);
        EXPECT_EQ("", result.err);
    }
    // A file output, with the run driven in-process: the console stays silent.
    const std::string out = dir.file("out.csv");
    testing::writeFile(out, "an older and longer file that the rows replace\n");
    const std::string in = dir.file("a.region");
    const char* args[] = {"print-regions", in.c_str(), out.c_str()};
    std::ostringstream console;
    std::ostringstream errors;
    EXPECT_EQ(0, runPrintRegions(args, console, errors));
    EXPECT_EQ("", console.str());
    EXPECT_EQ("", errors.str());
    EXPECT_EQ(kFiveRegionRows, testing::readFile(out));
}

// A region file cut in its third region: the rows of the two before it stay on standard output,
// which cannot be taken back, and the line goes to standard error, apart from the data.
TEST(PrintRegions, RowsBeforeACutRegionStayOnStandardOutput) {
    TempDir dir;
    const std::string in = dir.file("a.region");
    testing::writeFile(in, int32Bytes(3) + regionRecord(1, {{1, 2}}) + regionRecord(1, {{3, 4}}) +
                               int32Bytes({2, 60, 5, 6}));
    const testing::ProcessResult result = testing::runProcess(PRINT_REGIONS_EXE, {in});
    EXPECT_EQ(255, result.exitStatus);
    EXPECT_EQ("label,piece,point,x,y\n1,0,0,1,2\n1,1,0,3,4\n", result.out);
    EXPECT_EQ("Region file " + in +
                  ", region 3 of 3: pointCount 60 needs 480 bytes of points, but only 8 remain\n",
              result.err);
}

using BadInput = testing::ProcessCase;
using testing::under;

// A region of 200,000,000 points whose bytes fit the file's size (holes up to 1.7 GB) but not the
// process's memory. Outside every row's folder, which a snapshot reads whole.
const TempDir& sparseFolder() {
    static const TempDir folder;
    return folder;
}
const std::string kLargeRegionFile = sparseFolder().file("large.region");

void makeLargeRegionFile(const TempDir&) {
    testing::writeFile(kLargeRegionFile, int32Bytes({1, 1, 200000000}));
    ASSERT_EQ(0, ::truncate(kLargeRegionFile.c_str(), 1'700'000'000));
}

const std::string kUsage = kPrintRegionsUsageLine;
const std::string kRegion = "Region file {in}";
const std::string kNotANumber = "--region needs a whole number of at least 0 (got ";
// Regions 1 and 2 whole, region 3 cut inside its points.
const std::string kCutThird =
    int32Bytes(3) + regionRecord(1, {{1, 2}}) + regionRecord(1, {{3, 4}}) + int32Bytes({2, 60});
const std::string kCutThirdLine =
    kRegion + ", region 3 of 3: pointCount 60 needs 480 bytes of points, but only 0 remain";

// Rows whose data would go to standard output: their line goes to standard error, and standard
// output stays empty.
const testing::ProcessLayout kToStandardOutput = {
    .executable = PRINT_REGIONS_EXE,
    .inputFile = "a.region",
    .files = {{"other.csv", "unrelated"}},
    .placeholders = {{"{in}", "a.region"}},
    .failurePrefix = "",
};

class PrintRegionsBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(PrintRegionsBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kToStandardOutput, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PrintRegionsBadInput,
    ::testing::Values(
        BadInput{"NoArguments", "", {}, 255, kUsage},
        BadInput{"OptionAlone", "", {"--region", "0"}, 255, kUsage},
        BadInput{
            "UnknownOption", kFiveRegions, {"{in}", "--regions"}, 255, "Unknown option --regions"},
        BadInput{
            "RegionNotANumber", kFiveRegions, {"{in}", "--region", "x"}, 255, kNotANumber + "x)"},
        BadInput{
            "RegionNegative", kFiveRegions, {"{in}", "--region", "-1"}, 255, kNotANumber + "-1)"},
        BadInput{
            "RegionFraction", kFiveRegions, {"{in}", "--region=1.5"}, 255, kNotANumber + "1.5)"},
        BadInput{
            "RegionWithBlank", kFiveRegions, {"{in}", "--region", " 1"}, 255, kNotANumber + " 1)"},
        BadInput{"RegionEmpty", kFiveRegions, {"{in}", "--region="}, 255, kNotANumber + ")"},
        BadInput{"RegionPastInt32",
                 kFiveRegions,
                 {"{in}", "--region", "2147483648"},
                 255,
                 kNotANumber + "2147483648)"},
        BadInput{"RegionValueMissing", kFiveRegions, {"{in}", "--region"}, 255, kNotANumber + ")"},
        BadInput{"MissingFile", "", {"{dir}/none"}, 255, "Cannot open file {dir}/none for reading"},
        BadInput{"Directory", "", {"{dir}"}, 255, "Cannot open file {dir} for reading"},
        BadInput{"UnreadableFile",
                 kFiveRegions,
                 {"{in}"},
                 255,
                 "Cannot open file {in} for reading",
                 [](const TempDir& dir) { ::chmod(dir.file("a.region").c_str(), 0); },
                 true},
        BadInput{"EmptyFile",
                 "",
                 {"{in}"},
                 255,
                 kRegion + ": its numRegions is missing (0 bytes remain where 4 are needed)"},
        BadInput{"RegionPastTheLast",
                 kFiveRegions,
                 {"{in}", "--region", "5"},
                 255,
                 kRegion + " holds 5 regions, so --region takes 0 to 4 (got 5)"},
        BadInput{"RegionPastTheOnlyOne",
                 int32Bytes(1) + regionRecord(1, {{1, 1}}),
                 {"{in}", "--region", "1"},
                 255,
                 kRegion + " holds 1 region, so --region takes 0 (got 1)"},
        BadInput{"RegionOfAFileWithNone",
                 int32Bytes(-3),
                 {"{in}", "--region", "0"},
                 255,
                 kRegion + " holds no region, so --region names none (got 0)"},
        BadInput{"RegionAfterACutOne", kCutThird, {"{in}", "--region", "2"}, 255, kCutThirdLine},
        BadInput{"SecondPointListCut",
                 int32Bytes(2) + int32Bytes({4, 1, 0, 0, 3, 9}),
                 {"{in}", "--region", "1"},
                 255,
                 kRegion + ", region 1 of 2: secondPointCount 3 needs 24 bytes, but only 4 remain"},
        BadInput{"RegionGone",
                 int32Bytes(2) + regionRecord(1, {{1, 1}}),
                 {"{in}", "--region", "1"},
                 255,
                 kRegion + ", region 2 of 2: the file ends before this region's record"},
        // The rows are the run's data: rows that cannot be delivered fail the run.
        under(BadInput{"ReaderOfTheRowsGone", kFiveRegions, {"{in}"}, 255, "Cannot write file -"},
              {.consoleReaderGone = true}),
        // The region's points fit the file's size, but not the process's memory.
        under(BadInput{"UnderMemoryLimit",
                       "",
                       {kLargeRegionFile, "--region", "0"},
                       255,
                       "Not enough memory for the 200000000 points of region 1 of " +
                           kLargeRegionFile,
                       makeLargeRegionFile},
              {.limits = {{RLIMIT_AS, 1ULL << 30}}})),
    [](const auto& row) { return std::string(row.param.name); });

// Rows with a file for output: their line goes to standard output. A run that fails before the
// output is opened leaves keep.csv as it was; one that fails after leaves out.csv empty.
const testing::ProcessLayout kToFile = {
    .executable = PRINT_REGIONS_EXE,
    .inputFile = "a.region",
    .files = {{"keep.csv", "label,piece,point,x,y\n1,0,0,1,1\n"}},
    .placeholders = {{"{in}", "a.region"}, {"{keep}", "keep.csv"}, {"{out}", "out.csv"}},
    .outputs = {"out.csv"},
    .outputsEmptyOnFailure = true,
};

class PrintRegionsToFileBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(PrintRegionsToFileBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    testing::expectEndsWithItsLineAndTouchesNothingElse(kToFile, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PrintRegionsToFileBadInput,
    ::testing::Values(
        BadInput{"TooManyArguments", kFiveRegions, {"{in}", "{keep}", "{out}"}, 255, kUsage},
        BadInput{"OutputIsTheInput",
                 kFiveRegions,
                 {"{in}", "{in}"},
                 255,
                 "Cannot write file {in}: it is the input file {in}"},
        BadInput{"OutputIsTheInputByAnotherName",
                 kFiveRegions,
                 {"{in}", "{dir}/./a.region"},
                 255,
                 "Cannot write file {dir}/./a.region: it is the input file {in}"},
        BadInput{"OutputIsTheInputThroughALink",
                 kFiveRegions,
                 {"{in}", "{dir}/link.csv", "--region", "1"},
                 255,
                 "Cannot write file {dir}/link.csv: it is the input file {in}",
                 [](const TempDir& dir) {
                     ASSERT_EQ(
                         0, ::symlink(dir.file("a.region").c_str(), dir.file("link.csv").c_str()));
                 }},
        BadInput{"OutputFolderMissing",
                 kFiveRegions,
                 {"{in}", "{dir}/none/out.csv"},
                 255,
                 "Cannot write file {dir}/none/out.csv"},
        BadInput{"NoRegionFileLeavesTheOutputAlone",
                 "",
                 {"{in}", "{keep}"},
                 255,
                 kRegion + ": its numRegions is missing (0 bytes remain where 4 are needed)"},
        BadInput{"RegionPastTheLastLeavesTheOutputAlone",
                 kFiveRegions,
                 {"{in}", "{keep}", "--region", "9"},
                 255,
                 kRegion + " holds 5 regions, so --region takes 0 to 4 (got 9)"},
        BadInput{"CutRegionLeavesTheOutputEmpty",
                 kCutThird,
                 {"{in}", "{out}"},
                 255,
                 kCutThirdLine,
                 [](const TempDir& dir) { testing::writeFile(dir.file("out.csv"), "old rows\n"); }},
        BadInput{
            "FullDisk", kFiveRegions, {"{in}", "/dev/full"}, 255, "Cannot write file /dev/full"},
        BadInput{"NoRegions", int32Bytes(0), {"{in}", "{out}"}, 0, ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
