/*
 * Checks the search for the smallest precision that keeps at most a given number of points, the
 * table of precisions and the text form of a precision. The search is compared with direct counts
 * from countSalientPoints, first on a coarse scan of several contours and then float by float on a
 * small one. Targets that need no search have their own outcomes and their own test. Sweep rows
 * are recomputed from approximateContour, and printed precisions must read back as the same bits.
 */
#include "explore/precision_search.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "contour/contour_text.hpp"
#include "contour/precision.hpp"
#include "contour/salient_points.hpp"
#include "explore/polyline_distance.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

struct NamedContour {
    std::string name;
    Contour contour;
};

// A function that returns a value cannot use ASSERT, so a sample that fails to load is reported by
// EXPECT and replaced by an empty contour, and value() is not called on it.
std::vector<NamedContour> searchContours() {
    const Result<ContourText> blob =
        readContourText(testing::readFile(SALIENT_SAMPLE_BLOB), SALIENT_SAMPLE_BLOB);
    EXPECT_TRUE(blob.ok()) << blob.message();
    std::vector<NamedContour> contours = {
        {"blob sample", blob.ok() ? blob.value().contour : Contour{}}};
    contours.push_back({"traced open", testing::traceShape({.approxPoints = 600, .seed = 4})});
    contours.push_back(
        {"traced wobbly, repeated points",
         testing::traceShape({.approxPoints = 400, .wobble = 0.35, .seed = 9, .repeatEvery = 7})});
    // Ends that coincide: the approximation treats the contour as closed.
    contours.push_back(
        {"traced closed",
         testing::traceShape({.approxPoints = 500, .startFraction = 0.3, .closeLoop = true})});
    std::mt19937 random(17);
    std::uniform_int_distribution<int> step(-3, 3);
    // Starts at the origin with steps of up to 3 along each axis, zero included, so the walk can
    // cross itself and repeat points.
    Contour walk(300);
    for (std::size_t i = 1; i < walk.size(); ++i) {
        walk[i] = walk[i - 1] + salient::Point(step(random), step(random));
    }
    contours.push_back({"random walk, seed 17", walk});
    return contours;
}

// For each target, the bisection's answer against a scan of 4096 precisions from 0 to the
// length: the answer is a step of the count to at most the target; where the scanned counts fall
// monotonically, it lies between the last scanned precision above the target and the first at
// or below it.
TEST(PointsSearch, AgreesWithADirectScan) {
    for (const NamedContour& named : searchContours()) {
        SCOPED_TRACE(named.name);
        const Contour& contour = named.contour;
        const double length = contourLength(contour);
        std::vector<float> grid;
        std::vector<std::size_t> counts;
        // Both ends are included, which makes 4097 entries: the first count is at precision 0 and
        // the last at the full length.
        for (int j = 0; j <= 4096; ++j) {
            grid.push_back(static_cast<float>(length * j / 4096.0));
            counts.push_back(countSalientPoints(contour, grid.back()));
        }
        // A larger precision may now and then keep more points, so a rise is recorded here rather
        // than failed. It only switches off the bracket check further down.
        bool monotone = true;
        for (std::size_t j = 1; j < counts.size(); ++j) monotone &= counts[j] <= counts[j - 1];

        // Targets from counts.front() up need no search and are left to another test. The step
        // grows with the target: 2, 3 and so on to 8, then 10, 12, 14, 16, 19.
        for (std::size_t target = 2; target < counts.front(); target += 1 + target / 8) {
            SCOPED_TRACE("at most " + std::to_string(target) + " points");
            const PointsSearch search = searchPrecisionForPoints(contour, target);
            // The target is missed even at the contour's whole length, so the search must say so
            // and there is no precision to check.
            if (counts.back() > target) {
                EXPECT_EQ(PointsSearchOutcome::kNoneWithinLength, search.outcome);
                continue;
            }
            ASSERT_EQ(PointsSearchOutcome::kFound, search.outcome);
            EXPECT_LE(search.count, target);
            EXPECT_EQ(search.count, countSalientPoints(contour, search.precision));
            // The next float towards zero must still keep too many points, which shows that the
            // answer sits exactly on a drop of the count.
            const float below = std::nextafter(search.precision, 0.0f);
            EXPECT_GT(countSalientPoints(contour, below), target);
            EXPECT_EQ(search.countBelow, countSalientPoints(contour, below));
            // Halving a range of 32-bit patterns takes at most 32 steps, so the bound leaves two
            // approximations over.
            EXPECT_LE(search.approximations, 34);
            if (monotone) {
                // The loop bound on target makes counts[0] larger than it, and the check above
                // makes the last count no larger. The scan therefore stops inside the vector with
                // first at least 1, and first - 1 is a valid index.
                std::size_t first = 0;
                while (counts[first] > target) ++first;
                EXPECT_GT(search.precision, grid[first - 1]);
                EXPECT_LE(search.precision, grid[first]);
            }
        }
    }
}

// On a small contour, every float between two scanned precisions is tried: the bisection finds
// the smallest precision that keeps at most the target.
TEST(PointsSearch, FindsTheSmallestFloatWhereTheCountDrops) {
    const Contour contour = testing::traceShape({.approxPoints = 60, .wobble = 0.3, .seed = 2});
    const double length = contourLength(contour);
    for (const std::size_t target : {3u, 6u, 10u}) {
        SCOPED_TRACE("at most " + std::to_string(target) + " points");
        // Two grids narrow the range, then each float in it is tried in turn.
        float exact = 0.0f;
        // Each pass stops one step short of the first drop it meets, and the next starts there. If
        // the count drops at 0.1 of the length, the first pass stops at 6/64 and the second at
        // 409/4096.
        for (const double parts : {64.0, 4096.0}) {
            const float step = static_cast<float>(length / parts);
            float low = exact;
            while (countSalientPoints(contour, low + step) > target) low += step;
            exact = low;
        }
        // Steps to the very next float each time, so no candidate is passed over. The earlier
        // passes keep this walk short.
        while (countSalientPoints(contour, exact) > target) {
            exact = std::nextafter(exact, HUGE_VALF);
        }
        const PointsSearch search = searchPrecisionForPoints(contour, target);
        ASSERT_EQ(PointsSearchOutcome::kFound, search.outcome);
        // Comparing bit patterns allows no rounding: a neighbouring float fails.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(exact),
                  std::bit_cast<std::uint32_t>(search.precision))
            << exact << " against " << search.precision;
    }
}

TEST(PointsSearch, AnswersTargetsOutsideTheSearchDirectly) {
    const Contour contour = testing::traceShape({.approxPoints = 300, .seed = 5});
    const std::size_t atZero = countSalientPoints(contour, 0.0f);
    // With more than two points at precision 0, the targets 0 and 1 below really are too small for
    // this contour.
    ASSERT_GT(atZero, 2u);

    for (const std::size_t target : {std::size_t{0}, std::size_t{1}}) {
        const PointsSearch search = searchPrecisionForPoints(contour, target);
        EXPECT_EQ(PointsSearchOutcome::kBelowTwo, search.outcome) << target;
    }
    // The first target equals the count, where "at most" already holds. The last is beyond 32
    // bits: cut to 32 it would become 0 and give kBelowTwo.
    for (const std::size_t target : {atZero, atZero + 1, std::size_t{1} << 40}) {
        const PointsSearch search = searchPrecisionForPoints(contour, target);
        EXPECT_EQ(PointsSearchOutcome::kAllPointsWithin, search.outcome) << target;
        EXPECT_EQ(0.0f, search.precision);
        EXPECT_EQ(atZero, search.count);
    }
    // A single point is at most any positive target at precision 0.
    const PointsSearch single = searchPrecisionForPoints({{4, 4}}, 1);
    // The target is below two here as well, but a contour that already fits is answered first.
    EXPECT_EQ(PointsSearchOutcome::kAllPointsWithin, single.outcome);
    EXPECT_EQ(1u, single.count);
}

TEST(PrecisionSweep, RowsHoldCountsDistancesAndShares) {
    const Contour contour = testing::traceShape({.approxPoints = 800, .wobble = 0.3, .seed = 8});
    const std::vector<float> precisions = defaultSweepPrecisions();
    // Each precision is sqrt(2) times the one before, so 16 steps multiply 0.25 by 256 and end at
    // 64.
    ASSERT_EQ(17u, precisions.size());
    EXPECT_EQ(0.25f, precisions.front());
    EXPECT_EQ(64.0f, precisions.back());
    EXPECT_EQ(static_cast<float>(0.25 * std::sqrt(2.0)), precisions[1]);

    const std::vector<SweepRow> rows = sweepPrecisions(contour, precisions);
    ASSERT_EQ(precisions.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("precision " + std::to_string(rows[i].precision));
        const Contour approximation = approximateContour(contour, rows[i].precision);
        EXPECT_EQ(precisions[i], rows[i].precision);
        EXPECT_EQ(approximation.size(), rows[i].points);
        // No bound by the precision: OpenCV's last pass over the vertices may leave points a
        // little beyond it.
        EXPECT_LE(rows[i].meanDistance, rows[i].largestDistance);
        // The share is a fraction of the contour's points, not a percentage.
        EXPECT_DOUBLE_EQ(static_cast<double>(rows[i].points) / static_cast<double>(contour.size()),
                         rows[i].keptShare);
    }
}

TEST(PrecisionText, ReadsBackAsTheSameFloatAndStaysShort) {
    EXPECT_EQ("2.5", formatPrecision(2.5f));
    EXPECT_EQ("0", formatPrecision(0.0f));
    EXPECT_EQ("0.1", formatPrecision(0.1f));
    std::mt19937 random(31);
    // Drawing bit patterns rather than values spreads the draws over all exponents up to 1e30,
    // subnormal numbers included. The range holds no negative number, infinity or NaN.
    std::uniform_int_distribution<std::uint32_t> bits(0, std::bit_cast<std::uint32_t>(1e30f) - 1);
    for (int i = 0; i < 20000; ++i) {
        const float value = std::bit_cast<float>(bits(random));
        const std::string text = formatPrecision(value);
        const std::optional<float> read = readPrecisionArgument(text);
        ASSERT_TRUE(read.has_value()) << "seed 31, draw " << i << ": " << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(*read))
            << "seed 31, draw " << i << ": " << text;
        // Nine significant digits identify any float; with a point and an exponent such as e-38
        // that makes 14 characters.
        ASSERT_LE(text.size(), 15u) << text;
    }
}

}  // namespace
}  // namespace salient
