/*
 * Checks the parsing of the mode argument on its own, then whole runs from argument list to output
 * file. A run takes the program name, input path, output path, precision and mode, and is judged
 * by its return value, console text and written bytes. The expected bytes of the large run come
 * from calling the contour functions directly, so both modes are held against the same kept
 * points.
 */
#include "app/salient_points_run.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>

#include "contour/contour.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

TEST(ModeArgument, TakesTheLeadingIntegerLikeAtoi) {
    // Text without leading digits gives 0, and values beyond int stop at its limits instead of
    // wrapping.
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
    // Neither path exists, so a run that opened files before checking the precision would print a
    // different message.
    const char* args[] = {"salient-points", "/no/such/input", "/no/such/output", "-2", "1"};
    EXPECT_EQ(-1, runSalientPoints(args, console));
    EXPECT_EQ("argc: 5\n3rd argument should be a precision of at least 0 and below 1e30 (got -2)\n",
              console.str());
}

// A wide circular arc keeps nearly every point at precision 0, so both output forms run to
// megabytes, past one write's worth of buffer: every byte must still arrive, in order.
TEST(SalientPointsRun, WritesOutputsOfManyMegabytesWhole) {
    constexpr int kPoints = 300000;
    Contour arc;
    for (int k = 0; k < kPoints; ++k) {
        // The angle runs from 0 to just short of a quarter turn; neighbours lie about 1047 units
        // apart, so rounding never merges two points.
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
    // Guards the premise: with a shorter index list, mode 1 would no longer test output beyond 1
    // MiB.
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

}  // namespace
}  // namespace salient
