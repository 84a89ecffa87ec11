// The explorer's counts, sweeps and bisection with the contour taken as a closed curve, against
// cv::approxPolyDP with closed=true and against distances measured to the closed polygon.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "explore/polyline_distance.hpp"
#include "explore/precision_search.hpp"
#include "support/opencv_reference.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

// Checks the closed mode of the explorer in three steps that build on each other. The same four
// contours and one list of precisions serve the tests, each of which builds the contours anew. The
// first test ties approximateAtPrecision and countSalientPoints to the OpenCV reference, the
// second compares sweep rows with distances measured independently, and the last uses
// countSalientPoints, by then tied to the reference, to judge what searchPrecisionForPoints
// returns.
struct NamedContour {
    std::string name;
    Contour contour;
};

std::vector<NamedContour> closedContours() {
    std::vector<NamedContour> contours = {
        {"traced open", testing::traceShape({.approxPoints = 600, .seed = 4})},
        {"traced with its start repeated at the end",
         testing::traceShape({.approxPoints = 500, .startFraction = 0.3, .closeLoop = true})},
        {"traced wobbly, repeated points",
         testing::traceShape({.approxPoints = 400, .wobble = 0.35, .seed = 9, .repeatEvery = 7})}};
    std::mt19937 random(23);
    std::uniform_int_distribution<int> step(-3, 3);
    // Point 0 keeps its default value and the loop starts at 1, because each point is built from
    // the one before it. A step of (0, 0) can be drawn, so neighbours may coincide.
    Contour walk(300);
    for (std::size_t i = 1; i < walk.size(); ++i) {
        walk[i] = walk[i - 1] + Point(step(random), step(random));
    }
    contours.push_back({"random walk, seed 23", walk});
    return contours;
}

// Sweep rows are matched to this list by index. It runs from 0, where no deviation is allowed, to
// 1000, far coarser than a side of 10 or a step of 3.
const std::vector<float> kPrecisions = {0.0f, 0.5f, 1.0f, 2.5f, 7.0f, 30.0f, 1000.0f};

TEST(ClosedApproximation, KeepsWhatApproxPolyDpClosedKeeps) {
    for (const NamedContour& named : closedContours()) {
        SCOPED_TRACE(named.name);
        for (const float precision : kPrecisions) {
            SCOPED_TRACE(precision);
            const Contour reference =
                testing::referenceApproxPolyDP(named.contour, precision, true);
            const Approximation approximation =
                approximateAtPrecision(named.contour, precision, true);
            EXPECT_EQ(reference, approximation.vertices);
            EXPECT_EQ(reference.size(), countSalientPoints(named.contour, precision, true));
            // The loop below indexes both vectors with one k, so a difference in length has to end
            // the test here.
            ASSERT_EQ(approximation.vertices.size(), approximation.positions.size());
            for (std::size_t k = 0; k < approximation.positions.size(); ++k) {
                // Positions are indices into the input contour. at() throws on an index outside
                // it, so a bad position is reported instead of being read.
                EXPECT_EQ(approximation.vertices[k],
                          named.contour.at(static_cast<std::size_t>(approximation.positions[k])))
                    << k;
            }
            // Without closed, the same routine is the open approximation.
            EXPECT_EQ(testing::referenceApproxPolyDP(named.contour, precision, false),
                      approximateAtPrecision(named.contour, precision).vertices);
        }
    }
}

TEST(ClosedApproximation, SweepMeasuresTheClosedPolygon) {
    for (const NamedContour& named : closedContours()) {
        SCOPED_TRACE(named.name);
        const std::vector<SweepRow> rows = sweepPrecisions(named.contour, kPrecisions, true);
        ASSERT_EQ(kPrecisions.size(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE(kPrecisions[r]);
            Contour polygon = testing::referenceApproxPolyDP(named.contour, kPrecisions[r], true);
            EXPECT_EQ(polygon.size(), rows[r].points);
            // measurePolylineDistances takes its vertices as an open line, so the first vertex is
            // repeated to add the closing side. The point count is compared before this, since the
            // repeat would make it one too large.
            polygon.push_back(polygon.front());
            const PolylineDistances distances = measurePolylineDistances(named.contour, polygon);
            EXPECT_EQ(distances.largest, rows[r].largestDistance);
            EXPECT_EQ(distances.mean, rows[r].meanDistance);
        }
    }
    // (0,5) lies on the side from (0,10) back to (0,0), which only the closed polygon has: the
    // open polyline through the same vertices leaves it 5 away.
    const Contour square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}};
    const std::vector<SweepRow> closed = sweepPrecisions(square, std::vector<float>{1.0f}, true);
    ASSERT_EQ(4u, closed.at(0).points);
    EXPECT_EQ(0.0, closed[0].largestDistance);
    EXPECT_EQ(5.0,
              measurePolylineDistances(square, approximateAtPrecision(square, 1.0f, true).vertices)
                  .largest);
}

TEST(ClosedApproximation, ClosedLengthJoinsTheLastPointToTheFirst) {
    // The sides are 5 and 4, and the closing one from (3, 0) to (0, 0) is 3, which gives 12. Two
    // points count their distance there and back, 5 + 5.
    EXPECT_DOUBLE_EQ(12.0, closedContourLength({{0, 0}, {3, 4}, {3, 0}}));
    EXPECT_DOUBLE_EQ(10.0, closedContourLength({{0, 0}, {3, 4}}));
    EXPECT_DOUBLE_EQ(20.0, closedContourLength({{0, 0}, {10, 0}, {0, 0}}));
    EXPECT_EQ(0.0, closedContourLength({{7, 7}}));
    EXPECT_EQ(0.0, closedContourLength({}));
}

// The search's answer is a step of the closed count to at most the target; a closed curve comes
// down to one point, so a target of 1 is searched and only 0 is not.
TEST(ClosedApproximation, SearchFindsAStepOfTheClosedCount) {
    for (const NamedContour& named : closedContours()) {
        SCOPED_TRACE(named.name);
        const Contour& contour = named.contour;
        const std::size_t atZero = countSalientPoints(contour, 0.0f, true);
        EXPECT_EQ(PointsSearchOutcome::kBelowOne,
                  searchPrecisionForPoints(contour, 0, true).outcome);
        for (const std::size_t target : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                         std::size_t{5}, std::size_t{8}, std::size_t{13}}) {
            SCOPED_TRACE(target);
            const PointsSearch search = searchPrecisionForPoints(contour, target, true);
            // When even precision 0 keeps no more than the target, there is nothing to bisect and
            // the remaining checks do not apply.
            if (atZero <= target) {
                EXPECT_EQ(PointsSearchOutcome::kAllPointsWithin, search.outcome);
                continue;
            }
            ASSERT_EQ(PointsSearchOutcome::kFound, search.outcome);
            EXPECT_LE(search.count, target);
            EXPECT_EQ(search.count, countSalientPoints(contour, search.precision, true));
            // The next float towards zero must still keep too many points, which proves that the
            // answer sits exactly on a step. The precision is above 0 here, because the count at 0
            // exceeds the target.
            const float below = std::nextafter(search.precision, 0.0f);
            EXPECT_GT(countSalientPoints(contour, below, true), target);
            EXPECT_EQ(search.countBelow, countSalientPoints(contour, below, true));
            // Two points of a closed curve are never further apart than its length; the factor
            // leaves room for rounding to float.
            EXPECT_LE(search.precision, static_cast<float>(closedContourLength(contour)) * 1.0001f);
        }
    }
}

}  // namespace
}  // namespace salient
