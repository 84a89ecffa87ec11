// computeGradientImages against images whose derivatives are worked out by hand, and against a
// slow per-pixel version of the same arithmetic on seeded random images.
#include "describe/gradient_images.hpp"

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

// The inner lists are image rows from top to bottom. The width comes from the first one, so the
// list must not be empty and no row may be shorter; values must lie in 0 to 255 to survive the
// cast.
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

// A 3 x 3 Sobel derivative of a byte image is at most 4 * 255 = 1020 in size, so the division by 4
// brings it to at most 255, and dividing the root by sqrt(2) keeps the result within 255 too. The
// tests compare these doubles for equality, so the order of operations matters: another order can
// round differently.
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
    cv::Mat orientation;
    GradientImagesResult result;
    std::string console;
};

Gradients compute(const cv::Mat& grey) {
    Gradients out;
    std::ostringstream console;
    out.result = computeGradientImages(grey, out.magnitude, out.orientation, console);
    out.console = console.str();
    return out;
}

// The centre pixel of each 3 x 3 image has the derivatives noted beside it (Sobel, aperture 3).
struct OrientationCase {
    const char* name;
    std::vector<std::vector<int>> rows;
    // Whole degrees, truncated, from 0 to 359. Rows grow downwards, so a positive dy points down
    // the image and gives 90. For dx = 1020, dy = -2 the angle is -0.11 degrees, which becomes
    // 359.89 and then 359.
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

// GoogleTest finds this by argument-dependent lookup and shows the row's name in its messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const OrientationCase& row, std::ostream* out) { *out << row.name; }

class GradientOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(GradientOrientation, CentrePixelHasHandWorkedDegrees) {
    const OrientationCase& row = GetParam();
    const Gradients g = compute(imageFromRows(row.rows));
    ASSERT_TRUE(g.result.ok()) << g.result.error;
    ASSERT_EQ(g.orientation.type(), CV_16UC1);
    EXPECT_EQ(g.orientation.at<std::uint16_t>(1, 1), row.expectedDegrees);
}

INSTANTIATE_TEST_SUITE_P(HandWorked, GradientOrientation, ::testing::ValuesIn(kOrientationCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Anti-diagonal of ones: the centre has dx = dy = 0 (magnitude 0, the least), and its four edge
// neighbours have |dx|, |dy| = 3, 1 (the greatest, sqrt(5) / 4), where (m - 0) * 255 / m comes
// out just below 255.
TEST(GradientMagnitude, StrongestPixelCanTruncateTo254) {
    const Gradients g = compute(imageFromRows({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
    ASSERT_TRUE(g.result.ok()) << g.result.error;
    ASSERT_EQ(g.magnitude.type(), CV_8UC1);
    const double strongest = magnitudeFromDerivatives(3, 1);
    EXPECT_EQ(g.result.minMagnitude, 0.0);
    EXPECT_EQ(g.result.maxMagnitude, strongest);
    EXPECT_EQ(g.console, "min_mag: 0.00, max_mag: 0.56\n");
    EXPECT_EQ(g.magnitude.at<std::uint8_t>(1, 1), 0);
    EXPECT_EQ(g.orientation.at<std::uint16_t>(1, 1), 0);
    for (const cv::Point p : {cv::Point(1, 0), cv::Point(0, 1), cv::Point(2, 1), cv::Point(1, 2)}) {
        EXPECT_EQ(g.magnitude.at<std::uint8_t>(p), 254) << "at column " << p.x << ", row " << p.y;
    }
    // Top row, middle column: the row above is a copy of the top row, so dx = 1 + 2 * 1 + 0 = 3
    // and dy = 2 * 1 - 1 = 1.
    EXPECT_EQ(g.orientation.at<std::uint16_t>(0, 1), 18);  // dx = 3, dy = 1: 18.43 degrees
}

// Columns 10, 50, 90, 90. With the edge pixel replicated outwards the left column sees
// dx = 4 * (50 - 10) = 160; mirroring the inner column instead would give it 0.
TEST(GradientMagnitude, BorderPixelsAreReplicated) {
    const Gradients g =
        compute(imageFromRows({{10, 50, 90, 90}, {10, 50, 90, 90}, {10, 50, 90, 90}}));
    ASSERT_TRUE(g.result.ok()) << g.result.error;
    EXPECT_EQ(g.result.minMagnitude, 0.0);
    EXPECT_EQ(g.result.maxMagnitude, magnitudeFromDerivatives(320, 0));
    // 160 is half of 320: v = 127.5 is truncated, not rounded.
    const int expected[] = {127, 255, 127, 0};
    // All rows are alike, so dy is 0 throughout and the orientation stays 0. The last column sees
    // 90 on both sides, which gives the least magnitude, 0.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(g.magnitude.at<std::uint8_t>(y, x), expected[x])
                << "row " << y << ", column " << x;
            EXPECT_EQ(g.orientation.at<std::uint16_t>(y, x), 0) << "row " << y << ", column " << x;
        }
    }
}

TEST(GradientMagnitude, UniformImageGivesZeroEverywhere) {
    // Greatest and least magnitude are both 0 here, so scaling by their difference would divide 0
    // by 0; the pixels have to come out as 0 instead.
    const Gradients g = compute(cv::Mat(5, 7, CV_8UC1, cv::Scalar(128)));
    ASSERT_TRUE(g.result.ok()) << g.result.error;
    EXPECT_EQ(g.console, "min_mag: 0.00, max_mag: 0.00\n");
    EXPECT_EQ(cv::countNonZero(g.magnitude), 0);
    EXPECT_EQ(cv::countNonZero(g.orientation), 0);
    EXPECT_EQ(g.magnitude.size(), cv::Size(7, 5));
}

TEST(GradientMagnitude, WrongSourceIsRefusedQuietly) {
    // An empty Mat reports type CV_8UC1, so a check of the type alone would let the first source
    // through.
    const cv::Mat sources[] = {cv::Mat(), cv::Mat(3, 3, CV_8UC3, cv::Scalar::all(1)),
                               cv::Mat(3, 3, CV_16UC1, cv::Scalar(1))};
    for (const cv::Mat& source : sources) {
        SCOPED_TRACE("type " + std::to_string(source.type()) + ", " + std::to_string(source.cols) +
                     " columns");
        // The 9s show whether a refused call has written to or replaced its output.
        cv::Mat magnitude(2, 2, CV_8UC1, cv::Scalar(9));
        cv::Mat orientation;
        std::ostringstream console;
        const GradientImagesResult result =
            computeGradientImages(source, magnitude, orientation, console);
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.error.find("8-bit single-channel"), std::string::npos) << result.error;
        EXPECT_EQ(console.str(), "");
        EXPECT_EQ(magnitude.at<std::uint8_t>(1, 1), 9);
        EXPECT_TRUE(orientation.empty());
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
    // Clamping repeats the edge pixel: in an image 1 pixel wide, x - 1 and x + 1 both read column
    // 0, so dx is 0.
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
            // atan2 gives -pi to pi, and 0 for (0, 0). The derivatives come from integers, so dy
            // is never -0.0 and a leftwards step gives pi, 180 degrees, and not -pi.
            double theta = std::atan2(dy, dx);
            if (theta < 0) theta = theta + 6.283185307179586;
            ref.orientation.at<std::uint16_t>(y, x) =
                static_cast<std::uint16_t>(static_cast<int>(theta * 57.29577951308232));
            const double m = magnitudeFromDerivatives(dx, dy);
            // (0, 0) is the first pixel visited, so both extremes hold a real magnitude before any
            // comparison. The else-if is enough because minMag never exceeds maxMag: a new
            // greatest value cannot be a new least one.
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
            // Equal extremes would divide by 0. Otherwise the least magnitude maps to 0 and the
            // greatest to about 255; a magnitude halfway between them gives 127.5 and is stored as
            // 127.
            const double v = ref.maxMag == ref.minMag
                                 ? 0.0
                                 : (magnitudeFromDerivatives(dx, dy) - ref.minMag) * 255 /
                                       (ref.maxMag - ref.minMag);
            ref.magnitude.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(static_cast<int>(v));
        }
    }
    return ref;
}

// An ASSERT here leaves only this function, not the test that called it, so the remaining images
// are still compared.
void expectSameAsReference(const cv::Mat& grey) {
    const Gradients g = compute(grey);
    const Reference ref = referenceGradients(grey);
    ASSERT_TRUE(g.result.ok()) << g.result.error;
    EXPECT_EQ(g.result.minMagnitude, ref.minMag);
    EXPECT_EQ(g.result.maxMagnitude, ref.maxMag);
    EXPECT_EQ(g.console, consoleLine(ref.minMag, ref.maxMag));
    ASSERT_EQ(g.magnitude.size(), grey.size());
    ASSERT_EQ(g.orientation.size(), grey.size());
    int mismatches = 0;
    for (int y = 0; y < grey.rows && mismatches < 5; ++y) {
        for (int x = 0; x < grey.cols && mismatches < 5; ++x) {
            const bool same =
                g.magnitude.at<std::uint8_t>(y, x) == ref.magnitude.at<std::uint8_t>(y, x) &&
                g.orientation.at<std::uint16_t>(y, x) == ref.orientation.at<std::uint16_t>(y, x);
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "row " << y << ", column " << x << ": magnitude "
                              << int{g.magnitude.at<std::uint8_t>(y, x)} << " vs "
                              << int{ref.magnitude.at<std::uint8_t>(y, x)} << ", orientation "
                              << g.orientation.at<std::uint16_t>(y, x) << " vs "
                              << ref.orientation.at<std::uint16_t>(y, x);
            }
        }
    }
}

TEST(GradientImages, MatchSlowVersionOnRandomImages) {
    // Sizes are width x height. Images one pixel wide or high lean on replication on both sides,
    // and 1 x 1 has equal extremes, so it takes the zero branch.
    const cv::Size sizes[] = {{1, 1}, {7, 1}, {1, 7}, {2, 2}, {37, 23}, {64, 48}};
    std::uint32_t seed = 20240611;
    for (const cv::Size size : sizes) {
        for (const int levels : {2, 256}) {
            ++seed;
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(size.width) +
                         " x " + std::to_string(size.height) + ", " + std::to_string(levels) +
                         " levels");
            // mt19937 gives the same numbers everywhere, but the distribution's output is up to
            // the standard library, so a seed repeats an image only with the same library.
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
    // At the corner dx = dy = -(255 + 2 * 255) = -765, magnitude 191.25; its right neighbour has
    // the same dx but dy = -255, so the corner is the greatest.
    cornerBright.at<std::uint8_t>(0, 0) = 255;
    cv::Mat cornerFlat(6, 5, CV_8UC1, cv::Scalar(0));
    // The ramp, 0 to 200, stays in the last column, so the corner's neighbourhood is all 0 and its
    // magnitude is the least.
    for (int y = 0; y < 6; ++y)
        cornerFlat.at<std::uint8_t>(y, 4) = static_cast<std::uint8_t>(40 * y);
    cv::Mat large(20, 30, CV_8UC1);
    cv::RNG random(7);
    random.fill(large, cv::RNG::UNIFORM, 0, 256);
    // The view's rows start 30 bytes apart though they are 11 wide, so it cannot be walked as one
    // block. OpenCV filters can also read the parent's pixels beyond a view's edge unless told to
    // treat it as isolated; the reference clamps at the view's own edge, and the result must match
    // that.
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

TEST(GradientImages, SourceMayDoubleAsTheMagnitudeOutput) {
    cv::Mat grey(9, 13, CV_8UC1);
    cv::RNG random(11);
    random.fill(grey, cv::RNG::UNIFORM, 0, 256);
    // This has to come before the call, which overwrites grey.
    const Reference ref = referenceGradients(grey);
    cv::Mat orientation;
    std::ostringstream console;
    // Source and magnitude output share one buffer, so the result is right only if no derivative
    // is taken from a pixel that already holds a magnitude.
    const GradientImagesResult result = computeGradientImages(grey, grey, orientation, console);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(cv::countNonZero(grey != ref.magnitude), 0);
    EXPECT_EQ(cv::countNonZero(orientation != ref.orientation), 0);
}

}  // namespace
}  // namespace salient
