#include "contour/salient_points.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/traced_shapes.hpp"

namespace salient {
namespace {

struct MappingCase {
    // Also becomes part of the test's name, so googletest needs it unique and made of letters,
    // digits or underscores.
    const char* name;
    Contour contour;
    Contour vertices;
    // One entry per vertex, in vertex order; -1 marks a vertex that was not mapped.
    SalientIndices expected;
};

// Rows print as their names in test listings and failures.
void PrintTo(const MappingCase& row, std::ostream* os) { *os << row.name; }

class SalientIndexMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(SalientIndexMapping, MapsEachVertexToItsContourIndex) {
    EXPECT_EQ(GetParam().expected, findSalientIndices(GetParam().contour, GetParam().vertices));
}

// The form that writes into a caller's vector leaves nothing of what the vector held, longer or
// shorter than the answer.
TEST_P(SalientIndexMapping, WrittenIntoAHeldVectorReplacesItsContent) {
    for (const std::size_t held : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
        SalientIndices indices(held, 77);
        findSalientIndices(GetParam().contour, GetParam().vertices, indices);
        EXPECT_EQ(GetParam().expected, indices) << held << " values held before";
    }
}

// The rows pin down a search that moves forward through the contour and may go round once more.
// With (3,0) at indices 1 and 3, the vertex after index 0 gets 1. Vertices found at 2 and 3 can be
// followed by one at 0. A vertex that matches nothing uses up the search, so the (1,0) after (9,9)
// also gets -1 although it is on the contour.
INSTANTIATE_TEST_SUITE_P(Cases, SalientIndexMapping,
                         ::testing::Values(MappingCase{"VerticesInContourOrder",
                                                       {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}},
                                                       {{0, 0}, {2, 0}, {4, 2}},
                                                       {0, 2, 4}},
                                           MappingCase{
                                               "RepeatedPointTakesFirstIndexAfterThePrevious",
                                               {{0, 0}, {3, 0}, {6, 0}, {3, 0}, {3, 5}},
                                               {{0, 0}, {3, 0}, {3, 5}},
                                               {0, 1, 4}},
                                           MappingCase{"WrappedVerticesUseTheSecondPass",
                                                       {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
                                                       {{2, 0}, {3, 0}, {0, 0}},
                                                       {2, 3, 0}},
                                           MappingCase{"StopsOnceEveryVertexIsMapped",
                                                       {{0, 0}, {5, 0}, {0, 0}},
                                                       {{0, 0}, {5, 0}},
                                                       {0, 1}},
                                           MappingCase{"NoVertices", {{0, 0}, {1, 1}}, {}, {}},
                                           MappingCase{"VertexOnNoContourPointStaysUnmapped",
                                                       {{0, 0}, {1, 0}},
                                                       {{0, 0}, {9, 9}, {1, 0}},
                                                       {0, -1, -1}}),
                         [](const auto& row) { return std::string(row.param.name); });

// What any correct approximation of a traced contour must satisfy, whatever OpenCV's internals.
TEST(ApproximateContour, KeepsContourPointsThatMapBackInOrder) {
    for (const bool closeLoop : {false, true}) {
        for (const double precision : {0.0, 1.0, 2.5, 10.0}) {
            SCOPED_TRACE("closed " + std::to_string(closeLoop) + ", precision " +
                         std::to_string(precision));
            testing::TracedShape shape;
            shape.approxPoints = 1500;
            shape.startFraction = 0.37;
            shape.closeLoop = closeLoop;
            const Contour contour = testing::traceShape(shape);
            const Contour approximation = approximateContour(contour, precision);
            // Stops here on an empty result, since front() and back() are read below.
            ASSERT_GE(approximation.size(), 2u);
            const SalientIndices indices = findSalientIndices(contour, approximation);
            int descents = 0;
            for (std::size_t k = 0; k < indices.size(); ++k) {
                // Must abort rather than continue: -1 cast to std::size_t would index far outside
                // the contour.
                ASSERT_GE(indices[k], 0) << "vertex " << k << " is no contour point";
                EXPECT_EQ(contour[static_cast<std::size_t>(indices[k])], approximation[k]);
                // An equal index counts as a descent too, so two vertices sharing one contour
                // point are caught. Indices 40, 90, 10 give one descent.
                if (k > 0 && indices[k] <= indices[k - 1]) ++descents;
            }
            if (closeLoop) {
                EXPECT_LE(descents, 1);  // one wrap at most
            } else {
                EXPECT_EQ(descents, 0);
                EXPECT_EQ(contour.front(), approximation.front());
                EXPECT_EQ(contour.back(), approximation.back());
            }
            // Simplifying the simplified curve again keeps it as it is.
            if (!closeLoop) {
                EXPECT_EQ(approximation, approximateContour(approximation, precision));
            }
        }
    }
}

TEST(ApproximateContour, KnowsWhichSpreadOfPointsItComputesExactly) {
    EXPECT_TRUE(fitsApproximation(Contour{}));
    EXPECT_TRUE(fitsApproximation(Contour{{INT32_MAX, INT32_MIN}}));
    // The widest spread accepted: 1073741823 - (-1073741824) is 2147483647, exactly INT32_MAX. One
    // more, as in the next check, no longer fits in 32 bits.
    EXPECT_TRUE(
        fitsApproximation(Contour{{-1073741824, 0}, {1073741823, 0}, {0, INT32_MAX}, {0, 0}}));
    EXPECT_FALSE(fitsApproximation(Contour{{-1073741824, 0}, {1073741824, 0}}));
    EXPECT_FALSE(fitsApproximation(Contour{{0, INT32_MIN}, {0, 0}, {0, 1}}));
}

TEST(ApproximateContour, GivesNoVerticesForAPrecisionOutOfRange) {
    const Contour contour{{0, 0}, {1, 1}, {2, 0}};
    for (const double precision : {-1.0, 1e30, std::nan("")}) {
        EXPECT_TRUE(approximateContour(contour, precision).empty()) << precision;
    }
    // The largest double below 1e30 is still accepted, and at that tolerance the middle point is
    // dropped, leaving the two ends.
    EXPECT_EQ(approximateContour(contour, std::nextafter(1e30, 0.0)).size(), 2u);
}

// ---- Threads ---------------------------------------------------------------------------------

// A contour on a 4 x 4 grid, so that every point comes back thousands of times: the first match
// of a vertex usually lies well before the position it was kept at.
Contour crowdedContour(std::uint32_t seed, std::size_t points) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> cell(0, 3);
    Contour contour;
    contour.reserve(points);
    while (contour.size() < points) contour.emplace_back(cell(random), cell(random));
    return contour;
}

struct ThreadedMappingCase {
    const char* name;
    Contour contour;
    std::vector<std::int32_t> positions;  // the vertices are the contour's points there
};

void PrintTo(const ThreadedMappingCase& row, std::ostream* os) { *os << row.name; }

std::vector<ThreadedMappingCase> threadedMappingCases() {
    std::vector<ThreadedMappingCase> rows;
    const std::size_t n = kMappingTeamPoints + 12345;
    {
        // Kept positions a few points apart: most first matches come before the kept position,
        // many before the previous vertex's kept position.
        Contour contour = crowdedContour(91, n);
        std::mt19937 random(92);
        std::uniform_int_distribution<int> gap(1, 9);
        std::vector<std::int32_t> positions;
        for (std::int64_t at = 0; at < static_cast<std::int64_t>(n); at += gap(random)) {
            positions.push_back(static_cast<std::int32_t>(at));
        }
        rows.push_back({"CrowdedCloseVertices", contour, positions});
        // Positions far apart, across the units the contour is cut into.
        std::vector<std::int32_t> sparse;
        for (std::size_t k = 0; k < positions.size(); k += 997) sparse.push_back(positions[k]);
        rows.push_back({"CrowdedFarVertices", contour, sparse});
    }
    {
        // A line walked out and back: the way back revisits every point of the way out.
        Contour contour;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(n / 2); ++i)
            contour.emplace_back(i, 0);
        for (std::int32_t i = static_cast<std::int32_t>(n / 2) - 1; i >= 0; --i) {
            contour.emplace_back(i, 0);
        }
        std::vector<std::int32_t> positions;
        for (std::int32_t at = 0; at < static_cast<std::int32_t>(contour.size()); at += 4099) {
            positions.push_back(at);
        }
        rows.push_back({"OutAndBack", contour, positions});
        // Positions that do not rise, as a closed approximation's wrap: the plain mapping.
        std::rotate(positions.begin(), positions.begin() + 5, positions.end());
        rows.push_back({"WrappedPositions", contour, positions});
    }
    return rows;
}

class SalientIndexMappingThreads : public ::testing::TestWithParam<ThreadedMappingCase> {};

// Every thread count maps each vertex to the index the plain two-pass search gives.
TEST_P(SalientIndexMappingThreads, EveryThreadCountMapsAsThePlainSearch) {
    const ThreadedMappingCase& row = GetParam();
    Contour vertices;
    for (const std::int32_t at : row.positions) {
        vertices.push_back(row.contour[static_cast<std::size_t>(at)]);
    }
    const SalientIndices plain = findSalientIndices(row.contour, vertices);
    for (const std::int32_t threads : {1, 2, 3, 8, 15}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_EQ(plain, findSalientIndices(row.contour, vertices, row.positions, threads));
    }
    // Positions that name other points than the vertices are no shortcut either.
    std::vector<std::int32_t> wrong = row.positions;
    wrong.back() = wrong.back() == 0 ? 1 : wrong.back() - 1;
    if (row.contour[static_cast<std::size_t>(wrong.back())] != vertices.back()) {
        EXPECT_EQ(plain, findSalientIndices(row.contour, vertices, wrong, 8));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SalientIndexMappingThreads,
                         ::testing::ValuesIn(threadedMappingCases()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
