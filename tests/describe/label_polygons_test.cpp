// polygonsFromLabels in the corners geometry against what any exact answer satisfies (rings along
// the pixel sides through corners only, exteriors positive and holes negative, areas equal to the
// pixel counts, each part one 4-connected component, the pieces those of cv::connectedComponents in
// label and first-pixel order, the image tiled), over small images drawn here for each way rings
// meet at a corner and over a random sweep; the centres geometry against cv::findContours
// (RETR_CCOMP) on each label's own mask; then the options and the refusals.
#include "describe/label_polygons.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "describe/label_reference.hpp"
#include "support/label_images.hpp"

namespace salient {
namespace {

using Ring = std::vector<Point>;

// A CV_32S image from rows of characters: '.' the background, '1' to '9' and 'a' to 'z' labels 1
// to 35.
cv::Mat picture(std::initializer_list<const char*> rows) {
    // The width comes from the first row alone, so there must be at least one row and the others
    // must be as long as it.
    cv::Mat m(static_cast<int>(rows.size()), static_cast<int>(std::string(*rows.begin()).size()),
              CV_32S, cv::Scalar(0));
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; x < m.cols; ++x) {
            const char c = row[x];
            // '.' is tested first; among the rest, digits sort below letters, so '7' gives 7, 'a'
            // gives 97 - 97 + 10 = 10 and 'z' gives 35.
            m.at<std::int32_t>(y, x) = c == '.' ? 0 : c <= '9' ? c - '0' : c - 'a' + 10;
        }
        ++y;
    }
    return m;
}

// Twice the shoelace area: positive for a ring whose piece is on its right as drawn (y down).
std::int64_t doubledArea(std::span<const Point> ring) {
    // The sum stays doubled so that it is an exact integer. The unit square (0,0), (1,0), (1,1),
    // (0,1) adds 0 + 1 + 1 + 0 = 2, and the same corners in reverse order give -2.
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point a = ring[i];
        const Point b = ring[(i + 1) % ring.size()];
        // Widened before multiplying, so the products are formed in 64 bits.
        sum += static_cast<std::int64_t>(a.x) * b.y - static_cast<std::int64_t>(b.x) * a.y;
    }
    return sum;
}

// The pixels whose centres lie within a part's rings, by the even-odd rule: CV_8U, 1 inside.
cv::Mat partPixels(const LabelPolygons& polygons, std::size_t part, cv::Size size) {
    // One column wider than the image, because corners run from x = 0 to x = width: a side along
    // the right border flips column `width`.
    cv::Mat flips = cv::Mat::zeros(size.height, size.width + 1, CV_8U);
    for (std::uint64_t k = polygons.ringStarts[part]; k < polygons.ringStarts[part + 1]; ++k) {
        const std::span<const Point> ring = polygons.ring(k);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Point a = ring[i];
            const Point b = ring[(i + 1) % ring.size()];
            // A horizontal side lies between two rows of pixel centres and crosses neither, so it
            // has no effect on the parity along a row.
            if (a.x != b.x) continue;
            // A vertical side between corners y0 < y1 runs past pixel rows y0 to y1 - 1; the range
            // is half-open so that sides that meet at a corner do not both count the same row.
            for (int y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y) {
                // Toggled rather than set, so two sides along the same pixel edge cancel out.
                flips.at<std::uint8_t>(y, a.x) ^= 1;
            }
        }
    }
    cv::Mat inside = cv::Mat::zeros(size, CV_8U);
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t parity = 0;
        for (int x = 0; x < size.width; ++x) {
            // The parity is carried from left to right, which takes holes out without knowing
            // which ring is the exterior. For an exterior from x = 0 to 3 and a hole from 1 to 2,
            // the flips 1, 1, 1, 1 give the pixels 1, 0, 1.
            parity ^= flips.at<std::uint8_t>(y, x);
            inside.at<std::uint8_t>(y, x) = parity;
        }
    }
    return inside;
}

// A label's pieces as cv::connectedComponents finds them, by their first pixel in row order.
struct ReferencePiece {
    std::int32_t label = 0;
    cv::Mat pixels;  // CV_8U, 1 on the piece
};

// The pieces come out by ascending label, then by first pixel in row order, which is the order the
// tests expect of the polygons.
std::vector<ReferencePiece> referencePieces(const cv::Mat& labels, int connectivity) {
    // The set drops repeated values and iterates in ascending order, which sets the order of
    // labels in the result.
    std::set<std::int32_t> values;
    for (int y = 0; y < labels.rows; ++y) {
        for (int x = 0; x < labels.cols; ++x) values.insert(labels.at<std::int32_t>(y, x));
    }
    std::vector<ReferencePiece> pieces;
    for (const std::int32_t value : values) {
        if (value == 0) continue;
        cv::Mat numbers;
        // The count includes component 0, the pixels that do not hold `value`, so the pieces are
        // numbered from 1 to count - 1.
        const int count = cv::connectedComponents(labels == value, numbers, connectivity, CV_32S);
        // The components are ordered again by the first pixel met in a row scan, so the result
        // does not depend on how OpenCV numbers them.
        std::vector<int> firstMet;
        std::vector<bool> met(static_cast<std::size_t>(count), false);
        for (int y = 0; y < labels.rows; ++y) {
            for (int x = 0; x < labels.cols; ++x) {
                const int n = numbers.at<std::int32_t>(y, x);
                if (n != 0 && !met[static_cast<std::size_t>(n)]) {
                    met[static_cast<std::size_t>(n)] = true;
                    firstMet.push_back(n);
                }
            }
        }
        for (const int n : firstMet) {
            cv::Mat pixels;
            // A comparison gives 0 or 255; scaling by 1/255 makes it the 0 or 1 that partPixels
            // writes, which sameMask needs because it compares values and not just zero against
            // non-zero.
            cv::Mat(numbers == n).convertTo(pixels, CV_8U, 1.0 / 255);
            pieces.push_back({value, pixels});
        }
    }
    return pieces;
}

bool sameMask(const cv::Mat& a, const cv::Mat& b) { return cv::countNonZero(a != b) == 0; }

// Everything an exact corners answer satisfies, for `labels` (CV_32S) traced at `connectivity`.
void expectExactCorners(const cv::Mat& labels, const LabelPolygons& polygons, int connectivity) {
    // The reference is traced at the same connectivity as the answer. The ASSERT checks below
    // leave this function at once but not the calling test.
    const std::vector<ReferencePiece> expected = referencePieces(labels, connectivity);
    ASSERT_EQ(expected.size(), polygons.size());
    // Each array of starts holds one entry more than the items it divides, and its last entry is
    // the number of items in the next level: polygons to parts, parts to rings, rings to points.
    // This is checked first because the loops below index through these arrays.
    ASSERT_EQ(polygons.partStarts.back() + 1, polygons.ringStarts.size());
    ASSERT_EQ(polygons.ringStarts.back() + 1, polygons.pointStarts.size());
    ASSERT_EQ(polygons.pointStarts.back(), polygons.points.size());
    cv::Mat covered = cv::Mat::zeros(labels.size(), CV_8U);
    // 0 is no polygon's label, so the first polygon starts a new count whatever its label is.
    std::int32_t lastLabel = 0;
    std::uint32_t pieceOfLabel = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        SCOPED_TRACE("polygon " + std::to_string(i) + ", label " +
                     std::to_string(polygons.labels[i]));
        ASSERT_EQ(expected[i].label, polygons.labels[i]);
        // The piece numbers restart at 0 with each new label: labels 1, 1, 2 must carry pieces 0,
        // 1, 0. This relies on a label's polygons standing next to each other, which the
        // comparison with `expected` has just checked.
        pieceOfLabel = polygons.labels[i] == lastLabel ? pieceOfLabel + 1 : 0;
        lastLabel = polygons.labels[i];
        EXPECT_EQ(pieceOfLabel, polygons.pieces[i]);
        ASSERT_GE(polygons.partCount(i), 1U);
        cv::Mat piece = cv::Mat::zeros(labels.size(), CV_8U);
        // Summed over the rings of all the polygon's parts, with holes counting as negative, so
        // that it ends as twice the polygon's pixel count.
        std::int64_t doubled = 0;
        for (std::uint64_t j = polygons.partStarts[i]; j < polygons.partStarts[i + 1]; ++j) {
            SCOPED_TRACE("part " + std::to_string(j));
            ASSERT_GE(polygons.ringCount(j), 1U);
            for (std::uint64_t k = polygons.ringStarts[j]; k < polygons.ringStarts[j + 1]; ++k) {
                SCOPED_TRACE("ring " + std::to_string(k));
                const std::span<const Point> ring = polygons.ring(k);
                // A closed ring with sides along the axes and a turn at each corner cannot have
                // fewer than four corners.
                ASSERT_GE(ring.size(), 4U);
                const std::int64_t area = doubledArea(ring);
                // The first ring of a part is its exterior and the rest are its holes; the sign of
                // the area tells them apart.
                if (k == polygons.ringStarts[j]) {
                    EXPECT_GT(area, 0);
                } else {
                    EXPECT_LT(area, 0);
                }
                doubled += area;
                // Along the axes, turning at every corner, each corner once.
                for (std::size_t v = 0; v < ring.size(); ++v) {
                    const Point a = ring[v];
                    const Point b = ring[(v + 1) % ring.size()];
                    const Point c = ring[(v + 2) % ring.size()];
                    // Exactly one coordinate changes along a side, which rules out both slanted
                    // sides and sides of no length.
                    ASSERT_TRUE((a.x == b.x) != (a.y == b.y)) << "side " << v;
                    // A vertical side must be followed by a horizontal one and the other way
                    // round, so a corner in the middle of a straight run fails here.
                    ASSERT_NE(a.x == b.x, b.x == c.x) << "no turn at " << (v + 1) % ring.size();
                }
                // Each corner is packed into one number, y in the high 32 bits and x in the low,
                // so that after sorting a corner visited twice shows up as two equal neighbours.
                std::vector<std::uint64_t> keys;
                for (const Point p : ring) {
                    keys.push_back(static_cast<std::uint64_t>(p.y) << 32 |
                                   static_cast<std::uint32_t>(p.x));
                }
                std::sort(keys.begin(), keys.end());
                EXPECT_EQ(keys.end(), std::adjacent_find(keys.begin(), keys.end()));
            }
            const cv::Mat part = partPixels(polygons, j, labels.size());
            // One 4-connected component of the label.
            cv::Mat numbers;
            // The count includes the background, so 2 means a single component. It is taken at 4
            // even when the trace is at 8, since pixels that meet at a corner only belong to
            // separate parts.
            EXPECT_EQ(2, cv::connectedComponents(part, numbers, 4, CV_32S));
            EXPECT_EQ(0, cv::countNonZero(part & (labels != polygons.labels[i])));
            // The parts of one polygon share no pixel.
            EXPECT_EQ(0, cv::countNonZero(part & piece));
            piece |= part;
        }
        // Compared doubled, so nothing is halved. The area from the corners and the count from the
        // filled pixels on the next line are separate routes to the same number.
        EXPECT_EQ(2 * static_cast<std::int64_t>(polygons.areas[i]), doubled);
        EXPECT_EQ(static_cast<int>(polygons.areas[i]), cv::countNonZero(piece));
        EXPECT_TRUE(sameMask(expected[i].pixels, piece));
        // No pixel belongs to two polygons; with the check after the loop that no label pixel is
        // left over, the polygons tile the labelled pixels.
        EXPECT_EQ(0, cv::countNonZero(covered & piece));
        covered |= piece;
    }
    // The comparison's 255 is divided down to 1 to match the values in `covered`.
    EXPECT_TRUE(sameMask(covered, cv::Mat(labels != 0) / 255));
}

// EXPECT is used because a fatal GoogleTest assertion needs a function that returns void. On
// failure the test is marked as failed and the caller goes on with an empty result.
LabelPolygons traceOrFail(const cv::Mat& labels, const PolygonTracing& tracing) {
    Result<LabelPolygons> traced = polygonsFromLabels(testing::labelView(labels), tracing);
    EXPECT_TRUE(traced.ok()) << traced.message();
    return traced.ok() ? std::move(traced).value() : LabelPolygons{};
}

std::vector<Ring> ringsOf(const LabelPolygons& polygons, std::size_t polygon) {
    std::vector<Ring> rings;
    // Two steps of indexing: partStarts gives the polygon's first part and the first part after
    // it, and ringStarts turns those into a range of rings. The rings of all its parts come out in
    // one flat list, with no mark where a part begins.
    for (std::uint64_t k = polygons.ringStarts[polygons.partStarts[polygon]];
         k < polygons.ringStarts[polygons.partStarts[polygon + 1]]; ++k) {
        rings.emplace_back(polygons.ring(k).begin(), polygons.ring(k).end());
    }
    return rings;
}

// The image is held as a function, so it is drawn when a test calls it and not when the table is
// built.
struct LabelImage {
    const char* name;
    std::function<cv::Mat()> draw;
};

// GoogleTest finds this overload by the argument's type and prints the name for a parameter, in
// place of the object's raw bytes.
void PrintTo(const LabelImage& row, std::ostream* os) { *os << row.name; }

const LabelImage kDrawn[] = {
    {"HoleTouchingTheExteriorAtACorner",
     [] {
         // The hole at pixel (1, 1) and the background outside at (2, 2) meet at corner (2, 2).
         return picture({"111.", "1.1.", "11..", "...."});
     }},
    {"TwoHolesTouchingAtACorner",
     [] {
         // The holes at pixels (1, 1) and (2, 2) share corner (2, 2).
         return picture({"1111", "1.11", "11.1", "1111"});
     }},
    {"HolesTouchingWhereTheirRingStarts",
     [] {
         // The same contact on the other diagonal: pixels (2, 1) and (1, 2), again at corner (2,
         // 2).
         return picture({"1111", "11.1", "1.11", "1111"});
     }},
    {"HolesTouchingInAChain",
     [] {
         // Three holes on a diagonal, joined at corners (2, 2) and (3, 3), so the middle one
         // touches a neighbour at both ends.
         return picture({"11111", "1.111", "11.11", "111.1", "11111"});
     }},
    {"Checkerboard",
     [] {
         // At connectivity 8 each label is one piece of eight one-pixel parts; at 4 each label
         // gives eight pieces.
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
         // The pixel in the middle holds label 1 again, cut off from the outer ring, so label 1
         // has two pieces with other labels between them.
         return picture(
             {"1111111", "1222221", "1233321", "1231321", "1233321", "1222221", "1111111"});
     }},
    {"LabelsAtTheBorder",
     [] {
         return picture({"11.22", "1...2", "....3", "44.33"});
     }},
    {"PartsMeetingAtCornersOnly",
     [] {
         // Seven pixels that share no side: one piece of seven parts at connectivity 8, seven
         // pieces at 4.
         return picture({"1...1", ".1.1.", "..1..", ".1.1."});
     }},
    {"PieceInAHoleTouchingItAtACorner",
     [] {
         return picture({"11111", "1...1", "1.1.1", "1...1", "11111"});
     }},
    {"DiagonalInsideARing",
     [] {
         // The middle pixel touches the ring at corners (2, 2) and (3, 3): a second part of the
         // same piece at connectivity 8, a piece of its own at 4.
         return picture({"11111", "11..1", "1.1.1", "1..11", "11111"});
     }},
    {"HoleReachingTheOutsideAtTwoCorners",
     [] {
         // The loop closes through diagonal contacts alone: one piece of four parts at
         // connectivity 8, four pieces at 4. No single part encloses the background in the middle,
         // so that background is no part's hole.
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
    // The checks read the labels as 32-bit integers, so the image is brought to that type whatever
    // type it was drawn in.
    image.draw().convertTo(labels, CV_32S);
    const LabelPolygons polygons =
        traceOrFail(labels, PolygonTracing{.connectivity = connectivity});
    expectExactCorners(labels, polygons, connectivity);
}

INSTANTIATE_TEST_SUITE_P(Drawn, LabelPolygonCorners,
                         ::testing::Combine(::testing::ValuesIn(kDrawn), ::testing::Values(4, 8)),
                         [](const auto& row) {
                             // GoogleTest needs test names that are unique and made of letters and
                             // digits, so the connectivity is appended, as in
                             // CheckerboardConnectivity8.
                             return std::string(std::get<0>(row.param).name) + "Connectivity" +
                                    std::to_string(std::get<1>(row.param));
                         });

// Random images of a few labels, dense enough that pieces touch, nest and meet at corners.
TEST(LabelPolygonCornersSweep, AreExactOnRandomLabels) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // The standard fixes the output of mt19937 for a seed, and the values are reduced with %
        // rather than by a distribution, whose results may differ between libraries, so a failing
        // seed draws the same image again.
        std::mt19937 random(seed);
        // From 1 to 24, so images of a single row or column come up too.
        const int rows = 1 + static_cast<int>(random() % 24);
        const int cols = 1 + static_cast<int>(random() % 24);
        const unsigned labelsCount = 1 + random() % 4;
        cv::Mat labels(rows, cols, CV_32S);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                // The remainder runs from 0 to labelsCount, so background is as likely as each
                // label: about half of the pixels with one label, a fifth with four.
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
    // Corner (2, 2) stands once in each ring instead of twice in one. The exterior encloses 8
    // pixels and the hole 1, which leaves the 7 pixels of the label.
    const std::vector<Ring> expected = {
        {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 3}, {0, 3}},
        {{2, 2}, {2, 1}, {1, 1}, {1, 2}},
    };
    EXPECT_EQ(expected, ringsOf(polygons, 0));
}

TEST(LabelPolygonCorners, KeepPixelsThatTouchAtACornerApart) {
    const cv::Mat labels = picture({"1.", ".1"});
    // The default options join pixels across a corner, so the two pixels form one polygon, yet
    // each keeps its own ring and corner (1, 1) appears in both.
    const LabelPolygons eight = traceOrFail(labels, PolygonTracing{});
    ASSERT_EQ(1U, eight.size());
    EXPECT_EQ(2U, eight.partCount(0));
    EXPECT_EQ(2U, eight.areas[0]);
    const std::vector<Ring> parts = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                     {{1, 1}, {2, 1}, {2, 2}, {1, 2}}};
    EXPECT_EQ(parts, ringsOf(eight, 0));
    const LabelPolygons four = traceOrFail(labels, PolygonTracing{.connectivity = 4});
    ASSERT_EQ(2U, four.size());
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1}), four.pieces);
}

TEST(LabelPolygons, LeaveOutThePiecesOfFewerPixelsThanMinArea) {
    const cv::Mat labels = picture({"11..2", "11...", "....3", "4.5.."});
    const LabelPolygons polygons = traceOrFail(labels, PolygonTracing{.minArea = 2});
    // Label 1 has four pixels and stays; labels 2 to 5 have one each and are counted in leftOut.
    EXPECT_EQ((std::vector<std::int32_t>{1}), polygons.labels);
    EXPECT_EQ(4U, polygons.leftOut);
    // A piece has at least one pixel, so 0 and 1 both leave out nothing.
    for (const std::uint64_t minArea : {0U, 1U}) {
        EXPECT_EQ(5U, traceOrFail(labels, PolygonTracing{.minArea = minArea}).size());
    }
    // A label's pieces numbered among those kept.
    const LabelPolygons some = traceOrFail(picture({"1.11", "...."}), PolygonTracing{.minArea = 2});
    // The single pixel on the left is dropped, and the pair after it becomes piece 0, not 1.
    EXPECT_EQ((std::vector<std::uint32_t>{0}), some.pieces);
}

// The centres geometry against cv::findContours (RETR_CCOMP) on each label's own mask: each outer
// border, in the order of their first pixels, with its holes by their first points.
void expectCentresOfFindContours(const cv::Mat& labels) {
    const LabelPolygons polygons =
        traceOrFail(labels, PolygonTracing{.geometry = PolygonGeometry::kCentres});
    std::set<std::int32_t> values;
    for (int y = 0; y < labels.rows; ++y) {
        for (int x = 0; x < labels.cols; ++x) values.insert(labels.at<std::int32_t>(y, x));
    }
    std::vector<std::pair<std::int32_t, std::vector<Ring>>> expected;
    for (const std::int32_t value : values) {
        if (value == 0) continue;
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        // RETR_CCOMP puts outer borders on the top level and holes below them; CHAIN_APPROX_NONE
        // keeps each border point, so the rings can be compared point by point.
        cv::findContours(labels == value, contours, hierarchy, cv::RETR_CCOMP,
                         cv::CHAIN_APPROX_NONE);
        const auto ring = [&](int i) {
            Ring points;
            for (const cv::Point& p : contours[static_cast<std::size_t>(i)]) {
                points.emplace_back(p.x, p.y);
            }
            return points;
        };
        // A pair of y and then x compares in row order.
        const auto firstPoint = [](const Ring& r) { return std::pair(r[0].y, r[0].x); };
        std::vector<std::vector<Ring>> pieces;
        for (int i = 0; i < static_cast<int>(contours.size()); ++i) {
            // Entry 3 is the parent: a contour that has one is a hole, and is collected with its
            // outer border instead.
            if (hierarchy[static_cast<std::size_t>(i)][3] >= 0) continue;
            std::vector<Ring> rings = {ring(i)};
            // Entry 2 is the first hole and entry 0 the next on the same level; -1 ends the list.
            for (int h = hierarchy[static_cast<std::size_t>(i)][2]; h >= 0;
                 h = hierarchy[static_cast<std::size_t>(h)][0]) {
                rings.push_back(ring(h));
            }
            // The outer border stays in front; only the holes after it are sorted.
            std::sort(rings.begin() + 1, rings.end(),
                      [&](const Ring& a, const Ring& b) { return firstPoint(a) < firstPoint(b); });
            pieces.push_back(std::move(rings));
        }
        // Sorted here so that the comparison does not rest on the order in which findContours
        // lists the borders.
        std::sort(pieces.begin(), pieces.end(), [&](const auto& a, const auto& b) {
            return firstPoint(a[0]) < firstPoint(b[0]);
        });
        for (std::vector<Ring>& piece : pieces) expected.emplace_back(value, std::move(piece));
    }
    ASSERT_EQ(expected.size(), polygons.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("polygon " + std::to_string(i));
        EXPECT_EQ(expected[i].first, polygons.labels[i]);
        // Pixels that meet at a corner do not split a piece in this geometry, so each polygon has
        // one part.
        ASSERT_EQ(1U, polygons.partCount(i));
        // Compared as lists, so the start point and direction of each ring must match as well as
        // its points.
        EXPECT_EQ(expected[i].second, ringsOf(polygons, i));
    }
}

class LabelPolygonCentres : public ::testing::TestWithParam<LabelImage> {};

TEST_P(LabelPolygonCentres, AreThoseOfFindContours) {
    cv::Mat labels;
    GetParam().draw().convertTo(labels, CV_32S);
    expectCentresOfFindContours(labels);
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
                // One draw in four gives background and the rest spread over labels 1 to 3, so
                // each of the four values covers about a quarter of the image.
                labels.at<std::int32_t>(y, x) =
                    static_cast<std::int32_t>(random() % 4 == 0 ? 0 : random() % 3 + 1);
            }
        }
        expectCentresOfFindContours(labels);
    }
}

TEST(LabelPolygons, RefuseWhatCannotBeTraced) {
    // The image itself can be traced, so the first two refusals come from the options alone.
    const cv::Mat labels = picture({"1.", ".."});
    const LabelImageView view = testing::labelView(labels);
    const Result<LabelPolygons> three = polygonsFromLabels(view, PolygonTracing{.connectivity = 3});
    EXPECT_EQ(StatusKind::kUsage, three.kind());
    EXPECT_EQ("the connectivity is 4 or 8, not 3", three.message());
    // Each option is accepted on its own; it is connectivity 4 together with the centres geometry
    // that is refused.
    const Result<LabelPolygons> centres = polygonsFromLabels(
        view, PolygonTracing{.connectivity = 4, .geometry = PolygonGeometry::kCentres});
    EXPECT_EQ(StatusKind::kUsage, centres.kind());
    // Subtracting 2 makes the labels -1 and the background -2, so all four pixels are out of range
    // and the message must name the first in row order.
    const cv::Mat negative = picture({"1.", ".1"}) - 2;
    const Result<LabelPolygons> bad = polygonsFromLabels(testing::labelView(negative));
    EXPECT_EQ(StatusKind::kBadData, bad.kind());
    EXPECT_EQ("pixel (0, 0) holds -1, and a label is 0 (the background) or from 1 to 2147483647",
              bad.message());
}

}  // namespace
}  // namespace salient
