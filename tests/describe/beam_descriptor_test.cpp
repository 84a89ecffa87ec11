// Turning angles, beam descriptors and distance histograms: hand-worked tables, and descriptors
// compared bit for bit against a plain transcription of the formulas.
#include "describe/beam_descriptor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "describe/reference_descriptor.hpp"

namespace salient {
namespace {

constexpr double kTwoPi = 6.283185307179586;

struct AngleRow {
    const char* name;
    salient::Point forwardStep;   // F - P
    salient::Point backwardStep;  // B - P
    double angle;
};

TEST(TurningAngle, HandWorkedAngles) {
    const AngleRow rows[] = {
        {"Straight", {1, 0}, {-1, 0}, 0.5},        {"QuarterPositive", {1, 0}, {0, 1}, 0.25},
        {"ThreeQuarters", {0, 1}, {1, 0}, 0.75},   {"SameNeighbour", {3, -2}, {3, -2}, 0.0},
        {"SameDirection", {2, 0}, {1, 0}, 0.0},    {"ForwardOnPoint", {0, 0}, {0, 1}, 0.25},
        {"BackwardOnPoint", {0, 1}, {0, 0}, 0.75},
    };
    for (const AngleRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Index 1 of three points: offset 1 reaches index 2 forward and index 0 backward.
        const salient::Point p(5, 5);
        const Contour contour{p + row.backwardStep, p, p + row.forwardStep};
        EXPECT_EQ(row.angle, turningAngle(contour, 1, 1));
    }
}

TEST(TurningAngle, NeighboursWrapRoundTheContour) {
    // Index 0, offset 1: forward is index 1, backward index n - 1.
    const Contour square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(0.25, turningAngle(square, 0, 1));
    // Index n - 1, offset 1: forward is index 0 (direction -y), backward index 2 (direction +x).
    EXPECT_EQ(0.25, turningAngle(square, 3, 1));
    // Offsets 0 and n: both neighbours are the point itself.
    EXPECT_EQ(0.0, turningAngle(square, 2, 0));
    EXPECT_EQ(0.0, turningAngle(square, 2, 4));
    // Offset 2 reaches the opposite corner both ways.
    EXPECT_EQ(0.0, turningAngle(square, 1, 2));
}

TEST(TurningAngle, CoordinatesFarApartDoNotOverflow) {
    const int lo = std::numeric_limits<int>::min();
    const int hi = std::numeric_limits<int>::max();
    // F - P = (2^32 - 1, 0) points along +x; a 32-bit difference would wrap to -1, along -x.
    const Contour contour{{lo, 0}, {hi, 0}, {lo, 7}};
    EXPECT_EQ(0.25, turningAngle(contour, 0, 1));
}

// The one case where d = thetaB - thetaF is negative but adding 2 pi rounds back to 2 pi: two
// directions near pi one ulp apart (directions (-x, 1) move towards pi as x grows).
TEST(TurningAngle, FullTurnCountsInBinZero) {
    std::int32_t x = 2'000'000'000;
    while (std::atan2(1.0, -static_cast<double>(x - 1)) ==
           std::atan2(1.0, -static_cast<double>(x))) {
        --x;
    }
    const double thetaB = std::atan2(1.0, -static_cast<double>(x - 1));
    const double thetaF = std::atan2(1.0, -static_cast<double>(x));
    ASSERT_LT(thetaB - thetaF, 0.0);
    ASSERT_EQ(kTwoPi, (thetaB - thetaF) + kTwoPi) << "x = " << x;
    const Contour contour{{0, 0}, {-x, 1}, {-(x - 1), 1}};
    EXPECT_EQ(1.0, turningAngle(contour, 0, 1));
    const std::vector<double> descriptor = computeBeamDescriptor(contour, 0, 2, 12);
    EXPECT_EQ(1.0, descriptor[0]);
    EXPECT_EQ(1.0, std::accumulate(descriptor.begin(), descriptor.end(), 0.0));
}

// The weight of an offset, from the sigmoid's formula, for the comparisons below.
double weight(std::int32_t offset, std::int32_t windowCount) {
    return 1.0 / (1.0 + std::exp(0.3 * static_cast<double>(offset - windowCount / 2)));
}

// Contours that put a few offsets of point 0 in bins of their own, so that the descriptor shows
// each one's weight, against the sigmoid's rounded table values. Offset i pairs point i (forward)
// with point n - i (backward); points along +x on both sides give bin 0.
TEST(BeamDescriptor, WeightsAreTheSigmoidsTableValues) {
    struct Row {
        const char* name;
        Contour contour;
        std::int32_t windowCount;
        double sum;                                // the weights of offsets 1 .. windowCount - 1
        std::vector<std::pair<int, double>> bins;  // bin, unnormalised weight; the rest is bin 0
    };
    // 100 points: offset 40 (+x to +y, 0.25) in bin 3, offset 60 (+y to +x, 0.75) in bin 9,
    // offset 49 (+x to 3/8 of a turn) in bin 4, offset 51 (back, 0.625) in bin 7. Weights pair up
    // round the middle offset 50 (w(50 - k) + w(50 + k) = 1), so they sum to 49 + 0.5.
    Contour hundred;
    for (int k = 0; k < 100; ++k) hundred.emplace_back(k, 0);
    hundred[60] = {0, 60};
    hundred[51] = {-51, 51};
    // 5 points: the middle offset is 5 / 2 = 2, so offset 1 (+x to +y) weighs 0.574 in bin 3 and
    // offset 4 (+y to +x) 0.354 in bin 9; offsets 2 and 3 (0.5 and 0.426) stay in bin 0.
    const Contour five{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}};
    const Row rows[] = {
        {"Hundred", hundred, 100, 49.5, {{3, 0.953}, {9, 0.047}, {4, 0.574}, {7, 0.426}}},
        {"OddWindowCount", five, 5, 0.574 + 0.5 + 0.426 + 0.354, {{3, 0.574}, {9, 0.354}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<double> descriptor =
            computeBeamDescriptor(row.contour, 0, row.windowCount, 12);
        std::vector<double> expected(12, 0.0);
        double rest = row.sum;
        for (const auto& [bin, w] : row.bins) {
            expected[static_cast<std::size_t>(bin)] = w / row.sum;
            rest -= w;
        }
        expected[0] = rest / row.sum;
        // The table values are rounded to three places; the sum and the rest built from them carry
        // a few such roundings.
        for (std::size_t b = 0; b < 12; ++b) {
            EXPECT_NEAR(expected[b], descriptor[b], 1e-3 / row.sum) << "bin " << b;
        }
    }
    // Offsets the same distance either side of the middle weigh 1 together, to rounding.
    const std::vector<double> descriptor = computeBeamDescriptor(hundred, 0, 100, 12);
    EXPECT_NEAR(1.0 / 49.5, descriptor[3] + descriptor[9], 1e-14);
    EXPECT_NEAR(1.0 / 49.5, descriptor[4] + descriptor[7], 1e-14);
    EXPECT_NEAR(47.5 / 49.5, descriptor[0], 1e-14);
}

// Seen from index 0 the offsets 1, 2, 3 turn by 0.25, 0.5 and 0.75 (bins 3, 6, 9); offset 4 turns
// by 0.25 again.
const Contour kFan{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, -3}, {-2, 0}, {0, 1}};

TEST(BeamDescriptor, OffsetsCountWithTheirSigmoidWeights) {
    struct Row {
        std::int32_t windowCount;
        std::vector<std::pair<int, double>> bins;  // bin, unnormalised weight
    };
    const Row rows[] = {
        {2, {{3, weight(1, 2)}}},
        {4, {{3, weight(1, 4)}, {6, weight(2, 4)}, {9, weight(3, 4)}}},
        {5, {{3, weight(1, 5) + weight(4, 5)}, {6, weight(2, 5)}, {9, weight(3, 5)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.windowCount);
        const std::vector<double> descriptor = computeBeamDescriptor(kFan, 0, row.windowCount, 12);
        double sum = 0.0;
        for (std::int32_t i = 1; i < row.windowCount; ++i) sum += weight(i, row.windowCount);
        std::vector<double> expected(12, 0.0);
        for (const auto& [bin, w] : row.bins) expected[static_cast<std::size_t>(bin)] = w / sum;
        for (std::size_t b = 0; b < 12; ++b) EXPECT_NEAR(expected[b], descriptor[b], 1e-15) << b;
        EXPECT_NEAR(1.0, std::accumulate(descriptor.begin(), descriptor.end(), 0.0), 1e-15);
    }
    EXPECT_EQ(1.0, computeBeamDescriptor(kFan, 0, 2, 12)[3]);
    // windowCount 4: 0.574, 0.5 and 0.426 before normalisation.
    const std::vector<double> four = computeBeamDescriptor(kFan, 0, 4, 12);
    EXPECT_NEAR(0.574 / 1.5, four[3], 1e-3);
    EXPECT_NEAR(0.5 / 1.5, four[6], 1e-3);
    EXPECT_NEAR(0.426 / 1.5, four[9], 1e-3);
}

TEST(BeamDescriptor, WindowCountOneOrLessIsAllZeroAndOldContentsGo) {
    for (const std::int32_t windowCount : {1, 0, -3, 4}) {
        SCOPED_TRACE(windowCount);
        std::vector<double> histogram(12, 42.0);
        computeBeamDescriptor(kFan, 0, windowCount, histogram);
        for (std::size_t b = 0; b < 12; ++b) {
            if (windowCount > 1 && (b == 3 || b == 6 || b == 9)) continue;
            EXPECT_EQ(0.0, histogram[b]) << b;
        }
    }
}

TEST(BeamDescriptor, MatchesTheFormulasBitForBit) {
    const std::uint32_t seed = 20261221;
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(-50, 50);
    for (const int n : {1, 2, 3, 7, 40, 101}) {
        Contour contour;
        for (int i = 0; i < n; ++i) contour.emplace_back(coordinate(random), coordinate(random));
        for (const int numBins : {1, 12, 7}) {
            for (const int windowCount : {2, n / 2 > 2 ? n / 2 : 2, n + 1}) {
                if (windowCount - 1 > n) continue;
                for (int index = 0; index < n; ++index) {
                    ASSERT_EQ(testing::referenceDescriptor(contour, index, windowCount, numBins),
                              computeBeamDescriptor(contour, index, windowCount, numBins))
                        << "n " << n << " index " << index << " windowCount " << windowCount
                        << " numBins " << numBins;
                }
            }
        }
    }
}

TEST(BeamDescriptor, WindowCountOfTheRuns) {
    const std::pair<std::int32_t, std::int32_t> rows[] = {{1, 2}, {2, 2},    {5, 2}, {6, 3},
                                                          {7, 3}, {100, 50}, {0, 2}, {-3, 2}};
    for (const auto& [n, windowCount] : rows) {
        EXPECT_EQ(windowCount, descriptorWindowCount(n)) << "N " << n;
    }
}

TEST(BeamDescriptors, EachRowIsItsPointsDescriptorWithTheRunsWindowCount) {
    const std::uint32_t seed = 11;
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(-50, 50);
    for (const int n : {0, 1, 2, 5, 9, 101}) {
        Contour contour;
        for (int i = 0; i < n; ++i) contour.emplace_back(coordinate(random), coordinate(random));
        std::vector<double> values(static_cast<std::size_t>(n) * kNumBins, -1.0);
        computeBeamDescriptors(contour, values);
        for (int j = 0; j < n; ++j) {
            const auto row = values.begin() + static_cast<std::ptrdiff_t>(j) * kNumBins;
            ASSERT_EQ(testing::referenceDescriptor(contour, j, descriptorWindowCount(n), kNumBins),
                      std::vector<double>(row, row + kNumBins))
                << "n " << n << " point " << j;
        }
    }
}

TEST(DistanceHistogram, NormalisedSquaredDistancesWithTheLargestInTheLastBin) {
    // Squared distances 1 and 4 at offset 1 (forward, backward), 9 and 16 at offset 2: they
    // normalise to 0, 0.2, 0.533 and 1.0.
    const Contour contour{{0, 0}, {1, 0}, {3, 0}, {0, 4}, {0, 2}};
    const std::vector<double> histogram = computeDistanceHistogram(contour, 0, 3, 12);
    std::vector<double> expected(12, 0.0);
    expected[0] = expected[2] = expected[6] = expected[11] = 1.0 / 5.0;
    EXPECT_EQ(expected, histogram);
}

TEST(DistanceHistogram, EqualDistancesAllGoToTheLastBin) {
    const Contour square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<double> histogram = computeDistanceHistogram(square, 0, 2, 12);
    std::vector<double> expected(12, 0.0);
    expected[11] = 2.0 / 3.0;
    EXPECT_EQ(expected, histogram);
}

TEST(DistanceHistogram, WindowCountOneOrLessIsAllZero) {
    for (const std::int32_t windowCount : {1, 0, -2}) {
        std::vector<double> histogram(12, 5.0);
        computeDistanceHistogram(kFan, 0, windowCount, histogram);
        EXPECT_EQ(std::vector<double>(12, 0.0), histogram) << windowCount;
    }
}

TEST(DistanceHistogram, FarApartCoordinatesKeepTheirOrder) {
    // Squared distances (2^32 - 1)^2 and 1 + (2^32 - 1)^2 overflow 32 and 64 bits; exact, they
    // keep 1 < 4 < huge < huger and normalise to 0, ~0, ~1, 1.
    const int lo = std::numeric_limits<int>::min();
    const int hi = std::numeric_limits<int>::max();
    const Contour contour{{lo, 0}, {lo + 1, 0}, {hi, 0}, {hi, 1}, {lo, 2}};
    const std::vector<double> histogram = computeDistanceHistogram(contour, 0, 3, 12);
    std::vector<double> expected(12, 0.0);
    expected[0] = 2.0 / 5.0;
    expected[11] = 2.0 / 5.0;
    EXPECT_EQ(expected, histogram);
}

}  // namespace
}  // namespace salient
