/*
 * Checks the distances from contour points to an open polyline against worked values and against a
 * plain comparison of each point with each segment. The slow functions are the reference: they
 * share no code with distancesToPolyline, so both would have to go wrong alike for an error to
 * pass. Seeded random shapes and traced contours go through both, and expectSameDistances compares
 * the results point by point. The largest and mean distance and the contour's length are then
 * checked on small inputs.
 */
#include "explore/polyline_distance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "contour/salient_points.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

// The distance to a segment by cases: beyond either end, the distance to that end; otherwise the
// height over the segment's line.
double slowDistance(const salient::Point& p, const salient::Point& a, const salient::Point& b) {
    // The products below would overflow int for coordinates in the hundreds of millions, so the
    // work is done in double.
    const double px = p.x, py = p.y, ax = a.x, ay = a.y, bx = b.x, by = b.y;
    // A dot product of zero or less puts p level with a or behind it. It is also zero when a
    // equals b, so a segment of no length returns here and the division at the end never sees a
    // zero length.
    if ((px - ax) * (bx - ax) + (py - ay) * (by - ay) <= 0.0) return std::hypot(px - ax, py - ay);
    // For p (13, 4) and the segment (0, 0) to (10, 0) this product is 3 * -10 = -30, so the answer
    // is the distance to b, hypot(3, 4) = 5.
    if ((px - bx) * (ax - bx) + (py - by) * (ay - by) <= 0.0) return std::hypot(px - bx, py - by);
    // The cross product is the height times the segment's length. For p (5, 1) and the segment
    // (10, 10) to (0, 0) it is 90 - 50 = 40, and 40 / sqrt(200) is 2 * sqrt(2).
    return std::fabs((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / std::hypot(bx - ax, by - ay);
}

std::vector<double> slowDistances(const Contour& contour, const Contour& polyline) {
    std::vector<double> distances;
    for (const salient::Point& p : contour) {
        // Starting from the first vertex covers a polyline of one vertex, for which the loop below
        // does not run. The polyline must not be empty.
        double best = std::hypot(static_cast<double>(p.x) - polyline[0].x,
                                 static_cast<double>(p.y) - polyline[0].y);
        for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
            best = std::min(best, slowDistance(p, polyline[i], polyline[i + 1]));
        }
        distances.push_back(best);
    }
    return distances;
}

void expectSameDistances(const std::vector<double>& expected, const std::vector<double>& actual,
                         double scale) {
    // The loop indexes both vectors by the first one's size, so a difference in length has to stop
    // it here.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The tolerance grows with the size of the coordinates, as rounding in double does: a
        // scale of 1 allows 2e-9, a scale of 100000 about 1e-4.
        ASSERT_NEAR(expected[i], actual[i], 1e-9 * (1.0 + scale)) << "contour point " << i;
    }
}

struct HandCase {
    const char* name;
    Contour contour;
    Contour polyline;
    std::vector<double> expected;
};

// GoogleTest finds this by the argument's namespace and prints the row's name on a failure in
// place of its bytes, so it must stay in the namespace of HandCase.
void PrintTo(const HandCase& row, std::ostream* os) { *os << row.name; }

class PolylineDistanceByHand : public ::testing::TestWithParam<HandCase> {};

TEST_P(PolylineDistanceByHand, GivesTheWorkedDistances) {
    const std::vector<double> actual = distancesToPolyline(GetParam().contour, GetParam().polyline);
    ASSERT_EQ(GetParam().expected.size(), actual.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(GetParam().expected[i], actual[i], 1e-12) << "contour point " << i;
    }
}

// In the third case (2, 9) is 2 from the upright segment at x = 0 but 1 from the one at y = 10, so
// 1 is expected. In the last case a contour point is given, yet the result is empty, not one entry
// per point.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolylineDistanceByHand,
    ::testing::Values(HandCase{"AboveASegmentAndBeyondItsEnds",
                               {{0, 5}, {13, 4}, {-3, -4}, {5, 0}},
                               {{0, 0}, {10, 0}},
                               {5.0, 5.0, 5.0, 0.0}},
                      HandCase{"SingleVertexIsAPoint", {{0, 0}, {3, 4}}, {{3, 4}}, {5.0, 0.0}},
                      // The point lies beside its own span's segment but nearer a later one.
                      HandCase{"NearestIsAnotherSegment",
                               {{0, 0}, {0, 10}, {2, 9}, {2, 0}},
                               {{0, 0}, {0, 10}, {3, 10}, {3, 0}},
                               {0.0, 0.0, 1.0, 1.0}},
                      // No closing segment: the polyline is open even where its ends coincide with
                      // the contour's.
                      HandCase{"OpenPolylineHasNoClosingSegment",
                               {{0, 0}, {10, 0}, {10, 10}, {5, 1}},
                               {{10, 0}, {10, 10}, {0, 0}},
                               {0.0, 0.0, 0.0, std::sqrt(2.0) * 2.0}},
                      HandCase{"EmptyPolylineGivesNoDistances", {{1, 1}}, {}, {}}));

// Contours and polylines big enough that the grid is used, against the pair-by-pair distances.
TEST(PolylineDistance, MatchesEveryPairComparison) {
    struct Shape {
        const char* name;
        int points;
        double wobble;
        std::uint32_t seed;
        double precision;
    };
    for (const Shape& shape :
         {Shape{"small-detailed", 400, 0.3, 3, 0.5}, Shape{"large-fine", 6000, 0.2, 7, 0.7},
          Shape{"large-coarse", 6000, 0.15, 11, 4.0}, Shape{"huge-coarse", 20000, 0.4, 5, 30.0}}) {
        SCOPED_TRACE(shape.name);
        const Contour contour = testing::traceShape(
            {.approxPoints = shape.points, .wobble = shape.wobble, .seed = shape.seed});
        const Contour approximation = approximateContour(contour, shape.precision);
        expectSameDistances(slowDistances(contour, approximation),
                            distancesToPolyline(contour, approximation), 1.0);
    }

    // Arbitrary polylines whose points are not contour points, spread over big and small ranges.
    for (const std::uint32_t seed : {21u, 22u, 23u}) {
        for (const int spread : {50, 100000, 2000000000}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", spread " + std::to_string(spread));
            std::mt19937 random(seed);
            // Even the largest spread keeps coordinates within one thousand million of zero, so
            // they fit in an int.
            std::uniform_int_distribution<int> coordinate(-spread / 2, spread / 2);
            Contour contour(3000), polyline(300);
            for (salient::Point& p : contour) p = {coordinate(random), coordinate(random)};
            // Dividing by 3 keeps the polyline in the middle third of the range, so many contour
            // points lie well outside it.
            for (salient::Point& p : polyline) p = {coordinate(random) / 3, coordinate(random) / 3};
            expectSameDistances(slowDistances(contour, polyline),
                                distancesToPolyline(contour, polyline), spread);
        }
    }
}

// Points far from a polyline of short segments: more rings than segments before an answer.
TEST(PolylineDistance, FarPointsMatchEveryPairComparison) {
    std::mt19937 random(41);
    std::uniform_int_distribution<int> step(-2, 2);
    Contour polyline(2000);
    // The walk starts at the origin and moves at most 2 along each axis per step, so its 2000
    // vertices stay within 3998 of it. A step of (0, 0) repeats a vertex and gives a segment of no
    // length.
    for (std::size_t i = 1; i < polyline.size(); ++i) {
        polyline[i] = polyline[i - 1] + salient::Point(step(random), step(random));
    }
    Contour contour;
    // x runs from -500000 to 495000 and y from 0 to 540000. The one point with x = 0 is k = 100,
    // where y is 180000, so they all lie beyond the walk's reach.
    for (int k = 0; k < 200; ++k) contour.push_back({k * 5000 - 500000, (k % 7) * 90000});
    // Points on the polyline itself follow, so distances of zero are checked in the same call as
    // the far ones.
    contour.insert(contour.end(), polyline.begin(), polyline.begin() + 100);
    SCOPED_TRACE("seed 41");
    expectSameDistances(slowDistances(contour, polyline), distancesToPolyline(contour, polyline),
                        1e6);
}

TEST(PolylineDistance, SummaryIsTheLargestAndTheMean) {
    // The four distances are 5, 5, 0 and 2: the largest is 5 and the sum is 12.
    const PolylineDistances summary =
        measurePolylineDistances({{0, 5}, {13, 4}, {4, 0}, {5, 2}}, {{0, 0}, {10, 0}});
    EXPECT_DOUBLE_EQ(5.0, summary.largest);
    EXPECT_DOUBLE_EQ(12.0 / 4.0, summary.mean);
    // Without contour points the mean must be 0 and not the NaN of 0 / 0.
    const PolylineDistances empty = measurePolylineDistances({}, {{0, 0}});
    EXPECT_EQ(0.0, empty.largest);
    EXPECT_EQ(0.0, empty.mean);
}

TEST(ContourLength, IsTheOpenPolylineLength) {
    // The sides are 5 and 4; a closing side would add 3.
    EXPECT_DOUBLE_EQ(9.0, contourLength({{0, 0}, {3, 4}, {3, 0}}));
    // No closing segment back to the first point.
    EXPECT_DOUBLE_EQ(20.0, contourLength({{0, 0}, {10, 0}, {0, 0}}));
    EXPECT_EQ(0.0, contourLength({{7, 7}}));
    EXPECT_EQ(0.0, contourLength({}));
    // Differences beyond the 32-bit range stay exact.
    EXPECT_DOUBLE_EQ(4294967295.0, contourLength({{INT32_MIN, 0}, {INT32_MAX, 0}}));
}

}  // namespace
}  // namespace salient
