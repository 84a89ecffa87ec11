// salient-explore in a hostile environment: closed standard descriptors, a console whose reader
// has gone, and too little memory for the contour. Each run ends with its status and line, never
// a signal, and leaves every file as it was but the picture it is asked to write.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process_case.hpp"

namespace salient {
namespace {

using testing::ProcessCase;
using testing::ProcessConditions;
using testing::ProcessResult;
using testing::TempDir;
using testing::under;

const testing::ProcessLayout kLayout = {
    .executable = SALIENT_EXPLORE_EXE,
    .inputFile = "in.txt",
    .files = {{"other.txt", "unrelated"}},
    .placeholders = {{"{in}", "in.txt"}, {"{svg}", "out.svg"}},
    .outputs = {"out.svg"},
    .outputsEmptyOnFailure = true,
    .failurePrefix = "salient-explore: ",
};

// A dozen points around a notch, so the picture holds several dots.
const std::string kContour = "12\n0 0 4 1 8 0 12 2 16 0 17 6 16 12 10 11 8 6 6 11 0 12 1 6 ";

// With its console gone, the run does the same work and ends with the same status: the picture
// is byte for byte the one a run with a console writes, and an error still reaches standard
// error.
class SalientExploreConsole : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(SalientExploreConsole, DoesTheSameWorkWithTheSameStatus) {
    const ProcessCase& row = GetParam();
    testing::expectEndsWithItsLineAndTouchesNothingElse(
        kLayout, row, [&](const TempDir& dir, const ProcessResult&) {
            const std::string picture = dir.file("out.svg");
            if (!std::filesystem::exists(picture)) return;
            // The same run with its console, writing its picture beside the other.
            std::vector<std::string> args;
            for (const std::string& arg : row.args) {
                args.push_back(testing::replaceAll(
                    arg, {{"{in}", dir.file("in.txt")}, {"{svg}", dir.file("normal.svg")}}));
            }
            const ProcessResult run = testing::runProcess(SALIENT_EXPLORE_EXE, args);
            ASSERT_EQ(0, run.exitStatus) << run.err;
            EXPECT_EQ(testing::readFile(dir.file("normal.svg")), testing::readFile(picture));
        });
}

const ProcessConditions kClosedInAndOut = {.closedDescriptors = {0, 1}};
const ProcessConditions kReaderGone = {.consoleReaderGone = true};

INSTANTIATE_TEST_SUITE_P(
    Rows, SalientExploreConsole,
    ::testing::Values(
        // The console line goes nowhere; were the picture to take descriptor 1, it would get
        // the line.
        under(
            ProcessCase{
                "PictureWithInputAndOutputClosed", kContour, {"{in}", "--svg", "{svg}"}, 0, ""},
            kClosedInAndOut),
        under(ProcessCase{"SweepWithInputAndOutputClosed", kContour, {"{in}", "--csv"}, 0, ""},
              kClosedInAndOut),
        under(ProcessCase{"PictureToAConsoleWhoseReaderHasGone",
                          kContour,
                          {"{in}", "--svg", "{svg}", "--precision", "1"},
                          0,
                          ""},
              kReaderGone),
        under(ProcessCase{"SweepToAConsoleWhoseReaderHasGone", kContour, {"{in}"}, 0, ""},
              kReaderGone),
        under(
            ProcessCase{
                "PointsToAConsoleWhoseReaderHasGone", kContour, {"{in}", "--points", "4"}, 0, ""},
            kReaderGone),
        under(ProcessCase{"HelpToAConsoleWhoseReaderHasGone", "", {"--help"}, 0, ""}, kReaderGone),
        under(ProcessCase{"FailureToAConsoleWhoseReaderHasGone",
                          kContour,
                          {"{in}", "--svg", "/dev/full"},
                          1,
                          "Cannot write file /dev/full"},
              kReaderGone)),
    [](const auto& row) { return std::string(row.param.name); });

// Under an address-space limit far below what the contour needs, the run reports the memory it
// could not have in one line and fails as on any other error. {sparse} is a file outside the
// row's folder (which is read whole for its snapshot): a count of 2147483647 points, then zeros
// up to 9 GiB that take no disk, so the reader's size check lets the count through.
const unsigned long long kLimit = 128ull << 20;
const ProcessConditions kLimited = {.limits = {{RLIMIT_AS, kLimit}}};

// Four million points take 32 MiB to hold, well within the limit, but their picture's text takes
// 64 bytes a point.
void writeFourMillionPoints(const TempDir& dir) {
    const std::size_t count = 4'000'000;
    std::string text = std::to_string(count) + "\n";
    text.reserve(text.size() + 4 * count);
    for (std::size_t k = 0; k < count; ++k) text += "0 0 ";
    testing::writeFile(dir.file("in.txt"), text);
}

class SalientExploreUnderMemoryLimit : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(SalientExploreUnderMemoryLimit, ReportsTheMemoryItCouldNotHave) {
    testing::makeMaximalCountContourFile();
    testing::ProcessLayout layout = kLayout;
    layout.placeholders.emplace_back("{sparse}", testing::maximalCountContourFile());
    testing::expectEndsWithItsLineAndTouchesNothingElse(layout, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SalientExploreUnderMemoryLimit,
    ::testing::Values(
        under(ProcessCase{"MaximalCountInASparseFile",
                          "",
                          {"{sparse}", "--points", "3"},
                          1,
                          "Not enough memory for the 2147483647 points of {sparse}"},
              kLimited),
        // The same file as a background image is over the background's size limit: refused
        // from its size, before any of it is read and before the picture is opened.
        under(ProcessCase{"PictureOverASparseBackground",
                          kContour,
                          {"{in}", "--svg", "{svg}", "--background", "{sparse}"},
                          1,
                          "Background image {sparse} is 9663676416 bytes, over the limit of " +
                              std::to_string(SALIENT_BACKGROUND_SIZE_LIMIT) + " bytes"},
              kLimited),
        // The contour itself fits: what runs out is the picture's memory.
        under(ProcessCase{"PointsOfFourMillionPoints",
                          "",
                          {"{in}", "--points", "3"},
                          0,
                          "precision 0 gives 1 salient points, already at most 3 (the contour has "
                          "4000000 points)",
                          writeFourMillionPoints},
              kLimited),
        under(ProcessCase{"PictureOfFourMillionPoints",
                          "",
                          {"{in}", "--svg", "{svg}"},
                          1,
                          "Not enough memory for the 4000000 points of {in}",
                          writeFourMillionPoints},
              kLimited)),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
