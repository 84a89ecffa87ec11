// regionsFromLabels against cv::findContours on a whole-image mask of each label, over label
// images drawn here (discs, rings with pieces in their holes, labels that touch, stripes, spirals,
// checkerboards, tilings, thresholded noise, images of one row or column) in every pixel type and
// with rows wider than the image, and over a random sweep; then the pieces' order, holes,
// one-pixel labels and pieces left out by their size, and the labels out of range.
#include "labels/label_regions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "labels/label_reference.hpp"
#include "support/label_images.hpp"

namespace salient {
namespace {

struct LabelImage {
    const char* name;
    std::function<cv::Mat()> draw;
};

void PrintTo(const LabelImage& row, std::ostream* os) { *os << row.name; }

cv::Mat blank(int type, int rows = 64, int cols = 80) { return cv::Mat::zeros(rows, cols, type); }

class LabelRegionsAgainstFindContours : public ::testing::TestWithParam<LabelImage> {};

TEST_P(LabelRegionsAgainstFindContours, AreEachLabelsOwnMaskTraced) {
    const cv::Mat labels = GetParam().draw();
    const Result<LabelRegions> traced = regionsFromLabels(testing::labelView(labels));
    ASSERT_TRUE(traced.ok()) << traced.message();
    const std::vector<testing::ReferenceRegion> regions = testing::listedRegions(traced.value());
    const std::vector<testing::ReferenceRegion> expected = testing::referenceLabelRegions(labels);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(expected.size(), regions.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("region " + std::to_string(i));
        EXPECT_EQ(expected[i].label, regions[i].label);
        EXPECT_EQ(expected[i].contour, regions[i].contour);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawn, LabelRegionsAgainstFindContours,
    ::testing::Values(
        LabelImage{"Discs",
                   [] {
                       cv::Mat m = blank(CV_8U);
                       cv::circle(m, {20, 20}, 10, 1, cv::FILLED);
                       cv::circle(m, {55, 35}, 15, 2, cv::FILLED);
                       return m;
                   }},
        LabelImage{"RingWithAnotherLabelInItsHole",
                   [] {
                       cv::Mat m = blank(CV_8U);
                       cv::circle(m, {40, 32}, 20, 3, 6);
                       cv::circle(m, {40, 32}, 8, 4, cv::FILLED);
                       return m;
                   }},
        LabelImage{"TouchingLabels",
                   [] {
                       cv::Mat m = blank(CV_8U);
                       cv::rectangle(m, cv::Rect(10, 10, 20, 15), 10, cv::FILLED);
                       cv::rectangle(m, cv::Rect(30, 10, 12, 30), 20, cv::FILLED);
                       cv::rectangle(m, cv::Rect(42, 40, 10, 10), 30, cv::FILLED);  // a corner
                       cv::circle(m, {20, 40}, 9, 40, cv::FILLED);  // over the first rectangle
                       return m;
                   }},
        LabelImage{"LabelsOnTheBorder",
                   [] {
                       cv::Mat m = blank(CV_8U);
                       m.row(0).setTo(1);
                       m.col(0).setTo(1);
                       m.col(m.cols - 1).setTo(2);
                       m.row(m.rows - 1).colRange(10, 40).setTo(3);
                       cv::circle(m, {m.cols - 1, m.rows - 1}, 12, 4, cv::FILLED);
                       return m;
                   }},
        LabelImage{"PiecesOfOneLabel",
                   [] {
                       cv::Mat m = blank(CV_8U);
                       cv::circle(m, {60, 20}, 8, 5, cv::FILLED);
                       cv::circle(m, {15, 45}, 10, 5, cv::FILLED);
                       cv::rectangle(m, cv::Rect(2, 12, 5, 5), 5, cv::FILLED);
                       // Touches the last at a corner only: one piece with it.
                       cv::rectangle(m, cv::Rect(7, 17, 4, 4), 5, cv::FILLED);
                       cv::line(m, {30, 5}, {45, 60}, 6);
                       return m;
                   }},
        LabelImage{"SixteenBitLabelsAbove255",
                   [] {
                       cv::Mat m = blank(CV_16U);
                       cv::circle(m, {20, 20}, 12, 256, cv::FILLED);
                       cv::circle(m, {50, 30}, 14, 65535, cv::FILLED);
                       cv::rectangle(m, cv::Rect(0, 50, 30, 14), 300, cv::FILLED);
                       cv::circle(m, {70, 50}, 5, 256, cv::FILLED);
                       return m;
                   }},
        LabelImage{"ThirtyTwoBitLabels",
                   [] {
                       cv::Mat m = blank(CV_32S);
                       cv::circle(m, {20, 20}, 12, 70000, cv::FILLED);
                       cv::circle(m, {50, 30}, 14, 2147483647, cv::FILLED);
                       cv::rectangle(m, cv::Rect(60, 0, 20, 10), 65536, cv::FILLED);
                       cv::circle(m, {10, 55}, 6, 70000, cv::FILLED);
                       return m;
                   }},
        LabelImage{"SignedSixteenBitLabels",
                   [] {
                       cv::Mat m = blank(CV_16S);
                       cv::circle(m, {20, 20}, 12, 32767, cv::FILLED);
                       cv::circle(m, {50, 30}, 14, 2, cv::FILLED);
                       return m;
                   }},
        LabelImage{"OnePixelLabels",
                   [] {
                       cv::Mat m = blank(CV_8U, 5, 7);
                       m.at<std::uint8_t>(0, 0) = 9;
                       m.at<std::uint8_t>(2, 3) = 9;
                       m.at<std::uint8_t>(4, 6) = 1;
                       return m;
                   }},
        // Columns beyond 65,536, whose pieces the pass holds in its wider form: one-pixel pieces
        // among longer ones, in labels met out of order.
        LabelImage{"ColumnsBeyondSixteenBits",
                   [] {
                       cv::Mat m = blank(CV_8U, 6, 70'003);
                       m.at<std::uint8_t>(0, 70'002) = 9;
                       m.at<std::uint8_t>(1, 3) = 9;
                       m.at<std::uint8_t>(5, 65'536) = 2;
                       m.at<std::uint8_t>(3, 65'535) = 1;
                       m.row(2).colRange(65'000, 66'000).setTo(5);
                       cv::rectangle(m, cv::Rect(69'990, 3, 13, 3), 3, cv::FILLED);
                       m.at<std::uint8_t>(4, 10) = 7;
                       return m;
                   }}),
    [](const ::testing::TestParamInfo<LabelImage>& row) { return std::string(row.param.name); });

// The pixel types that hold every label of `labels` (CV_32S, none negative), each with the OpenCV
// type of its image: the 32-bit ones read as signed and as unsigned.
struct PixelType {
    const char* name;
    int type;
    bool unsignedInt32;
    double most;
};

constexpr PixelType kPixelTypes[] = {
    {"uint8", CV_8U, false, 255},           {"int8", CV_8S, false, 127},
    {"uint16", CV_16U, false, 65535},       {"int16", CV_16S, false, 32767},
    {"int32", CV_32S, false, 2147483647.0}, {"uint32", CV_32S, true, 2147483647.0}};

// The regions of `labels` in every pixel type that holds them, in a contiguous image and in one
// whose rows are wider than the image (their extra pixels a label of their own), against the
// reference; `minPoints` leaves out the reference's pieces of fewer points.
void expectReferenceInEveryType(const cv::Mat& labels, std::int32_t minPoints = 0) {
    std::vector<testing::ReferenceRegion> expected;
    std::uint64_t expectedLeftOut = 0;
    for (testing::ReferenceRegion& region : testing::referenceLabelRegions(labels)) {
        if (static_cast<std::int64_t>(region.contour.size()) < minPoints) {
            ++expectedLeftOut;
        } else {
            expected.push_back(std::move(region));
        }
    }
    double most = 0;
    cv::minMaxLoc(labels, nullptr, &most);
    for (const PixelType& pixel : kPixelTypes) {
        if (most > pixel.most) continue;
        cv::Mat typed;
        labels.convertTo(typed, pixel.type);
        cv::Mat wide(labels.rows, labels.cols + 3, pixel.type, cv::Scalar(std::min(most, 1.0)));
        typed.copyTo(wide.colRange(0, labels.cols));
        for (const cv::Mat& image : {typed, wide.colRange(0, labels.cols)}) {
            SCOPED_TRACE(std::string(pixel.name) + (image.isContinuous() ? "" : ", wide rows"));
            const Result<LabelRegions> traced = regionsFromLabels(
                testing::labelView(image, pixel.unsignedInt32), LabelTracing{minPoints});
            ASSERT_TRUE(traced.ok()) << traced.message();
            const std::vector<testing::ReferenceRegion> regions =
                testing::listedRegions(traced.value());
            EXPECT_EQ(expectedLeftOut, traced.value().leftOut);
            ASSERT_EQ(expected.size(), regions.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(expected[i].label, regions[i].label) << "region " << i;
                ASSERT_EQ(expected[i].contour, regions[i].contour) << "region " << i;
            }
        }
    }
}

// Labels drawn by hand for each way a label's own trace can go: CV_32S images.
cv::Mat drawn(int rows, int cols, const std::function<void(cv::Mat&)>& draw) {
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_32S);
    draw(m);
    return m;
}

const LabelImage kShapes[] = {
    {"FourPixelStripes", [] { return testing::stripeLabels(30, 41, 4); }},
    {"OnePixelStripesAcross",
     [] { return testing::stripeLabels(23, 17, 1, testing::Stripes::kRows); }},
    {"DiagonalStripes",
     [] { return testing::stripeLabels(33, 40, 3, testing::Stripes::kDiagonals); }},
    {"Discs", [] { return testing::discLabels(60, 80, 30, 3); }},
    {"ConcentricRings", [] { return testing::ringLabels(37, 44, 2); }},
    {"PixelEach", [] { return testing::pixelLabels(13, 19); }},
    {"OppositeCorners", [] { return testing::oppositeCornerLabels(9, 14); }},
    {"Checkerboard", [] { return testing::checkerboardLabels(16, 21); }},
    {"Spiral", [] { return testing::spiralLabels(41, 36); }},
    {"NestedRingsOfOneLabel", [] { return testing::nestedRingLabels(31, 40); }},
    {"TouchingDiscs", [] { return testing::discTilingLabels(50, 64, 40, 7.5, 5); }},
    {"OtsuOfSmoothNoise", [] { return testing::otsuLabels(70, 90, 2.0, 7); }},
    {"OtsuPiecesLabelled",
     [] {
         cv::Mat binary;
         testing::otsuLabels(70, 90, 1.5, 11).convertTo(binary, CV_8U);
         cv::Mat labels;
         cv::connectedComponents(binary, labels, 8, CV_32S);
         return labels;
     }},
    {"RingWithItsOwnPieceAndAnotherInItsHole",
     [] {
         return drawn(40, 50, [](cv::Mat& m) {
             cv::circle(m, {25, 20}, 16, 1, 3);
             cv::rectangle(m, cv::Rect(15, 15, 5, 8), 1, cv::FILLED);
             cv::rectangle(m, cv::Rect(28, 14, 6, 10), 2, cv::FILLED);
             m.at<std::int32_t>(20, 25) = 1;
         });
     }},
    {"NestedRingsOfTwoLabels",
     [] {
         return drawn(60, 60, [](cv::Mat& m) {
             for (int k = 0; k < 7; ++k) {
                 cv::rectangle(m, cv::Rect(2 + 4 * k, 2 + 4 * k, 56 - 8 * k, 56 - 8 * k), 1 + k % 2,
                               2);
             }
         });
     }},
    {"NestedRingsOfOneLabelTouchingAtCorners",
     [] {
         return drawn(30, 30, [](cv::Mat& m) {
             for (int k = 0; k < 6; ++k) {
                 cv::rectangle(m, cv::Rect(2 * k, 2 * k, 30 - 4 * k, 30 - 4 * k), 1, 1);
                 m.at<std::int32_t>(2 * k + 1, 2 * k + 1) = k % 2 == 0 ? 0 : 1;
             }
         });
     }},
    {"FourConnectedAndCornerOnly",
     [] {
         return drawn(12, 16, [](cv::Mat& m) {
             for (int k = 0; k < 10; ++k) m.at<std::int32_t>(1 + k, 1 + k) = 1;  // corners only
             for (int k = 0; k < 8; ++k) m.at<std::int32_t>(1 + k, 12 - k) = 2;
             for (int k = 0; k < 6; ++k) m.at<std::int32_t>(10, 3 + k) = 3;  // at the sides
             m.at<std::int32_t>(9, 6) = 3;
             m.at<std::int32_t>(5, 14) = 4;
             m.at<std::int32_t>(6, 15) = 4;
             m.at<std::int32_t>(7, 14) = 4;
         });
     }},
    {"LabelOnEveryBorder",
     [] {
         return drawn(20, 24, [](cv::Mat& m) {
             cv::rectangle(m, cv::Rect(0, 0, 24, 20), 5, 1);
             cv::rectangle(m, cv::Rect(4, 4, 16, 12), 5, cv::FILLED);
             cv::rectangle(m, cv::Rect(8, 8, 4, 4), 6, cv::FILLED);
             m.at<std::int32_t>(1, 1) = 5;
         });
     }},
    {"OneRow", [] { return drawn(1, 30, [](cv::Mat& m) { m.colRange(3, 9).setTo(2); }); }},
    {"OneRowOfStripes", [] { return testing::stripeLabels(1, 25, 2); }},
    {"OneColumn", [] { return drawn(30, 1, [](cv::Mat& m) { m.rowRange(0, 12).setTo(9); }); }},
    {"OneColumnOfStripes", [] { return testing::stripeLabels(25, 1, 3, testing::Stripes::kRows); }},
    {"OnePixel", [] { return drawn(1, 1, [](cv::Mat& m) { m.setTo(1); }); }},
    {"AllOneLabel", [] { return drawn(9, 11, [](cv::Mat& m) { m.setTo(300); }); }},
    {"ItsOwnPieceInAHoleBeyondThousandsOfLabels",
     [] {
         // The piece inside the ring is dropped by the ring's mark at its left, met before the
         // 3,400 labels between them on the row where those labels first come.
         return drawn(9, 5200, [](cv::Mat& m) {
             cv::rectangle(m, cv::Point(1000, 0), cv::Point(5100, 8), 1, 1);
             for (int x = 1002; x <= 4401; ++x) m(cv::Rect(x, 2, 1, 5)).setTo(x - 1000);
             m.at<std::int32_t>(2, 4600) = 1;
         });
     }},
    {"ThousandsOfLabelsARowEachMetAgain",
     [] {
         // Runs of 1 to 3 pixels of 2,500 labels, each met many times along each row.
         cv::Mat m(5, 6000, CV_32S);
         std::mt19937 random(17);
         std::uniform_int_distribution<int> label(0, 2500);
         std::uniform_int_distribution<int> length(1, 3);
         for (int y = 0; y < m.rows; ++y) {
             for (int x = 0; x < m.cols;) {
                 const int value = label(random);
                 for (int n = length(random); n > 0 && x < m.cols; --n)
                     m.at<std::int32_t>(y, x++) = value;
             }
         }
         return m;
     }},
};

class LabelRegionsInEveryType : public ::testing::TestWithParam<LabelImage> {};

TEST_P(LabelRegionsInEveryType, AreEachLabelsOwnMaskTraced) {
    expectReferenceInEveryType(GetParam().draw());
}

INSTANTIATE_TEST_SUITE_P(Shapes, LabelRegionsInEveryType, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<LabelImage>& row) {
                             return std::string(row.param.name);
                         });

// A random label image of one of three kinds: pixels drawn one by one, blocks of a coarse random
// grid, or rectangles and rings drawn over each other; labels from a small set or a wide one.
cv::Mat randomLabels(std::mt19937& random) {
    std::uniform_int_distribution<int> side(1, 40);
    const int rows = side(random);
    const int cols = side(random);
    const int most = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 300 : 4;
    std::uniform_int_distribution<int> anyLabel(1, most);
    const double background = std::uniform_real_distribution<double>(0.0, 0.9)(random);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto label = [&] { return unit(random) < background ? 0 : anyLabel(random); };
    cv::Mat m(rows, cols, CV_32S);
    switch (std::uniform_int_distribution<int>(0, 2)(random)) {
        case 0:
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < cols; ++x) m.at<std::int32_t>(y, x) = label();
            }
            break;
        case 1: {
            const int block = std::uniform_int_distribution<int>(2, 6)(random);
            cv::Mat coarse((rows + block - 1) / block, (cols + block - 1) / block, CV_32S);
            for (int y = 0; y < coarse.rows; ++y) {
                for (int x = 0; x < coarse.cols; ++x) coarse.at<std::int32_t>(y, x) = label();
            }
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < cols; ++x) {
                    m.at<std::int32_t>(y, x) = coarse.at<std::int32_t>(y / block, x / block);
                }
            }
            break;
        }
        default: {
            m.setTo(0);
            std::uniform_int_distribution<int> across(-5, cols + 5);
            std::uniform_int_distribution<int> down(-5, rows + 5);
            const int shapes = std::uniform_int_distribution<int>(1, 25)(random);
            for (int k = 0; k < shapes; ++k) {
                const cv::Point a(across(random), down(random));
                const cv::Point b(across(random), down(random));
                const int thickness = std::uniform_int_distribution<int>(-1, 3)(random);
                cv::rectangle(m, a, b, label(), thickness == 0 ? cv::FILLED : thickness);
            }
            break;
        }
    }
    return m;
}

TEST(LabelRegionsRandom, AreEachLabelsOwnMaskTraced) {
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const cv::Mat labels = randomLabels(random);
        expectReferenceInEveryType(labels);
        if (::testing::Test::HasFailure()) return;
    }
}

// Pieces of fewer points than asked for are left out and counted; 0 and 1 keep every piece.
TEST(LabelRegionsRandom, PiecesOfFewerPointsAreLeftOut) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        const cv::Mat labels = randomLabels(random);
        for (const std::int32_t minPoints : {-1, 1, 2, 5, 12}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", min points " +
                         std::to_string(minPoints));
            expectReferenceInEveryType(labels, minPoints);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Images of hundreds of thousands of one-pixel pieces, too many for the reference's label by
// label, whose regions are known: each pixel its own region, ordered by label and then by row
// (the two pixels of a label in oppositePixels touch at the centre, which is left background).
// Their pieces fill several blocks of the pass, met in label order (also with more labels on a row
// than the table of a row's labels first holds), in an order that a count of the labels puts
// right, and with labels too sparse for a count.
struct PixelPieces {
    const char* name;
    std::function<cv::Mat()> draw;
};

void PrintTo(const PixelPieces& row, std::ostream* os) { *os << row.name; }

// Each label two opposite pixels of a rows x cols image, times `scale`, the centre background.
cv::Mat oppositePixels(std::int32_t scale, int rows = 500, int cols = 640) {
    cv::Mat labels = testing::oppositeCornerLabels(rows, cols);
    labels(cv::Rect(cols / 2 - 2, rows / 2 - 2, 4, 4)).setTo(0);
    labels *= scale;
    return labels;
}

class LabelRegionsOfManyPieces : public ::testing::TestWithParam<PixelPieces> {};

TEST_P(LabelRegionsOfManyPieces, AreEachPixelInLabelOrder) {
    const cv::Mat labels = GetParam().draw();
    std::vector<std::pair<std::int32_t, Point>> expected;
    for (int y = 0; y < labels.rows; ++y) {
        for (int x = 0; x < labels.cols; ++x) {
            const std::int32_t label = labels.at<std::int32_t>(y, x);
            if (label != 0) expected.emplace_back(label, Point(x, y));
        }
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const Result<LabelRegions> traced = regionsFromLabels(testing::labelView(labels));
    ASSERT_TRUE(traced.ok()) << traced.message();
    const LabelRegions& regions = traced.value();
    ASSERT_EQ(expected.size(), regions.size());
    ASSERT_EQ(expected.size(), regions.points.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(expected[i].first, regions.labels[i]) << "region " << i;
        ASSERT_EQ(1u, regions.contour(i).size()) << "region " << i;
        ASSERT_EQ(expected[i].second, regions.contour(i).front()) << "region " << i;
    }
    const Result<LabelRegions> none = regionsFromLabels(testing::labelView(labels), {2});
    ASSERT_TRUE(none.ok()) << none.message();
    EXPECT_EQ(0u, none.value().size());
    EXPECT_EQ(expected.size(), none.value().leftOut);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LabelRegionsOfManyPieces,
    ::testing::Values(
        PixelPieces{"InLabelOrder", [] { return testing::pixelLabels(500, 640); }},
        PixelPieces{"ThousandsOfLabelsARow", [] { return testing::pixelLabels(4, 9000); }},
        PixelPieces{"Counted", [] { return oppositePixels(1); }},
        // Pieces far down long rows, whose places are found again by a multiply
        // that can come out one row too far.
        PixelPieces{"CountedOnLongRows", [] { return oppositePixels(1, 1600, 4000); }},
        PixelPieces{"SparseLabels", [] { return oppositePixels(9973); }}),
    [](const ::testing::TestParamInfo<PixelPieces>& row) { return std::string(row.param.name); });

// Borders of millions of points over several blocks, with pieces left out by their points: the
// same as every piece traced and the short ones then dropped.
TEST(LabelRegionsOfManyPieces, PiecesLeftOutAcrossBlocksLeaveTheRestAsTheyWere) {
    const cv::Mat labels = testing::stripeLabels(1500, 1400, 1, testing::Stripes::kDiagonals);
    const Result<LabelRegions> all = regionsFromLabels(testing::labelView(labels));
    ASSERT_TRUE(all.ok()) << all.message();
    ASSERT_GT(all.value().points.size(), 4'000'000u);
    for (const std::int32_t minPoints : {700, 2001, 2799}) {
        SCOPED_TRACE("min points " + std::to_string(minPoints));
        const Result<LabelRegions> kept =
            regionsFromLabels(testing::labelView(labels), LabelTracing{minPoints});
        ASSERT_TRUE(kept.ok()) << kept.message();
        std::vector<testing::ReferenceRegion> expected;
        std::uint64_t leftOut = 0;
        for (testing::ReferenceRegion& region : testing::listedRegions(all.value())) {
            if (static_cast<std::int64_t>(region.contour.size()) < minPoints) {
                ++leftOut;
            } else {
                expected.push_back(std::move(region));
            }
        }
        EXPECT_EQ(leftOut, kept.value().leftOut);
        const std::vector<testing::ReferenceRegion> got = testing::listedRegions(kept.value());
        ASSERT_EQ(expected.size(), got.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(expected[i].label, got[i].label) << "region " << i;
            ASSERT_EQ(expected[i].contour, got[i].contour) << "region " << i;
        }
    }
}

// Pieces come by their first pixel: the top-most first, and on one row the left-most.
TEST(LabelRegions, PiecesComeByTheirFirstPixelInRowOrder) {
    cv::Mat m = blank(CV_8U);
    cv::rectangle(m, cv::Rect(30, 10, 6, 6), 5, cv::FILLED);
    cv::rectangle(m, cv::Rect(5, 10, 4, 3), 5, cv::FILLED);
    cv::rectangle(m, cv::Rect(50, 2, 3, 3), 5, cv::FILLED);
    cv::rectangle(m, cv::Rect(0, 30, 3, 3), 2, cv::FILLED);
    const Result<LabelRegions> regions = regionsFromLabels(testing::labelView(m));
    ASSERT_TRUE(regions.ok()) << regions.message();
    std::vector<std::pair<std::int32_t, Point>> firsts;
    for (std::size_t i = 0; i < regions.value().size(); ++i) {
        firsts.emplace_back(regions.value().labels[i], regions.value().contour(i).front());
    }
    const std::vector<std::pair<std::int32_t, Point>> expected = {
        {2, {0, 30}}, {5, {50, 2}}, {5, {5, 10}}, {5, {30, 10}}};
    EXPECT_EQ(expected, firsts);
}

// A ring's region is its outer border alone; a piece of its label inside its hole is inside that
// border and gives no region; a one-pixel label is one point.
TEST(LabelRegions, HolesAreNotTracedAndOnePixelIsOnePoint) {
    cv::Mat m = blank(CV_8U);
    const cv::Point centre(40, 32);
    cv::circle(m, centre, 25, 7, cv::FILLED);
    cv::circle(m, centre, 15, 0, cv::FILLED);
    cv::circle(m, centre, 5, 7, cv::FILLED);
    m.at<std::uint8_t>(3, 77) = 8;
    const Result<LabelRegions> traced = regionsFromLabels(testing::labelView(m));
    ASSERT_TRUE(traced.ok()) << traced.message();
    const std::vector<testing::ReferenceRegion> regions = testing::listedRegions(traced.value());
    ASSERT_EQ(2u, regions.size());
    EXPECT_EQ(7, regions[0].label);
    for (const Point& p : regions[0].contour) {
        EXPECT_GT(std::hypot(p.x - centre.x, p.y - centre.y), 20.0) << p;
    }
    EXPECT_EQ(8, regions[1].label);
    EXPECT_EQ(Contour({{77, 3}}), regions[1].contour);
}

TEST(LabelRegions, AnImageWithoutLabelsHasNoRegions) {
    for (const cv::Mat& image : {blank(CV_16U), cv::Mat(0, 0, CV_8U)}) {
        const Result<LabelRegions> regions = regionsFromLabels(testing::labelView(image));
        ASSERT_TRUE(regions.ok()) << regions.message();
        EXPECT_EQ(0u, regions.value().size());
        EXPECT_EQ(0u, regions.value().leftOut);
    }
}

struct Refused {
    const char* name;
    cv::Mat image;
    bool unsignedInt32;
    std::string message;
};

void PrintTo(const Refused& row, std::ostream* os) { *os << row.name; }

class LabelRegionsRefuse : public ::testing::TestWithParam<Refused> {};

TEST_P(LabelRegionsRefuse, ALabelOutOfRange) {
    const Result<LabelRegions> regions =
        regionsFromLabels(testing::labelView(GetParam().image, GetParam().unsignedInt32));
    ASSERT_FALSE(regions.ok());
    EXPECT_EQ(StatusKind::kBadData, regions.kind());
    EXPECT_EQ(GetParam().message, regions.message());
}

// The image with the given pixels set after its first label pixel at (1, 0).
cv::Mat pixels(int type, const std::vector<std::pair<cv::Point, double>>& set) {
    cv::Mat wide = blank(CV_64F, 4, 6);
    wide.at<double>(0, 1) = 3;
    for (const auto& [at, value] : set) wide.at<double>(at) = value;
    cv::Mat m;
    wide.convertTo(m, type);
    return m;
}

const std::string kRange = ", and a label is 0 (the background) or from 1 to 2147483647";

INSTANTIATE_TEST_SUITE_P(
    Rows, LabelRegionsRefuse,
    ::testing::Values(Refused{"NegativeSixteenBit", pixels(CV_16S, {{{4, 2}, -1}, {{5, 3}, -2}}),
                              false, "pixel (4, 2) holds -1" + kRange},
                      Refused{"NegativeThirtyTwoBit", pixels(CV_32S, {{{0, 1}, -2147483648.0}}),
                              false, "pixel (0, 1) holds -2147483648" + kRange},
                      Refused{"UnsignedThirtyTwoBitAbove2To31",
                              pixels(CV_32S, {{{2, 3}, -1294967296.0}}), true,
                              "pixel (2, 3) holds 3000000000" + kRange}),
    [](const ::testing::TestParamInfo<Refused>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
