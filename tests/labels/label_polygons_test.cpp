// polygonsFromLabels in the corners geometry against what any exact answer satisfies (rings along
// the pixel sides through corners only, exteriors positive and holes negative, areas equal to the
// pixel counts, each part one 4-connected component, the pieces those of cv::connectedComponents in
// label and first-pixel order, the image tiled), over small images drawn here for each way rings
// meet at a corner and over a random sweep; the centres geometry against cv::findContours
// (RETR_CCOMP) on each label's own mask; then the options and the refusals.
#include "labels/label_polygons.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <ranges>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "labels/label_reference.hpp"
#include "labels/label_regions.hpp"
#include "labels/polygon_reference.hpp"
#include "support/label_images.hpp"

namespace salient {
namespace {

using testing::Ring;

// A CV_32S image from rows of characters: '.' the background, '1' to '9' and 'a' to 'z' labels 1
// to 35.
cv::Mat picture(std::initializer_list<const char*> rows) {
    // The first row sets the width, so the list must not be empty and the other rows must be at
    // least as long as the first: a shorter one would be read past its end. {"1.", ".1"} gives a 2
    // x 2 image.
    cv::Mat m(static_cast<int>(rows.size()), static_cast<int>(std::string(*rows.begin()).size()),
              CV_32S, cv::Scalar(0));
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; x < m.cols; ++x) {
            const char c = row[x];
            // The test against '9' works because digits sort before lower-case letters: '7' gives
            // 7, 'a' gives 10 and 'z' gives 35.
            m.at<std::int32_t>(y, x) = c == '.' ? 0 : c <= '9' ? c - '0' : c - 'a' + 10;
        }
        ++y;
    }
    return m;
}

// Everything an exact corners answer satisfies, for `labels` (CV_32S) traced at `connectivity`.
void expectExactCorners(const cv::Mat& labels, const LabelPolygons& polygons, int connectivity) {
    // An empty string means no fault was found, so comparing with "" prints the description of the
    // fault when the check fails.
    EXPECT_EQ("", testing::cornersFault(labels, polygons, connectivity));
}

// A refused image is a non-fatal failure here, because ASSERT_ macros cannot be used in a function
// that returns a value. The caller then goes on with empty polygons, so a test that indexes into
// the result must first assert its size.
LabelPolygons traceOrFail(const cv::Mat& labels, const PolygonTracing& tracing) {
    Result<LabelPolygons> traced = polygonsFromLabels(testing::labelView(labels), tracing);
    EXPECT_TRUE(traced.ok()) << traced.message();
    return traced.ok() ? std::move(traced).value() : LabelPolygons{};
}

// The rings of all the polygon's parts in one list. The borders between parts are lost, so a test
// that cares about them checks partCount as well.
std::vector<Ring> ringsOf(const LabelPolygons& polygons, std::size_t polygon) {
    std::vector<Ring> rings;
    // Two levels of offsets: partStarts leads from a polygon to its parts and ringStarts from a
    // part to its rings. The end is the first ring of the next polygon's first part. For one
    // polygon of two single-ring parts, partStarts {0, 2} and ringStarts {0, 1, 2} make k run over
    // 0 and 1.
    for (std::uint64_t k = polygons.ringStarts[polygons.partStarts[polygon]];
         k < polygons.ringStarts[polygons.partStarts[polygon + 1]]; ++k) {
        rings.emplace_back(polygons.ring(k).begin(), polygons.ring(k).end());
    }
    return rings;
}

// The name becomes part of a test's name, so it must be unique in its table and hold only
// characters GoogleTest accepts there. The drawing is a function so that the image is made when
// its test runs, not when the tests are registered.
struct LabelImage {
    const char* name;
    std::function<cv::Mat()> draw;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the object's
// raw bytes.
void PrintTo(const LabelImage& row, std::ostream* os) { *os << row.name; }

// Both geometries run over this table, the corners at each connectivity, so a picture added here
// has to suit both sets of checks.
const LabelImage kDrawn[] = {
    {"HoleTouchingTheExteriorAtACorner",
     [] {
         // The hole at pixel (1, 1) meets the background pixel (2, 2) diagonally, at the corner
         // (2, 2).
         return picture({"111.", "1.1.", "11..", "...."});
     }},
    {"TwoHolesTouchingAtACorner",
     [] {
         return picture({"1111", "1.11", "11.1", "1111"});
     }},
    {"HolesTouchingWhereTheirRingStarts",
     [] {
         return picture({"1111", "11.1", "1.11", "1111"});
     }},
    {"HolesTouchingInAChain",
     [] {
         return picture({"11111", "1.111", "11.11", "111.1", "11111"});
     }},
    {"Checkerboard",
     [] {
         // At connectivity 8 each label is one polygon of 8 one-pixel parts; at 4 the same image
         // gives 16 polygons.
         return picture({"1212", "2121", "1212", "2121"});
     }},
    {"OnePixelHole",
     [] {
         return picture({"111", "1.1", "111"});
     }},
    {"OnePixelPiece",
     [] {
         return picture({"...", ".7.", "..."});
     }},
    {"NestedRingsWithOtherLabels",
     [] {
         return picture(
             {"1111111", "1222221", "1233321", "1231321", "1233321", "1222221", "1111111"});
     }},
    {"LabelsAtTheBorder",
     [] {
         return picture({"11.22", "1...2", "....3", "44.33"});
     }},
    {"PartsMeetingAtCornersOnly",
     [] {
         // Seven pixels joined only at corners: one polygon of 7 parts at connectivity 8, seven
         // polygons at 4.
         return picture({"1...1", ".1.1.", "..1..", ".1.1."});
     }},
    {"PieceInAHoleTouchingItAtACorner",
     [] {
         return picture({"11111", "1...1", "1.1.1", "1...1", "11111"});
     }},
    {"DiagonalInsideARing",
     [] {
         // The middle pixel touches the rest of its label at two corners only, so it is a second
         // part of the one piece at connectivity 8 and a piece of its own at 4.
         return picture({"11111", "11..1", "1.1.1", "1..11", "11111"});
     }},
    {"HoleReachingTheOutsideAtTwoCorners",
     [] {
         return picture({"1111.", "1..1.", "1...1", "11.1.", "..1.."});
     }},
    {"Discs", [] { return testing::discLabels(40, 50, 12, 5); }},
    {"ConcentricRings", [] { return testing::ringLabels(31, 36, 2); }},
    {"DiagonalStripes",
     [] { return testing::stripeLabels(21, 30, 1, testing::Stripes::kDiagonals); }},
};

class LabelPolygonCorners : public ::testing::TestWithParam<std::tuple<LabelImage, int>> {};

TEST_P(LabelPolygonCorners, AreExactAndTileTheImage) {
    const auto& [image, connectivity] = GetParam();
    cv::Mat labels;
    // The drawing helpers choose their own pixel type, while the checks read the labels as int32.
    image.draw().convertTo(labels, CV_32S);
    const LabelPolygons polygons =
        traceOrFail(labels, PolygonTracing{.connectivity = connectivity});
    expectExactCorners(labels, polygons, connectivity);
}

// The 16 drawings at two connectivities make 32 tests.
INSTANTIATE_TEST_SUITE_P(Drawn, LabelPolygonCorners,
                         ::testing::Combine(::testing::ValuesIn(kDrawn), ::testing::Values(4, 8)),
                         [](const auto& row) {
                             // Each drawing appears twice, so the connectivity has to be in the
                             // name to keep it unique, as in CheckerboardConnectivity8.
                             return std::string(std::get<0>(row.param).name) + "Connectivity" +
                                    std::to_string(std::get<1>(row.param));
                         });

// Random images of a few labels, dense enough that pieces touch, nest and meet at corners.
TEST(LabelPolygonCornersSweep, AreExactOnRandomLabels) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // A fresh generator for each seed lets a failing image be redrawn from the seed in the
        // trace alone. Taking remainders of mt19937's output, whose sequence the standard fixes,
        // keeps the images the same across standard libraries, which the distributions would not.
        std::mt19937 random(seed);
        // Sides run from 1 to 24, so images of a single row or column occur and empty ones do not.
        const int rows = 1 + static_cast<int>(random() % 24);
        const int cols = 1 + static_cast<int>(random() % 24);
        // With n labels a pixel is background about once in n + 1 times: half of the image for one
        // label, a fifth for four.
        const unsigned labelsCount = 1 + random() % 4;
        cv::Mat labels(rows, cols, CV_32S);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                labels.at<std::int32_t>(y, x) =
                    static_cast<std::int32_t>(random() % (labelsCount + 1));
            }
        }
        for (const int connectivity : {4, 8}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", connectivity " +
                         std::to_string(connectivity));
            expectExactCorners(labels, traceOrFail(labels, {.connectivity = connectivity}),
                               connectivity);
        }
    }
}

TEST(LabelPolygonCorners, CutARingAtTheCornerWhereItMeetsItself) {
    const LabelPolygons polygons =
        traceOrFail(picture({"111.", "1.1.", "11..", "...."}), PolygonTracing{});
    ASSERT_EQ(1U, polygons.size());
    // The corner (2, 2) lies on both rings, where a walk that did not cut there would give one
    // ring touching itself. The exterior encloses 8 and the hole, listed in the opposite
    // direction, -1, which leaves the 7 pixels of the label.
    const std::vector<Ring> expected = {
        {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 3}, {0, 3}},
        {{2, 2}, {2, 1}, {1, 1}, {1, 2}},
    };
    EXPECT_EQ(expected, ringsOf(polygons, 0));
}

TEST(LabelPolygonCorners, KeepPixelsThatTouchAtACornerApart) {
    const cv::Mat labels = picture({"1.", ".1"});
    const LabelPolygons eight = traceOrFail(labels, PolygonTracing{});
    ASSERT_EQ(1U, eight.size());
    // One piece at the default connectivity, yet two parts, since the pixels share no side. The
    // corner (1, 1) therefore appears in both rings.
    EXPECT_EQ(2U, eight.partCount(0));
    EXPECT_EQ(2U, eight.areas[0]);
    const std::vector<Ring> parts = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                     {{1, 1}, {2, 1}, {2, 2}, {1, 2}}};
    EXPECT_EQ(parts, ringsOf(eight, 0));
    const LabelPolygons four = traceOrFail(labels, PolygonTracing{.connectivity = 4});
    ASSERT_EQ(2U, four.size());
    // Both polygons have label 1, and the piece number tells them apart, counting from 0 within
    // the label.
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1}), four.pieces);
}

TEST(LabelPolygons, LeaveOutThePiecesOfFewerPixelsThanMinArea) {
    const cv::Mat labels = picture({"11..2", "11...", "....3", "4.5.."});
    const LabelPolygons polygons = traceOrFail(labels, PolygonTracing{.minArea = 2});
    // Label 1 has 4 pixels and stays; labels 2 to 5 have one pixel each, which makes the 4 left
    // out.
    EXPECT_EQ((std::vector<std::int32_t>{1}), polygons.labels);
    EXPECT_EQ(4U, polygons.leftOut);
    // No piece has fewer than one pixel, so 0 and 1 both keep all five.
    for (const std::uint64_t minArea : {0U, 1U}) {
        EXPECT_EQ(5U, traceOrFail(labels, PolygonTracing{.minArea = minArea}).size());
    }
    // A label's pieces numbered among those kept.
    const LabelPolygons some = traceOrFail(picture({"1.11", "...."}), PolygonTracing{.minArea = 2});
    // The single pixel on the left is dropped, and the pair after it is numbered 0, not 1.
    EXPECT_EQ((std::vector<std::uint32_t>{0}), some.pieces);
}

// The centres geometry against cv::findContours (RETR_CCOMP) on each label's own mask, and the
// areas against the pixel counts of the 8-connected pieces.
void expectCentresOfFindContours(const cv::Mat& labels) {
    // The connectivity stays at its default, which must match the 8 given to referencePieces
    // below. The loop compares by index, so polygon i, reference polygon i and reference piece i
    // have to be the same piece, in the same order.
    const LabelPolygons polygons =
        traceOrFail(labels, PolygonTracing{.geometry = PolygonGeometry::kCentres});
    const std::vector<testing::ReferencePolygon> expected = testing::referenceCentres(labels);
    const std::vector<testing::ReferencePolygon> listed = testing::listedPolygons(polygons);
    const std::vector<testing::ReferencePiece> pieces = testing::referencePieces(labels, 8);
    ASSERT_EQ(expected.size(), listed.size());
    ASSERT_EQ(pieces.size(), polygons.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("polygon " + std::to_string(i));
        // Pixels that meet only at a corner do not split a piece in this geometry, as they do in
        // the corners geometry.
        EXPECT_EQ(1U, polygons.partCount(i));
        EXPECT_EQ(expected[i].label, listed[i].label);
        EXPECT_EQ(expected[i].rings, listed[i].rings);
        // The area is a count of pixels, not what the rings enclose: a ring through the centre of
        // a one-pixel piece encloses nothing, yet its area is 1.
        EXPECT_EQ(static_cast<std::uint64_t>(cv::countNonZero(pieces[i].pixels)),
                  polygons.areas[i]);
    }
}

// The centres' exteriors are the regions of regionsFromLabels, which leaves out only the pieces
// within a hole of another piece of their label: the regions come in order among the exteriors.
void expectRegionsAmongExteriors(const cv::Mat& labels) {
    const LabelPolygons polygons =
        traceOrFail(labels, PolygonTracing{.geometry = PolygonGeometry::kCentres});
    const Result<LabelRegions> regions = regionsFromLabels(testing::labelView(labels));
    ASSERT_TRUE(regions.ok()) << regions.message();
    // The index carries on from one region to the next and never goes back, so a region that is
    // present but out of order fails as well.
    std::size_t i = 0;
    for (std::size_t r = 0; r < regions.value().size(); ++r) {
        const std::span<const Point> contour = regions.value().contour(r);
        // Skips the exteriors that are not this region. The first ring of a polygon's first part
        // is its exterior, and both the label and the points in sequence must agree.
        while (i < polygons.size() &&
               (polygons.labels[i] != regions.value().labels[r] ||
                !std::ranges::equal(polygons.ring(polygons.ringStarts[polygons.partStarts[i]]),
                                    contour))) {
            ++i;
        }
        ASSERT_LT(i, polygons.size()) << "region " << r << " is no exterior";
        // Steps past the match so that one exterior cannot stand for two regions.
        ++i;
    }
}

// No connectivity parameter here: the centres geometry refuses 4, as RefuseWhatCannotBeTraced
// checks.
class LabelPolygonCentres : public ::testing::TestWithParam<LabelImage> {};

TEST_P(LabelPolygonCentres, AreThoseOfFindContours) {
    cv::Mat labels;
    GetParam().draw().convertTo(labels, CV_32S);
    expectCentresOfFindContours(labels);
}

TEST_P(LabelPolygonCentres, HaveTheRegionsAsExteriors) {
    cv::Mat labels;
    GetParam().draw().convertTo(labels, CV_32S);
    expectRegionsAmongExteriors(labels);
}

INSTANTIATE_TEST_SUITE_P(Drawn, LabelPolygonCentres, ::testing::ValuesIn(kDrawn),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LabelPolygonCentresSweep, AreThoseOfFindContoursOnRandomLabels) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const int rows = 1 + static_cast<int>(random() % 24);
        const int cols = 1 + static_cast<int>(random() % 24);
        cv::Mat labels(rows, cols, CV_32S);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                // Background and each of the labels 1 to 3 come up about a quarter of the time.
                // The second number is drawn only for a labelled pixel.
                labels.at<std::int32_t>(y, x) =
                    static_cast<std::int32_t>(random() % 4 == 0 ? 0 : random() % 3 + 1);
            }
        }
        // A failed ASSERT_ in this helper returns from the helper alone, so the regions are still
        // compared and the later seeds still run.
        expectCentresOfFindContours(labels);
        expectRegionsAmongExteriors(labels);
    }
}

// The offsets are compared along with the points, so equal points grouped differently count as
// different. A difference in a field not named here would pass unnoticed.
bool samePolygons(const LabelPolygons& a, const LabelPolygons& b) {
    return a.labels == b.labels && a.pieces == b.pieces && a.areas == b.areas &&
           a.partStarts == b.partStarts && a.ringStarts == b.ringStarts &&
           a.pointStarts == b.pointStarts && a.points == b.points && a.leftOut == b.leftOut;
}

// Each pixel type that holds the labels, with rows wider than the image (their extra pixels a
// label of their own), gives the polygons of the int32 image in both geometries.
TEST(LabelPolygons, AreTheSameInEveryPixelType) {
    struct PixelType {
        int type;
        // Matters for CV_32S alone, which labelView then reads as uint32. Plain int32 is missing
        // from the list below because it is what gives the expected polygons.
        bool unsignedInt32;
    };
    const cv::Mat labels = picture({"1.22.", "11.2.", "3.4.3", "33.33"});
    for (const PolygonGeometry geometry : {PolygonGeometry::kCorners, PolygonGeometry::kCentres}) {
        const PolygonTracing tracing{.geometry = geometry};
        const LabelPolygons expected = traceOrFail(labels, tracing);
        for (const PixelType pixel :
             {PixelType{CV_8U, false}, PixelType{CV_8S, false}, PixelType{CV_16U, false},
              PixelType{CV_16S, false}, PixelType{CV_32S, true}}) {
            SCOPED_TRACE("OpenCV type " + std::to_string(pixel.type));
            // The two extra columns hold 1, a label the picture also uses, so reading past the
            // width or stepping rows by the width would change the polygons.
            cv::Mat wide(labels.rows, labels.cols + 2, pixel.type, cv::Scalar(1));
            // The conversion writes into wide itself because the column range already has the
            // right size and type. With another type it would go to a new buffer and leave wide
            // all ones.
            labels.convertTo(wide.colRange(0, labels.cols), pixel.type);
            const Result<LabelPolygons> traced = polygonsFromLabels(
                testing::labelView(wide.colRange(0, labels.cols), pixel.unsignedInt32), tracing);
            ASSERT_TRUE(traced.ok()) << traced.message();
            EXPECT_TRUE(samePolygons(expected, traced.value()));
        }
    }
}

TEST(LabelPolygons, RefuseWhatCannotBeTraced) {
    const cv::Mat labels = picture({"1.", ".."});
    const LabelImageView view = testing::labelView(labels);
    const Result<LabelPolygons> three = polygonsFromLabels(view, PolygonTracing{.connectivity = 3});
    // Options that cannot be used are reported as kUsage, unusable pixels as kBadData.
    EXPECT_EQ(StatusKind::kUsage, three.kind());
    EXPECT_EQ("the connectivity is 4 or 8, not 3", three.message());
    const Result<LabelPolygons> centres = polygonsFromLabels(
        view, PolygonTracing{.connectivity = 4, .geometry = PolygonGeometry::kCentres});
    EXPECT_EQ(StatusKind::kUsage, centres.kind());
    // Taking 2 from each pixel leaves -1 where the picture has a 1 and -2 elsewhere. All four
    // pixels are out of range, and the message must name the first in row order, (0, 0).
    const cv::Mat negative = picture({"1.", ".1"}) - 2;
    const Result<LabelPolygons> bad = polygonsFromLabels(testing::labelView(negative));
    EXPECT_EQ(StatusKind::kBadData, bad.kind());
    EXPECT_EQ("pixel (0, 0) holds -1, and a label is 0 (the background) or from 1 to 2147483647",
              bad.message());
}

}  // namespace
}  // namespace salient
