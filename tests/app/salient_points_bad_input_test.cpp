// salient-points on inputs that are wrong in every way a script can get them wrong: each ends with
// one clear line and status 0 or 255, never a signal, and leaves every other file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

using testing::readFile;
using testing::runProcess;
using testing::TempDir;
using testing::writeFile;

// A contour of 1000 points cut after 500 pairs and a half.
std::string cutContour() {
    testing::TracedShape shape;
    shape.approxPoints = 1000;
    const Contour contour = testing::traceShape(shape);
    Contour head(contour.begin(), contour.begin() + 500);
    std::string text = testing::contourText(head);
    text.replace(0, text.find('\n'), "1000");
    return text + std::to_string(contour[500].x) + " ";
}

struct BadInput {
    const char* name;
    std::string input;              // the input file's bytes, written as {dir}/in.txt
    std::vector<std::string> args;  // "{in}", "{out}" and "{dir}" are replaced
    int status;                     // 0 or 255
    std::string lastLine;           // the console's last line, same replacements
    std::function<void(const TempDir&)> prepare = nullptr;  // more set-up, when needed
    bool skipAsRoot = false;                                // permissions do not bind root
};

void PrintTo(const BadInput& row, std::ostream* os) { *os << row.name; }

std::string substitute(const std::string& text, const TempDir& dir) {
    return salient::testing::replaceAll(text, {{"{in}", dir.file("in.txt")},
                                               {"{out}", dir.file("out.txt")},
                                               {"{dir}", dir.path().string()}});
}

class SalientPointsBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(SalientPointsBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    const BadInput& row = GetParam();
    if (row.skipAsRoot && ::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    TempDir dir;
    writeFile(dir.file("in.txt"), row.input);
    writeFile(dir.file("other.txt"), "unrelated");
    if (row.prepare) row.prepare(dir);
    std::map<std::string, std::string> before = salient::testing::snapshotFiles(dir.path());
    before.erase(dir.file("out.txt"));

    std::vector<std::string> args;
    for (const std::string& arg : row.args) args.push_back(substitute(arg, dir));
    const auto result = runProcess(SALIENT_POINTS_EXE, args);

    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(row.status, result.exitStatus);
    EXPECT_EQ("", result.err);
    ASSERT_FALSE(result.out.empty());
    ASSERT_EQ('\n', result.out.back());
    EXPECT_EQ(substitute(row.lastLine, dir), salient::testing::lastLine(result.out));

    std::map<std::string, std::string> after = salient::testing::snapshotFiles(dir.path());
    if (row.status != 0 && after.count(dir.file("out.txt")) != 0) {
        EXPECT_EQ("", after[dir.file("out.txt")]) << "a failed run leaves its output empty";
    }
    after.erase(dir.file("out.txt"));
    EXPECT_EQ(before, after);
}

const std::string kLongName(5000, 'a');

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
