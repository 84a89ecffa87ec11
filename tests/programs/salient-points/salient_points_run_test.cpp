#include "programs/salient_points_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>

#include "contour/contour.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

TEST(ModeArgument, TakesTheLeadingIntegerLikeAtoi) {
    const struct {
        const char* text;
        int mode;
    } cases[] = {{"1", 1},
                 {"2", 2},
                 {"1abc", 1},
                 {"  2", 2},
                 {"+2", 2},
                 {"-1", -1},
                 {"abc", 0},
                 {"", 0},
                 {"0", 0},
                 {"3", 3},
                 {"02", 2},
                 {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN},
                 {"1.9", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.mode, parseModeArgument(c.text)) << "text \"" << c.text << "\"";
    }
}

TEST(SalientPointsRun, StopsAtTheArgumentChecksBeforeOpeningAnything) {
    std::ostringstream console;
    const char* args[] = {"salient-points", "/no/such/input", "/no/such/output", "-2", "1"};
    EXPECT_EQ(-1, runSalientPoints(args, console));
    EXPECT_EQ("argc: 5\n3rd argument should be a precision of at least 0 and below 1e30 (got -2)\n",
              console.str());
}

// With standard output as the output file, every line goes to the error stream, and the
// two-stream form's `console` stays empty; the one-stream form keeps them all on its stream.
TEST(SalientPointsRun, SendsTheConsoleToTheErrorStreamWhenTheOutputIsStandardOutput) {
    const char* args[] = {"salient-points", "/no/such/input", "-", "2.5", "1"};
    const std::string expected = "argc: 5\nCannot read file /no/such/input\n";
    std::ostringstream console;
    std::ostringstream errorConsole;
    EXPECT_EQ(-1, runSalientPoints(args, console, errorConsole));
    EXPECT_EQ("", console.str());
    EXPECT_EQ(expected, errorConsole.str());

    std::ostringstream both;
    EXPECT_EQ(-1, runSalientPoints(args, both));
    EXPECT_EQ(expected, both.str());
}

// A wide circular arc keeps nearly every point at precision 0, so both output forms run to
// megabytes, past one write's worth of buffer: every byte must still arrive, in order.
TEST(SalientPointsRun, WritesOutputsOfManyMegabytesWhole) {
    constexpr int kPoints = 300000;
    Contour arc;
    for (int k = 0; k < kPoints; ++k) {
        const double angle = 1.5707963267948966 * k / kPoints;
        arc.emplace_back(static_cast<int>(std::lround(2e8 * std::cos(angle))),
                         static_cast<int>(std::lround(2e8 * std::sin(angle))));
    }
    const Contour kept = approximateContour(arc, 0.0);
    std::string indices = std::to_string(kept.size()) + "\n";
    for (const std::int32_t index : findSalientIndices(arc, kept)) {
        indices += std::to_string(index) + " ";
    }
    const std::string points = formatContourText(kept);
    ASSERT_GT(indices.size(), std::size_t{1} << 20);

    salient::testing::TempDir dir;
    const std::string in = dir.file("in.txt");
    salient::testing::writeFile(in, formatContourText(arc));
    for (const char* mode : {"1", "2"}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        const std::string out = dir.file(std::string("out") + mode + ".txt");
        const char* args[] = {"salient-points", in.c_str(), out.c_str(), "0", mode};
        std::ostringstream console;
        ASSERT_EQ(0, runSalientPoints(args, console)) << console.str();
        ASSERT_EQ(*mode == '1' ? indices : points, salient::testing::readFile(out));
    }
}

// A FIFO as the output: the run opens it write-only, so it waits for a reader (having said what
// it has so far, the argument count) instead of failing or writing into nothing, and the reader
// gets every byte a regular file would.
TEST(SalientPointsRun, WritesIntoAFifoOnceItsReaderComes) {
    salient::testing::TempDir dir;
    const std::string in = dir.file("in.txt");
    Contour contour;
    for (int k = 0; k < 20000; ++k) contour.emplace_back(k, (k * k) % 1009);
    salient::testing::writeFile(in, formatContourText(contour));
    const std::string regular = dir.file("out.txt");
    const std::string fifo = dir.file("out.fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));

    const salient::testing::ProcessResult plain =
        salient::testing::runProcess(SALIENT_POINTS_EXE, {in, regular, "0.5", "2"});
    ASSERT_EQ(0, plain.exitStatus) << plain.out;

    salient::testing::RunningProcess run(SALIENT_POINTS_EXE, {in, fifo, "0.5", "2"});
    ASSERT_EQ(std::optional<std::string>("argc: 5"), run.readLine());
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_LE(0, reader);
    std::string received;
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(reader, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        ASSERT_LE(0, got);
        if (got == 0) break;
        received.append(block, static_cast<std::size_t>(got));
    }
    ::close(reader);
    const salient::testing::ProcessResult result = run.finish();
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(salient::testing::replaceAll(plain.out, {{regular, fifo}}), result.out);
    EXPECT_EQ(salient::testing::readFile(regular), received);
}

}  // namespace
}  // namespace salient
