// regionsFromLabels against cv::findContours on a whole-image mask of each label, over label
// images drawn here: discs, a ring with another label in its hole, labels that touch, labels on
// the image's border, several pieces of one label, 16- and 32-bit labels; then the pieces' order,
// holes and one-pixel labels by hand, and the labels out of range.
#include "describe/label_regions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "describe/label_reference.hpp"

namespace salient {
namespace {

struct LabelImage {
    const char* name;
    std::function<cv::Mat()> draw;
};

void PrintTo(const LabelImage& row, std::ostream* os) { *os << row.name; }

// Zero is the background, so a drawing starts without labels. The default is 64 rows by 80
// columns, which the coordinates in the drawings below assume.
cv::Mat blank(int type, int rows = 64, int cols = 80) { return cv::Mat::zeros(rows, cols, type); }

class LabelRegionsAgainstFindContours : public ::testing::TestWithParam<LabelImage> {};

TEST_P(LabelRegionsAgainstFindContours, AreEachLabelsOwnMaskTraced) {
    // The image is passed on in the type it was drawn in, so the 8-, 16- and 32-bit cases each
    // reach the tracer as they are.
    const cv::Mat labels = GetParam().draw();
    const Result<LabelRegions> traced = regionsFromLabels(testing::labelView(labels));
    ASSERT_TRUE(traced.ok()) << traced.message();
    const std::vector<testing::ReferenceRegion> regions = testing::listedRegions(traced.value());
    const std::vector<testing::ReferenceRegion> expected = testing::referenceLabelRegions(labels);
    // An image without labels would make the comparison pass with nothing compared.
    ASSERT_FALSE(expected.empty());
    // The loop indexes both lists by the same number, so a difference in size must stop the test
    // here.
    ASSERT_EQ(expected.size(), regions.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("region " + std::to_string(i));
        EXPECT_EQ(expected[i].label, regions[i].label);
        // Equal as lists: the same points in the same order from the same start.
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
                       // The stroke is 6 wide around radius 20, so its inner edge stays well clear
                       // of the disc of radius 8 and background separates the two labels.
                       cv::circle(m, {40, 32}, 20, 3, 6);
                       cv::circle(m, {40, 32}, 8, 4, cv::FILLED);
                       return m;
                   }},
        LabelImage{"TouchingLabels",
                   [] {
                       cv::Mat m = blank(CV_8U);
                       cv::rectangle(m, cv::Rect(10, 10, 20, 15), 10, cv::FILLED);
                       // Covers x from 30, right after the first rectangle's last column, 29, so
                       // labels 10 and 20 share a side. Its last pixel, (41, 39), meets the next
                       // rectangle's first, (42, 40), at a corner.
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
                       // Drawn after the top row, so the top right pixel changes from label 1 to
                       // 2.
                       m.col(m.cols - 1).setTo(2);
                       // The end of colRange is exclusive: columns 10 to 39, clear of both side
                       // borders.
                       m.row(m.rows - 1).colRange(10, 40).setTo(3);
                       // Centred on the last pixel, so only a quarter of the disc falls inside the
                       // image; it also covers the lower end of label 2's column.
                       cv::circle(m, {m.cols - 1, m.rows - 1}, 12, 4, cv::FILLED);
                       return m;
                   }},
        LabelImage{"PiecesOfOneLabel",
                   [] {
                       cv::Mat m = blank(CV_8U);
                       // Label 5 ends up with three regions: two separate discs, and the two small
                       // squares as one.
                       cv::circle(m, {60, 20}, 8, 5, cv::FILLED);
                       cv::circle(m, {15, 45}, 10, 5, cv::FILLED);
                       cv::rectangle(m, cv::Rect(2, 12, 5, 5), 5, cv::FILLED);
                       // Touches the last at a corner only: one piece with it.
                       cv::rectangle(m, cv::Rect(7, 17, 4, 4), 5, cv::FILLED);
                       // A line one pixel wide that moves 15 columns over 55 rows, so some of its
                       // pixels are joined by a corner only, and its border passes down one side
                       // and back over the same pixels.
                       cv::line(m, {30, 5}, {45, 60}, 6);
                       return m;
                   }},
        LabelImage{"SixteenBitLabelsAbove255",
                   [] {
                       cv::Mat m = blank(CV_16U);
                       // The low byte of 256 is 0, so a label cut to 8 bits would vanish into the
                       // background; 65535 is the largest value of the type and would be -1 if
                       // read as signed.
                       cv::circle(m, {20, 20}, 12, 256, cv::FILLED);
                       cv::circle(m, {50, 30}, 14, 65535, cv::FILLED);
                       cv::rectangle(m, cv::Rect(0, 50, 30, 14), 300, cv::FILLED);
                       cv::circle(m, {70, 50}, 5, 256, cv::FILLED);
                       return m;
                   }},
        LabelImage{"ThirtyTwoBitLabels",
                   [] {
                       cv::Mat m = blank(CV_32S);
                       // Cut to 16 bits, 70000 would become 4464 and the 65536 below would become
                       // 0, the background. 2147483647 is the largest label allowed.
                       cv::circle(m, {20, 20}, 12, 70000, cv::FILLED);
                       cv::circle(m, {50, 30}, 14, 2147483647, cv::FILLED);
                       cv::rectangle(m, cv::Rect(60, 0, 20, 10), 65536, cv::FILLED);
                       cv::circle(m, {10, 55}, 6, 70000, cv::FILLED);
                       return m;
                   }},
        LabelImage{"SignedSixteenBitLabels",
                   [] {
                       cv::Mat m = blank(CV_16S);
                       // The largest value a signed 16-bit pixel can hold.
                       cv::circle(m, {20, 20}, 12, 32767, cv::FILLED);
                       cv::circle(m, {50, 30}, 14, 2, cv::FILLED);
                       return m;
                   }},
        LabelImage{"OnePixelLabels",
                   [] {
                       cv::Mat m = blank(CV_8U, 5, 7);
                       // The pixels lie in the first corner, in the interior and in the last
                       // corner of the image. Label 9 has two pieces, and both come after label 1
                       // although they are higher up.
                       m.at<std::uint8_t>(0, 0) = 9;
                       m.at<std::uint8_t>(2, 3) = 9;
                       m.at<std::uint8_t>(4, 6) = 1;
                       return m;
                   }}),
    [](const ::testing::TestParamInfo<LabelImage>& row) { return std::string(row.param.name); });

// Pieces come by their first pixel: the top-most first, and on one row the left-most.
TEST(LabelRegions, PiecesComeByTheirFirstPixelInRowOrder) {
    cv::Mat m = blank(CV_8U);
    // The rectangles are drawn in an order that differs from the expected one, so the result
    // cannot follow the drawing order.
    cv::rectangle(m, cv::Rect(30, 10, 6, 6), 5, cv::FILLED);
    cv::rectangle(m, cv::Rect(5, 10, 4, 3), 5, cv::FILLED);
    cv::rectangle(m, cv::Rect(50, 2, 3, 3), 5, cv::FILLED);
    cv::rectangle(m, cv::Rect(0, 30, 3, 3), 2, cv::FILLED);
    const Result<LabelRegions> regions = regionsFromLabels(testing::labelView(m));
    ASSERT_TRUE(regions.ok()) << regions.message();
    std::vector<std::pair<std::int32_t, Point>> firsts;
    for (std::size_t i = 0; i < regions.value().size(); ++i) {
        // A contour starts at its piece's first pixel in row order, so its front is the point the
        // pieces are ordered by.
        firsts.emplace_back(regions.value().labels[i], regions.value().contour(i).front());
    }
    // The label comes before the position: label 2 is first although it lies lowest. Within label
    // 5, row 2 comes before row 10, and on row 10 column 5 comes before column 30.
    const std::vector<std::pair<std::int32_t, Point>> expected = {
        {2, {0, 30}}, {5, {50, 2}}, {5, {5, 10}}, {5, {30, 10}}};
    EXPECT_EQ(expected, firsts);
}

// A ring's region is its outer border alone; a piece of its label inside its hole is inside that
// border and gives no region; a one-pixel label is one point.
TEST(LabelRegions, HolesAreNotTracedAndOnePixelIsOnePoint) {
    cv::Mat m = blank(CV_8U);
    const cv::Point centre(40, 32);
    // Three discs drawn over one another leave a ring of label 7 between radii of about 15 and 25,
    // and an island of the same label of radius 5 in its hole.
    cv::circle(m, centre, 25, 7, cv::FILLED);
    cv::circle(m, centre, 15, 0, cv::FILLED);
    cv::circle(m, centre, 5, 7, cv::FILLED);
    m.at<std::uint8_t>(3, 77) = 8;
    const Result<LabelRegions> traced = regionsFromLabels(testing::labelView(m));
    ASSERT_TRUE(traced.ok()) << traced.message();
    const std::vector<testing::ReferenceRegion> regions = testing::listedRegions(traced.value());
    // One region for the ring and one for the single pixel; the island adds none.
    ASSERT_EQ(2u, regions.size());
    EXPECT_EQ(7, regions[0].label);
    for (const Point& p : regions[0].contour) {
        // The hole's border would lie near radius 15 and the island's within 5, so a limit of 20
        // fails on a point of either while the outer border, near 25, passes.
        EXPECT_GT(std::hypot(p.x - centre.x, p.y - centre.y), 20.0) << p;
    }
    EXPECT_EQ(8, regions[1].label);
    EXPECT_EQ(Contour({{77, 3}}), regions[1].contour);
}

TEST(LabelRegions, AnImageWithoutLabelsHasNoRegions) {
    // An image that is all background and one with no pixels at all both succeed with an empty
    // result; neither is an error.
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
    // Passed to labelView so that the pixels of a CV_32S image are read as unsigned.
    bool unsignedInt32;
    std::string message;
};

void PrintTo(const Refused& row, std::ostream* os) { *os << row.name; }

class LabelRegionsRefuse : public ::testing::TestWithParam<Refused> {};

TEST_P(LabelRegionsRefuse, ALabelOutOfRange) {
    const Result<LabelRegions> regions =
        regionsFromLabels(testing::labelView(GetParam().image, GetParam().unsignedInt32));
    // The kind and message compared below belong to a refusal, so the test stops here if the image
    // was accepted.
    ASSERT_FALSE(regions.ok());
    EXPECT_EQ(StatusKind::kBadData, regions.kind());
    EXPECT_EQ(GetParam().message, regions.message());
}

// The image with the given pixels set after its first label pixel at (1, 0).
cv::Mat pixels(int type, const std::vector<std::pair<cv::Point, double>>& set) {
    // Drawn as doubles, which hold each 32-bit integer exactly, and then converted. The conversion
    // saturates, so a value has to fit `type` to arrive unchanged.
    cv::Mat wide = blank(CV_64F, 4, 6);
    // Row 0, column 1: a valid label ahead of the bad pixels, so the refusal has to come from a
    // pixel further on.
    wide.at<double>(0, 1) = 3;
    // The key is a cv::Point, x first: {4, 2} is column 4 of row 2, written in the same order as
    // in the messages.
    for (const auto& [at, value] : set) wide.at<double>(at) = value;
    cv::Mat m;
    wide.convertTo(m, type);
    return m;
}

const std::string kRange = ", and a label is 0 (the background) or from 1 to 2147483647";

// The first case has two bad pixels, and the message names (4, 2), which comes before (5, 3) in
// row order. In the last, the bits of -1294967296 read as unsigned are 4294967296 - 1294967296 =
// 3000000000, and the message must show that value and not the negative one.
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
