// computeGradientImages and computeGradientMagnitude against images whose derivatives are worked
// out by hand and against a slow per-pixel version of the same arithmetic on seeded random images;
// rescaledMagnitudeTable against the literal formula for every norm in its range.
#include "contrast/gradient_images.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <opencv2/core.hpp>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace salient {
namespace {

cv::Mat imageFromRows(const std::vector<std::vector<int>>& rows) {
    cv::Mat image(static_cast<int>(rows.size()), static_cast<int>(rows.front().size()), CV_8UC1);
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            image.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(
                rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
        }
    }
    return image;
}

double magnitudeFromDerivatives(double dx, double dy) {
    dx = dx / 4.0;
    dy = dy / 4.0;
    return std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
}

std::string consoleLine(double minMag, double maxMag) {
    char line[96];
    std::snprintf(line, sizeof line, "min_mag: %.2f, max_mag: %.2f\n", minMag, maxMag);
    return line;
}

struct Gradients {
    cv::Mat magnitude;
    cv::Mat orientation;  // left empty by computeGradientMagnitude
    Result<MagnitudeExtremes> result = MagnitudeExtremes{};
    std::string console;
};

// The two routines that make the magnitude; every magnitude check runs on both.
enum class Routine { kWithOrientation, kMagnitudeOnly };
constexpr Routine kRoutines[] = {Routine::kWithOrientation, Routine::kMagnitudeOnly};

std::string routineName(Routine routine) {
    return routine == Routine::kWithOrientation ? "computeGradientImages"
                                                : "computeGradientMagnitude";
}

Result<MagnitudeExtremes> run(Routine routine, const cv::Mat& grey, cv::Mat& magnitude,
                              cv::Mat& orientation, std::ostream& console) {
    // The extremes handed over, as the contrast run prints them.
    const ExtremesFound found = [&](const MagnitudeExtremes& extremes) {
        console << consoleLine(extremes.minMagnitude, extremes.maxMagnitude);
    };
    return routine == Routine::kWithOrientation
               ? computeGradientImages(grey, magnitude, orientation, found)
               : computeGradientMagnitude(grey, magnitude, found);
}

Gradients compute(const cv::Mat& grey, Routine routine = Routine::kWithOrientation) {
    Gradients out;
    std::ostringstream console;
    out.result = run(routine, grey, out.magnitude, out.orientation, console);
    out.console = console.str();
    return out;
}

// The centre pixel of each 3 x 3 image has the derivatives noted beside it (Sobel, aperture 3).
struct OrientationCase {
    const char* name;
    std::vector<std::vector<int>> rows;
    int expectedDegrees;
};

const OrientationCase kOrientationCases[] = {
    {"NoGradient", {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, 0},                 // dx = 0, dy = 0
    {"RightwardsStep", {{0, 0, 10}, {0, 0, 10}, {0, 0, 10}}, 0},          // dx = 40, dy = 0
    {"LeftwardsStep", {{10, 0, 0}, {10, 0, 0}, {10, 0, 0}}, 180},         // dx = -40, dy = 0
    {"DownwardsStep", {{0, 0, 0}, {0, 0, 0}, {10, 10, 10}}, 90},          // dx = 0, dy = 40
    {"UpwardsStep", {{10, 10, 10}, {0, 0, 0}, {0, 0, 0}}, 270},           // dx = 0, dy = -40
    {"Diagonal", {{0, 0, 0}, {0, 0, 0}, {0, 0, 10}}, 45},                 // dx = 10, dy = 10
    {"JustBelowFullTurn", {{0, 1, 255}, {0, 0, 255}, {0, 0, 255}}, 359},  // dx = 1020, dy = -2
    {"ShallowDescent", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 135},           // dx = -1, dy = 1
};

void PrintTo(const OrientationCase& row, std::ostream* out) { *out << row.name; }

class GradientOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(GradientOrientation, CentrePixelHasHandWorkedDegrees) {
    const OrientationCase& row = GetParam();
    const Gradients g = compute(imageFromRows(row.rows));
    ASSERT_TRUE(g.result.ok()) << g.result.message();
    ASSERT_EQ(g.orientation.type(), CV_16UC1);
    EXPECT_EQ(g.orientation.at<std::uint16_t>(1, 1), row.expectedDegrees);
}

INSTANTIATE_TEST_SUITE_P(HandWorked, GradientOrientation, ::testing::ValuesIn(kOrientationCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Anti-diagonal of ones: the centre has dx = dy = 0 (magnitude 0, the least), and its four edge
// neighbours have |dx|, |dy| = 3, 1 (the greatest, sqrt(5) / 4), where (m - 0) * 255 / m comes
// out just below 255.
TEST(GradientMagnitude, StrongestPixelCanTruncateTo254) {
    for (const Routine routine : kRoutines) {
        SCOPED_TRACE(routineName(routine));
        const Gradients g = compute(imageFromRows({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}), routine);
        ASSERT_TRUE(g.result.ok()) << g.result.message();
        ASSERT_EQ(g.magnitude.type(), CV_8UC1);
        const double strongest = magnitudeFromDerivatives(3, 1);
        EXPECT_EQ(g.result.value().minMagnitude, 0.0);
        EXPECT_EQ(g.result.value().maxMagnitude, strongest);
        EXPECT_EQ(g.console, "min_mag: 0.00, max_mag: 0.56\n");
        EXPECT_EQ(g.magnitude.at<std::uint8_t>(1, 1), 0);
        for (const cv::Point p :
             {cv::Point(1, 0), cv::Point(0, 1), cv::Point(2, 1), cv::Point(1, 2)}) {
            EXPECT_EQ(g.magnitude.at<std::uint8_t>(p), 254)
                << "at column " << p.x << ", row " << p.y;
        }
        if (routine == Routine::kWithOrientation) {
            EXPECT_EQ(g.orientation.at<std::uint16_t>(1, 1), 0);
            EXPECT_EQ(g.orientation.at<std::uint16_t>(0, 1), 18);  // dx = 3, dy = 1: 18.43 degrees
        }
    }
}

// Columns 10, 50, 90, 90. With the edge pixel replicated outwards the left column sees
// dx = 4 * (50 - 10) = 160; mirroring the inner column instead would give it 0.
TEST(GradientMagnitude, BorderPixelsAreReplicated) {
    for (const Routine routine : kRoutines) {
        SCOPED_TRACE(routineName(routine));
        const Gradients g =
            compute(imageFromRows({{10, 50, 90, 90}, {10, 50, 90, 90}, {10, 50, 90, 90}}), routine);
        ASSERT_TRUE(g.result.ok()) << g.result.message();
        EXPECT_EQ(g.result.value().minMagnitude, 0.0);
        EXPECT_EQ(g.result.value().maxMagnitude, magnitudeFromDerivatives(320, 0));
        // 160 is half of 320: v = 127.5 is truncated, not rounded.
        const int expected[] = {127, 255, 127, 0};
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(g.magnitude.at<std::uint8_t>(y, x), expected[x])
                    << "row " << y << ", column " << x;
                if (routine == Routine::kWithOrientation) {
                    EXPECT_EQ(g.orientation.at<std::uint16_t>(y, x), 0)
                        << "row " << y << ", column " << x;
                }
            }
        }
    }
}

TEST(GradientMagnitude, UniformImageGivesZeroEverywhere) {
    for (const Routine routine : kRoutines) {
        SCOPED_TRACE(routineName(routine));
        const Gradients g = compute(cv::Mat(5, 7, CV_8UC1, cv::Scalar(128)), routine);
        ASSERT_TRUE(g.result.ok()) << g.result.message();
        EXPECT_EQ(g.console, "min_mag: 0.00, max_mag: 0.00\n");
        EXPECT_EQ(cv::countNonZero(g.magnitude), 0);
        EXPECT_EQ(g.magnitude.size(), cv::Size(7, 5));
        if (routine == Routine::kWithOrientation) {
            EXPECT_EQ(cv::countNonZero(g.orientation), 0);
        }
    }
}

// Columns of 0 and 255: dx = +-1020, the greatest an 8-bit image allows, and dx^2 + dy^2 at the
// top of the table's range. As in StrongestPixelCanTruncateTo254, m * 255 / m lands just below 255.
TEST(GradientMagnitude, StrongestPossibleStepsTopTheRange) {
    for (const Routine routine : kRoutines) {
        SCOPED_TRACE(routineName(routine));
        const Gradients g =
            compute(imageFromRows({{0, 255, 0}, {0, 255, 0}, {0, 255, 0}}), routine);
        ASSERT_TRUE(g.result.ok()) << g.result.message();
        EXPECT_EQ(g.result.value().minMagnitude, 0.0);
        EXPECT_EQ(g.result.value().maxMagnitude, magnitudeFromDerivatives(1020, 0));
        EXPECT_EQ(g.console, consoleLine(0.0, magnitudeFromDerivatives(1020, 0)));
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(g.magnitude.at<std::uint8_t>(y, 0), 254) << "row " << y;
            EXPECT_EQ(g.magnitude.at<std::uint8_t>(y, 1), 0) << "row " << y;
            EXPECT_EQ(g.magnitude.at<std::uint8_t>(y, 2), 254) << "row " << y;
        }
    }
}

TEST(GradientMagnitude, WrongSourceIsRefusedQuietly) {
    const cv::Mat sources[] = {cv::Mat(), cv::Mat(3, 3, CV_8UC3, cv::Scalar::all(1)),
                               cv::Mat(3, 3, CV_16UC1, cv::Scalar(1))};
    for (const Routine routine : kRoutines) {
        for (const cv::Mat& source : sources) {
            SCOPED_TRACE(routineName(routine) + ", type " + std::to_string(source.type()) + ", " +
                         std::to_string(source.cols) + " columns");
            cv::Mat magnitude(2, 2, CV_8UC1, cv::Scalar(9));
            cv::Mat orientation;
            std::ostringstream console;
            const Result<MagnitudeExtremes> result =
                run(routine, source, magnitude, orientation, console);
            EXPECT_FALSE(result.ok());
            EXPECT_NE(result.message().find("8-bit single-channel"), std::string::npos)
                << result.message();
            EXPECT_EQ(console.str(), "");
            EXPECT_EQ(magnitude.at<std::uint8_t>(1, 1), 9);
            EXPECT_TRUE(orientation.empty());
        }
    }
}

// The slow version: derivatives from the 3 x 3 kernels with clamped (replicated) neighbours, then
// columns outer and rows inner with checked per-pixel access, the extremes seeded at (0, 0) and
// updated by "greater, else less".
struct Reference {
    cv::Mat magnitude;
    cv::Mat orientation;
    double minMag = 0.0;
    double maxMag = 0.0;
};

Reference referenceGradients(const cv::Mat& grey) {
    const int rows = grey.rows;
    const int cols = grey.cols;
    auto pixel = [&](int y, int x) {
        y = std::min(std::max(y, 0), rows - 1);
        x = std::min(std::max(x, 0), cols - 1);
        return static_cast<int>(grey.at<std::uint8_t>(y, x));
    };
    auto derivatives = [&](int y, int x) {
        const int dx = (pixel(y - 1, x + 1) + 2 * pixel(y, x + 1) + pixel(y + 1, x + 1)) -
                       (pixel(y - 1, x - 1) + 2 * pixel(y, x - 1) + pixel(y + 1, x - 1));
        const int dy = (pixel(y + 1, x - 1) + 2 * pixel(y + 1, x) + pixel(y + 1, x + 1)) -
                       (pixel(y - 1, x - 1) + 2 * pixel(y - 1, x) + pixel(y - 1, x + 1));
        return std::pair<double, double>(dx, dy);
    };
    Reference ref;
    ref.magnitude.create(rows, cols, CV_8UC1);
    ref.orientation.create(rows, cols, CV_16UC1);
    for (int x = 0; x < cols; ++x) {
        for (int y = 0; y < rows; ++y) {
            const auto [dx, dy] = derivatives(y, x);
            double theta = std::atan2(dy, dx);
            if (theta < 0) theta = theta + 6.283185307179586;
            ref.orientation.at<std::uint16_t>(y, x) =
                static_cast<std::uint16_t>(static_cast<int>(theta * 57.29577951308232));
            const double m = magnitudeFromDerivatives(dx, dy);
            if (x == 0 && y == 0) {
                ref.minMag = m;
                ref.maxMag = m;
            } else if (ref.maxMag < m) {
                ref.maxMag = m;
            } else if (m < ref.minMag) {
                ref.minMag = m;
            }
        }
    }
    for (int x = 0; x < cols; ++x) {
        for (int y = 0; y < rows; ++y) {
            const auto [dx, dy] = derivatives(y, x);
            const double v = ref.maxMag == ref.minMag
                                 ? 0.0
                                 : (magnitudeFromDerivatives(dx, dy) - ref.minMag) * 255 /
                                       (ref.maxMag - ref.minMag);
            ref.magnitude.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(static_cast<int>(v));
        }
    }
    return ref;
}

void expectSameAs(const Reference& ref, const cv::Mat& grey, const Gradients& g, bool orientation) {
    ASSERT_TRUE(g.result.ok()) << g.result.message();
    EXPECT_EQ(g.result.value().minMagnitude, ref.minMag);
    EXPECT_EQ(g.result.value().maxMagnitude, ref.maxMag);
    EXPECT_EQ(g.console, consoleLine(ref.minMag, ref.maxMag));
    ASSERT_EQ(g.magnitude.size(), grey.size());
    if (orientation) {
        ASSERT_EQ(g.orientation.size(), grey.size());
    }
    int mismatches = 0;
    for (int y = 0; y < grey.rows && mismatches < 5; ++y) {
        for (int x = 0; x < grey.cols && mismatches < 5; ++x) {
            const bool same =
                g.magnitude.at<std::uint8_t>(y, x) == ref.magnitude.at<std::uint8_t>(y, x) &&
                (!orientation ||
                 g.orientation.at<std::uint16_t>(y, x) == ref.orientation.at<std::uint16_t>(y, x));
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "row " << y << ", column " << x << ": magnitude "
                              << int{g.magnitude.at<std::uint8_t>(y, x)} << " vs "
                              << int{ref.magnitude.at<std::uint8_t>(y, x)} << ", orientation "
                              << (orientation ? g.orientation.at<std::uint16_t>(y, x) : 0) << " vs "
                              << ref.orientation.at<std::uint16_t>(y, x);
            }
        }
    }
}

// Both routines against the slow version: the extremes, the console line and every pixel (the
// orientation where the routine makes one; computeGradientMagnitude leaves it untouched).
void expectSameAsReference(const cv::Mat& grey) {
    const Reference ref = referenceGradients(grey);
    {
        SCOPED_TRACE(routineName(Routine::kWithOrientation));
        expectSameAs(ref, grey, compute(grey, Routine::kWithOrientation), true);
    }
    {
        SCOPED_TRACE(routineName(Routine::kMagnitudeOnly));
        const Gradients g = compute(grey, Routine::kMagnitudeOnly);
        expectSameAs(ref, grey, g, false);
        EXPECT_TRUE(g.orientation.empty());
    }
}

TEST(GradientImages, MatchSlowVersionOnRandomImages) {
    const cv::Size sizes[] = {{1, 1}, {7, 1}, {1, 7}, {2, 2}, {37, 23}, {64, 48}};
    std::uint32_t seed = 20240611;
    for (const cv::Size size : sizes) {
        for (const int levels : {2, 256}) {
            ++seed;
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(size.width) +
                         " x " + std::to_string(size.height) + ", " + std::to_string(levels) +
                         " levels");
            std::mt19937 random(seed);
            std::uniform_int_distribution<int> value(0, levels - 1);
            cv::Mat grey(size, CV_8UC1);
            for (int y = 0; y < grey.rows; ++y) {
                for (int x = 0; x < grey.cols; ++x) {
                    grey.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(value(random));
                }
            }
            expectSameAsReference(grey);
        }
    }
}

// The extremes are seeded with the corner pixel; they must still be the true ones when the corner
// holds the greatest or the least magnitude, and the source may be a view into a larger image.
TEST(GradientImages, MatchSlowVersionOnCornerExtremesAndViews) {
    cv::Mat cornerBright(6, 5, CV_8UC1, cv::Scalar(0));
    cornerBright.at<std::uint8_t>(0, 0) = 255;
    cv::Mat cornerFlat(6, 5, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < 6; ++y)
        cornerFlat.at<std::uint8_t>(y, 4) = static_cast<std::uint8_t>(40 * y);
    cv::Mat large(20, 30, CV_8UC1);
    cv::RNG random(7);
    random.fill(large, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat view = large(cv::Rect(3, 4, 11, 9));
    const struct {
        const char* name;
        cv::Mat image;
    } cases[] = {{"corner brightest", cornerBright}, {"corner flat", cornerFlat}, {"view", view}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsReference(c.image);
    }
}

// Black and white pixels only: steps of 255 in every direction, norms up to the greatest an 8-bit
// image allows, spread over the whole of the table.
TEST(GradientImages, MatchSlowVersionOnBlackAndWhiteImages) {
    std::uint32_t seed = 20240612;
    for (const cv::Size size : {cv::Size(16, 9), cv::Size(64, 48), cv::Size(211, 97)}) {
        ++seed;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(size.width) + " x " +
                     std::to_string(size.height));
        std::mt19937 random(seed);
        std::bernoulli_distribution white(0.5);
        cv::Mat grey(size, CV_8UC1);
        for (int y = 0; y < grey.rows; ++y) {
            for (int x = 0; x < grey.cols; ++x)
                grey.at<std::uint8_t>(y, x) = white(random) ? 255 : 0;
        }
        expectSameAsReference(grey);
    }
}

// A photograph-like image with a wide spread of norms and no uniform patch, large enough that
// every row has whole vector blocks and a scalar tail (cols = 16 * 40 + 7).
TEST(GradientImages, MatchSlowVersionOnTexturedImage) {
    cv::Mat grey(301, 647, CV_8UC1);
    cv::RNG random(12345);
    SCOPED_TRACE("cv::RNG seed 12345");
    for (int y = 0; y < grey.rows; ++y) {
        for (int x = 0; x < grey.cols; ++x) {
            const double waves = 60.0 * std::sin(x * 0.031 + y * 0.017) +
                                 40.0 * std::sin(x * 0.0023 - y * 0.0091) +
                                 20.0 * std::cos((x + 2 * y) * 0.21);
            grey.at<std::uint8_t>(y, x) =
                cv::saturate_cast<std::uint8_t>(128.0 + waves + random.gaussian(12.0));
        }
    }
    expectSameAsReference(grey);
}

TEST(GradientImages, SourceMayDoubleAsTheMagnitudeOutput) {
    for (const Routine routine : kRoutines) {
        SCOPED_TRACE(routineName(routine));
        cv::Mat grey(9, 13, CV_8UC1);
        cv::RNG random(11);
        random.fill(grey, cv::RNG::UNIFORM, 0, 256);
        const Reference ref = referenceGradients(grey);
        cv::Mat orientation;
        std::ostringstream console;
        const Result<MagnitudeExtremes> result = run(routine, grey, grey, orientation, console);
        ASSERT_TRUE(result.ok()) << result.message();
        EXPECT_EQ(cv::countNonZero(grey != ref.magnitude), 0);
        if (routine == Routine::kWithOrientation) {
            EXPECT_EQ(cv::countNonZero(orientation != ref.orientation), 0);
        }
    }
}

// The literal formula in terms of n = dx^2 + dy^2, as a pixel of the least norm minNorm and the
// greatest maxNorm would see it.
int literalByte(int norm, int minNorm, int maxNorm) {
    const auto magnitude = [](int n) { return std::sqrt(n / 16.0) / std::sqrt(2.0); };
    const double minMag = magnitude(minNorm);
    const double maxMag = magnitude(maxNorm);
    if (maxMag == minMag) return 0;
    return static_cast<std::uint8_t>(
        static_cast<int>((magnitude(norm) - minMag) * 255 / (maxMag - minMag)));
}

// The table stands for the formula only if the formula sees the derivatives through their norm
// alone: for every pair an 8-bit image can produce, m from (dx, dy) equals m from dx^2 + dy^2,
// bit for bit. The signs do not matter to either side.
TEST(RescaledMagnitudeTable, MagnitudeDependsOnTheNormAlone) {
    int mismatches = 0;
    for (int dx = 0; dx <= 1020 && mismatches < 5; ++dx) {
        for (int dy = 0; dy <= dx && mismatches < 5; ++dy) {
            const int norm = dx * dx + dy * dy;
            if (magnitudeFromDerivatives(dx, dy) != std::sqrt(norm / 16.0) / std::sqrt(2.0)) {
                ++mismatches;
                ADD_FAILURE() << "dx " << dx << ", dy " << dy;
            }
        }
    }
}

struct TableCase {
    const char* name;
    int minNorm;
    int maxNorm;
};

const TableCase kTableCases[] = {
    {"WholeRange", 0, kMaxGradientNorm},
    {"FromOne", 1, kMaxGradientNorm},
    {"OneStep", 0, 1},
    {"TwoSteps", 0, 2},
    {"AntiDiagonal", 0, 10},  // StrongestPixelCanTruncateTo254's image: 254 at the top
    {"SingleNorm", 5, 5},
    {"ZeroOnly", 0, 0},
    {"TopOnly", kMaxGradientNorm, kMaxGradientNorm},
    {"TopTwo", kMaxGradientNorm - 1, kMaxGradientNorm},
    {"NarrowHigh", 2000000, 2000005},
    {"NarrowBelowTop", kMaxGradientNorm - 1000, kMaxGradientNorm},
    {"Middle", 12345, 67890},
    {"LowerFifth", 0, 412164},
    {"WideFromTen", 10, 2000000},
};

void PrintTo(const TableCase& row, std::ostream* out) {
    *out << row.name << " (" << row.minNorm << ".." << row.maxNorm << ")";
}

void expectTableMatchesFormula(int minNorm, int maxNorm) {
    const std::vector<std::uint8_t> table = rescaledMagnitudeTable(minNorm, maxNorm);
    ASSERT_EQ(table.size(), static_cast<std::size_t>(maxNorm - minNorm) + 1);
    int mismatches = 0;
    for (int norm = minNorm; norm <= maxNorm && mismatches < 5; ++norm) {
        const int got = table[static_cast<std::size_t>(norm - minNorm)];
        const int expected = literalByte(norm, minNorm, maxNorm);
        if (got != expected) {
            ++mismatches;
            ADD_FAILURE() << "norm " << norm << ": " << got << " vs " << expected;
        }
    }
}

class RescaledMagnitudeTableRange : public ::testing::TestWithParam<TableCase> {};

// Every entry, not a sample: a run end found one norm early or late shows up only at that norm.
TEST_P(RescaledMagnitudeTableRange, EveryEntryIsTheFormula) {
    expectTableMatchesFormula(GetParam().minNorm, GetParam().maxNorm);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RescaledMagnitudeTableRange, ::testing::ValuesIn(kTableCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RescaledMagnitudeTable, EveryEntryIsTheFormulaOnSeededRanges) {
    const std::uint32_t seed = 20240613;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> norm(0, kMaxGradientNorm);
    std::uniform_int_distribution<int> span(0, 3000);
    for (int round = 0; round < 24; ++round) {
        // Half the rounds span a wide range, half a narrow one where few bytes share many runs.
        int low = norm(random);
        int high = round % 2 == 0 ? norm(random) : std::min(kMaxGradientNorm, low + span(random));
        if (high < low) std::swap(low, high);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ": " +
                     std::to_string(low) + ".." + std::to_string(high));
        expectTableMatchesFormula(low, high);
    }
}

}  // namespace
}  // namespace salient
