// The note of every program that reads contour text files, for a file that holds more after the
// points its count announces: on the stream of the program's messages, on standard error where
// standard output carries data or the program is otherwise silent, and never a change of status.
// A stream is not read past the last point: its writer may keep it open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::replaceAll;
using testing::runProcess;
using testing::TempDir;

// Three lines of two numbers and no count line: the first number is taken for the count.
const char* const kNoCountLine = "1 2\n3 4\n5 6";
const char* const kNumbersNote =
    "Note: {in} holds 3 more numbers after its 1 point; the count on its first line decides\n";
const char* const kTextNote =
    "Note: {in} holds more text after its 2 points; the count on its first line decides\n";

struct NoteRow {
    const char* name;
    const char* executable;
    std::string input;              // the bytes of {in}
    std::vector<std::string> args;  // argv[1] on; {in} and {dir} replaced
    int status;
    // The whole of standard output and of standard error, or with `outHasData` only standard
    // error and a standard output without any note.
    std::string out = {};
    std::string err = {};
    bool outHasData = false;
};

void PrintTo(const NoteRow& row, std::ostream* os) { *os << row.name; }

class ContourRestNote : public ::testing::TestWithParam<NoteRow> {};

TEST_P(ContourRestNote, GoesWithTheMessagesAndKeepsTheStatus) {
    const NoteRow& row = GetParam();
    const TempDir dir;
    const std::string in = dir.file("in.txt");
    testing::writeFile(in, row.input);
    const auto fill = [&](const std::string& text) {
        return replaceAll(text, {{"{in}", in}, {"{dir}", dir.path()}});
    };
    std::vector<std::string> args;
    for (const std::string& arg : row.args) args.push_back(fill(arg));
    const testing::ProcessResult result = runProcess(row.executable, args);
    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(row.status, result.exitStatus);
    EXPECT_EQ(fill(row.err), result.err);
    if (row.outHasData) {
        EXPECT_EQ(std::string::npos, result.out.find("Note")) << result.out;
    } else {
        EXPECT_EQ(fill(row.out), result.out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ContourRestNote,
    ::testing::Values(
        NoteRow{.name = "SalientPointsNumbers",
                .executable = SALIENT_POINTS_EXE,
                .input = kNoCountLine,
                .args = {"{in}", "{dir}/out.txt", "2.5", "1"},
                .status = 0,
                .out = std::string("argc: 5\n") + kNumbersNote +
                       "Compute salient points...\n  1 original contour points\n"
                       "  1 salient points\n{dir}/out.txt written\n",
                .err = ""},
        NoteRow{.name = "SalientPointsTextOnStandardOutput",
                .executable = SALIENT_POINTS_EXE,
                .input = "2\n0 0 5 5\nx y\n",
                .args = {"{in}", "-", "2.5", "2"},
                .status = 0,
                .out = "2\n0 0 5 5 ",
                .err = std::string("argc: 5\n") + kTextNote +
                       "Compute salient points...\n  2 original contour points\n"
                       "  2 salient points\n- written\n"},
        NoteRow{.name = "SalientPointsDevStdout",
                .executable = SALIENT_POINTS_EXE,
                .input = kNoCountLine,
                .args = {"{in}", "/dev/stdout", "2.5", "1"},
                .status = 0,
                .out = "1\n0 ",
                .err = std::string("argc: 5\n") + kNumbersNote +
                       "Compute salient points...\n  1 original contour points\n"
                       "  1 salient points\n/dev/stdout written\n"},
        // The note comes before a refusal found in the points, and changes nothing of it.
        NoteRow{.name = "SalientPointsNoteThenRefusal",
                .executable = SALIENT_POINTS_EXE,
                .input = "2\n-2000000000 0 2000000000 0 7",
                .args = {"{in}", "{dir}/out.txt", "2.5", "1"},
                .status = 255,
                .out = "argc: 5\nNote: {in} holds 1 more number after its 2 points; the count on "
                       "its first line decides\nBad contour file {in}: its points spread over "
                       "more than 2147483647 along x or y, beyond what the approximation computes "
                       "exactly\n",
                .err = ""},
        NoteRow{.name = "SalientPointsWrittenFormHasNone",
                .executable = SALIENT_POINTS_EXE,
                .input = "2\n0 0 5 5 \n",
                .args = {"{in}", "{dir}/out.txt", "2.5", "1"},
                .status = 0,
                .out = "argc: 5\nCompute salient points...\n  2 original contour points\n"
                       "  2 salient points\n{dir}/out.txt written\n",
                .err = ""},
        NoteRow{.name = "ExploreSweep",
                .executable = SALIENT_EXPLORE_EXE,
                .input = "2\n0 0 5 5\nx y\n",
                .args = {"{in}"},
                .status = 0,
                .err = std::string("salient-explore: ") + kTextNote,
                .outHasData = true},
        NoteRow{.name = "ExploreCsv",
                .executable = SALIENT_EXPLORE_EXE,
                .input = kNoCountLine,
                .args = {"{in}", "--csv"},
                .status = 0,
                .err = std::string("salient-explore: ") + kNumbersNote,
                .outHasData = true},
        NoteRow{.name = "ExplorePictureOnStandardOutput",
                .executable = SALIENT_EXPLORE_EXE,
                .input = "2\n0 0 5 5\nx y\n",
                .args = {"{in}", "--svg", "-"},
                .status = 0,
                .err = std::string("salient-explore: ") + kTextNote +
                       "- written: 2 salient points of 2 at precision 2.5\n",
                .outHasData = true},
        NoteRow{.name = "ExplorePictureFile",
                .executable = SALIENT_EXPLORE_EXE,
                .input = "2\n0 0 5 5\nx y\n",
                .args = {"{in}", "--svg", "{dir}/p.svg"},
                .status = 0,
                .out = "{dir}/p.svg written: 2 salient points of 2 at precision 2.5\n",
                .err = std::string("salient-explore: ") + kTextNote},
        // Each contour gets its own note as it is read; the run is otherwise silent.
        NoteRow{.name = "MakeRegionFile",
                .executable = MAKE_REGION_FILE_EXE,
                .input = kNoCountLine,
                .args = {"{dir}/out.region", "{in}", "{in}"},
                .status = 0,
                .out = "",
                .err = std::string(kNumbersNote) + kNumbersNote},
        // A later contour that is refused ends the run as before; the note of the first stays.
        NoteRow{.name = "MakeRegionFileThenRefusal",
                .executable = MAKE_REGION_FILE_EXE,
                .input = kNoCountLine,
                .args = {"{dir}/out.region", "{in}", "/dev/null"},
                .status = 255,
                .out = "Bad contour file /dev/null: the point count is missing (the file holds no "
                       "number)\n",
                .err = kNumbersNote}),
    [](const auto& row) { return std::string(row.param.name); });

// Standard input that is a regular file is read as one: its size is known, so its rest is.
TEST(ContourRestNoteStandardInput, ARegularFileOnStandardInputGetsItsNote) {
    const TempDir dir;
    testing::writeFile(dir.file("in.txt"), kNoCountLine);
    testing::ProcessOptions fromFile;
    fromFile.stdinPath = dir.file("in.txt");
    const testing::ProcessResult result =
        runProcess(SALIENT_POINTS_EXE, {"-", dir.file("out.txt"), "2.5", "1"}, fromFile);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ(std::string("argc: 5\n") + replaceAll(kNumbersNote, {{"{in}", "-"}}) +
                  "Compute salient points...\n  1 original contour points\n  1 salient points\n" +
                  dir.file("out.txt") + " written\n",
              result.out);
}

// A FIFO on standard input whose writer sends the points and more, then holds it open: the run
// ends while it is held, with no note, since what follows the points is not read.
TEST(ContourRestNoteStandardInput, AHeldPipeIsNotReadPastTheLastPoint) {
    struct Case {
        const char* name;
        const char* executable;
        std::vector<std::string> args;
        std::string out;  // all of standard output
    };
    const TempDir dir;
    const Case cases[] = {
        {"salient-points",
         SALIENT_POINTS_EXE,
         {"-", dir.file("out.txt"), "2.5", "1"},
         "argc: 5\nCompute salient points...\n  1 original contour points\n  1 salient points\n" +
             dir.file("out.txt") + " written\n"},
        {"salient-explore",
         SALIENT_EXPLORE_EXE,
         {"-", "--points", "3"},
         "precision 0 gives 1 salient points, already at most 3 (the contour has 1 points)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fifo = dir.file(std::string(c.name) + ".fifo");
        ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
        std::atomic<bool> writerClosed = false;
        std::promise<void> runEnded;
        std::thread writer([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            const std::string text = std::string(kNoCountLine) + " 7 8\n";
            EXPECT_EQ(static_cast<ssize_t>(text.size()), ::write(fd, text.data(), text.size()));
            runEnded.get_future().wait_for(std::chrono::seconds(20));
            writerClosed = true;
            ::close(fd);
        });
        testing::ProcessOptions fromFifo;
        fromFifo.stdinPath = fifo;
        const testing::ProcessResult result = runProcess(c.executable, c.args, fromFifo);
        const bool endedWhileHeld = !writerClosed;
        runEnded.set_value();
        writer.join();
        EXPECT_TRUE(endedWhileHeld);
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_EQ(c.out, result.out);
        EXPECT_EQ("", result.err);
    }
}

}  // namespace
}  // namespace salient
