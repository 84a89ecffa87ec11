// The test contour: its points against known rows, and write-test-sequence as a process.
#include "programs/test_sequence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "contour/contour_text.hpp"
#include "contour/contour_text_writer.hpp"
#include "support/test_support.hpp"

namespace {

using salient::testing::ProcessOptions;
using salient::testing::ProcessResult;
using salient::testing::readFile;
using salient::testing::runProcess;
using salient::testing::TempDir;
using salient::testing::writeFile;

// One expected point: `i` is the index into the contour, `x` and `y` the exact integer coordinates
// there.
struct Row {
    int i;
    int x;
    int y;
};

// The rows fit 100 plus the offset 50·cos or 50·sin of the angle 2πi/200, with the offset
// truncated before 100 is added. At i = 51 the x offset is about -1.57, which truncates to -1 and
// gives 99; truncating the sum 98.43 instead would give 98.
TEST(TestSequence, MatchesKnownRows) {
    // 51, 99 and 101 tell truncation toward zero from rounding: rounding would give (98, 150),
    // (50, 102) and (50, 98).
    const Row rows[] = {
        {0, 150, 100},  {1, 149, 101}, {2, 149, 103},  {25, 135, 135}, {49, 101, 149},
        {50, 100, 150}, {51, 99, 149}, {75, 65, 135},  {99, 51, 101},  {100, 50, 100},
        {101, 51, 99},  {125, 65, 65}, {150, 100, 50}, {175, 135, 65}, {199, 149, 99},
    };
    const salient::Contour points = salient::makeTestSequence();
    // Must stop the test on a mismatch, because the rows index up to 199.
    ASSERT_EQ(points.size(), 200u);
    for (const Row& row : rows) {
        SCOPED_TRACE("point " + std::to_string(row.i));
        const salient::Point p = points[static_cast<std::size_t>(row.i)];
        EXPECT_EQ(p.x, row.x);
        EXPECT_EQ(p.y, row.y);
    }
}

// The box is 100 ± 50 with both ends included, since the points at 0, 50, 100 and 150 lie exactly
// on its edges.
TEST(TestSequence, PointsAreDistinctAndWithinTheCircleBox) {
    const salient::Contour points = salient::makeTestSequence();
    std::set<std::pair<int, int>> seen;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const salient::Point p = points[i];
        SCOPED_TRACE("point " + std::to_string(i) + " (" + std::to_string(p.x) + ", " +
                     std::to_string(p.y) + ")");
        EXPECT_TRUE(p.x >= 50 && p.x <= 150 && p.y >= 50 && p.y <= 150);
        // `emplace` returns false in `second` when the pair is already in the set, so the failure
        // is traced to the later of two equal points.
        EXPECT_TRUE(seen.emplace(p.x, p.y).second) << "repeats an earlier point";
    }
}

// The program takes no path and writes sequence_test.txt into its working directory, so each test
// runs it inside its own `dir_`; repeated runs within one test meet the same file.
class WriteTestSequence : public ::testing::Test {
protected:
    [[nodiscard]] ProcessResult run() const {
        ProcessOptions options;
        options.workingDirectory = dir_.path().string();
        return runProcess(WRITE_TEST_SEQUENCE_EXE, {}, options);
    }
    [[nodiscard]] std::string outputPath() const { return dir_.file("sequence_test.txt"); }

    TempDir dir_;
};

TEST_F(WriteTestSequence, WritesTheContourTextFile) {
    const ProcessResult result = run();
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
    const std::string text = readFile(outputPath());

    // The literal start and end pin the format independently of `formatContourText`, which alone
    // could not show a mistake shared by the formatter and the program.
    EXPECT_TRUE(text.starts_with("200\n150 100 149 101 149 103 ")) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with(" 149 99 ")) << text.substr(text.size() - 20);
    EXPECT_EQ(text, salient::formatContourText(salient::makeTestSequence()));
}

TEST_F(WriteTestSequence, ReadsBackAsTheSamePoints) {
    ASSERT_EQ(run().exitStatus, 0);
    const salient::Result<salient::ContourText> read =
        salient::readContourText(readFile(outputPath()), "sequence_test.txt");
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(read.value().count, 200);
    EXPECT_TRUE(read.value().contour == salient::makeTestSequence());
}

TEST_F(WriteTestSequence, ReplacesAnEarlierFile) {
    ASSERT_EQ(run().exitStatus, 0);
    const std::string firstRun = readFile(outputPath());
    // A longer file first, so that a write without truncation would leave a tail behind.
    writeFile(outputPath(), std::string(firstRun.size() * 2, 'x'));
    ASSERT_EQ(run().exitStatus, 0);
    EXPECT_EQ(readFile(outputPath()), firstRun);
    // This run replaces a file of exactly the right length, where the one before replaced a longer
    // one.
    ASSERT_EQ(run().exitStatus, 0);
    EXPECT_EQ(readFile(outputPath()), firstRun);
}

TEST_F(WriteTestSequence, OpenFailureIsReported) {
    // A directory cannot be opened for writing by any user, root included, so this needs no
    // permission bits.
    std::filesystem::create_directory(outputPath());
    const ProcessResult result = run();
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, "Cannot open file sequence_test.txt for writing\n");
}

TEST_F(WriteTestSequence, FullDiskIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // /dev/full opens normally and refuses every write with "no space left", so the run gets past
    // the open and must report the write instead.
    std::filesystem::create_symlink("/dev/full", outputPath());
    const ProcessResult result = run();
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, "Cannot write file sequence_test.txt\n");
}

}  // namespace
