#include "contour/salient_points.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/traced_shapes.hpp"

namespace salient {
namespace {

struct MappingCase {
    const char* name;
    Contour contour;
    Contour vertices;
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
            ASSERT_GE(approximation.size(), 2u);
            const SalientIndices indices = findSalientIndices(contour, approximation);
            int descents = 0;
            for (std::size_t k = 0; k < indices.size(); ++k) {
                ASSERT_GE(indices[k], 0) << "vertex " << k << " is no contour point";
                EXPECT_EQ(contour[static_cast<std::size_t>(indices[k])], approximation[k]);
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
    EXPECT_EQ(approximateContour(contour, std::nextafter(1e30, 0.0)).size(), 2u);
}

}  // namespace
}  // namespace salient
