// What the polygons of a label image must be, for the tests and the fuzz target alike: the faults
// of a corners answer against what any exact one satisfies (rings along the pixel sides turning at
// every vertex, each vertex once, exteriors positive and holes negative, twice the shoelace area
// twice the pixel count, each part one 4-connected component of its label, the pieces those of
// cv::connectedComponents in label and first-pixel order, every labelled pixel covered once), and
// the centres polygons as cv::findContours (RETR_CCOMP) traces each label's own mask.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "contour/contour_types.hpp"
#include "labels/label_polygons.hpp"

namespace salient::testing {

using Ring = std::vector<Point>;

// Twice the shoelace area: positive for a ring whose piece is on its right as drawn (y down).
inline std::int64_t doubledArea(std::span<const Point> ring) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point a = ring[i];
        const Point b = ring[(i + 1) % ring.size()];
        sum += static_cast<std::int64_t>(a.x) * b.y - static_cast<std::int64_t>(b.x) * a.y;
    }
    return sum;
}

// The pixels of `size` whose centres lie within part `part`'s rings by the even-odd rule: CV_8U,
// 1 inside. Rings along the pixel sides.
inline cv::Mat partPixels(const LabelPolygons& polygons, std::size_t part, cv::Size size) {
    cv::Mat flips = cv::Mat::zeros(size.height, size.width + 1, CV_8U);
    for (std::uint64_t k = polygons.ringStarts[part]; k < polygons.ringStarts[part + 1]; ++k) {
        const std::span<const Point> ring = polygons.ring(k);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Point a = ring[i];
            const Point b = ring[(i + 1) % ring.size()];
            if (a.x != b.x) continue;
            for (int y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y) {
                flips.at<std::uint8_t>(y, a.x) ^= 1;
            }
        }
    }
    cv::Mat inside = cv::Mat::zeros(size, CV_8U);
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t parity = 0;
        for (int x = 0; x < size.width; ++x) {
            parity ^= flips.at<std::uint8_t>(y, x);
            inside.at<std::uint8_t>(y, x) = parity;
        }
    }
    return inside;
}

inline std::set<std::int32_t> labelsOf(const cv::Mat& labels) {
    std::set<std::int32_t> values;
    for (int y = 0; y < labels.rows; ++y) {
        for (int x = 0; x < labels.cols; ++x) values.insert(labels.at<std::int32_t>(y, x));
    }
    values.erase(0);
    return values;
}

// A label's pieces as cv::connectedComponents finds them, by their first pixel in row order.
struct ReferencePiece {
    std::int32_t label = 0;
    cv::Mat pixels;  // CV_8U, 1 on the piece
};

// `labels`: CV_32S, none negative.
inline std::vector<ReferencePiece> referencePieces(const cv::Mat& labels, int connectivity) {
    std::vector<ReferencePiece> pieces;
    for (const std::int32_t value : labelsOf(labels)) {
        cv::Mat numbers;
        const int count = cv::connectedComponents(labels == value, numbers, connectivity, CV_32S);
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
            cv::Mat(numbers == n).convertTo(pixels, CV_8U, 1.0 / 255);
            pieces.push_back({value, pixels});
        }
    }
    return pieces;
}

// The first fault of `polygons` as the corners geometry of `labels` (CV_32S, none negative) at
// `connectivity`, with pieces of fewer than `minArea` pixels left out; empty when there is none.
inline std::string cornersFault(const cv::Mat& labels, const LabelPolygons& polygons,
                                int connectivity, std::uint64_t minArea = 0) {
    std::vector<ReferencePiece> expected;
    std::uint64_t leftOut = 0;
    for (ReferencePiece& piece : referencePieces(labels, connectivity)) {
        if (static_cast<std::uint64_t>(cv::countNonZero(piece.pixels)) < minArea) {
            ++leftOut;
        } else {
            expected.push_back(std::move(piece));
        }
    }
    if (expected.size() != polygons.size()) {
        return std::to_string(polygons.size()) + " polygons, expected " +
               std::to_string(expected.size());
    }
    if (polygons.leftOut != leftOut) return "left out " + std::to_string(polygons.leftOut);
    if (polygons.pieces.size() != polygons.size() || polygons.areas.size() != polygons.size() ||
        polygons.partStarts.size() != polygons.size() + 1 ||
        polygons.ringStarts.size() != polygons.partStarts.back() + 1 ||
        polygons.pointStarts.size() != polygons.ringStarts.back() + 1 ||
        polygons.points.size() != polygons.pointStarts.back()) {
        return "offsets out of step";
    }
    cv::Mat covered = cv::Mat::zeros(labels.size(), CV_8U);
    std::int32_t lastLabel = 0;
    std::uint32_t pieceOfLabel = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        const std::string at = "polygon " + std::to_string(i) + ": ";
        if (polygons.labels[i] != expected[i].label) {
            return at + "label " + std::to_string(polygons.labels[i]);
        }
        pieceOfLabel = polygons.labels[i] == lastLabel ? pieceOfLabel + 1 : 0;
        lastLabel = polygons.labels[i];
        if (polygons.pieces[i] != pieceOfLabel) return at + "piece number";
        if (polygons.partCount(i) == 0) return at + "no part";
        cv::Mat piece = cv::Mat::zeros(labels.size(), CV_8U);
        std::int64_t doubled = 0;
        for (std::uint64_t j = polygons.partStarts[i]; j < polygons.partStarts[i + 1]; ++j) {
            const std::string inPart = at + "part " + std::to_string(j) + ": ";
            if (polygons.ringCount(j) == 0) return inPart + "no ring";
            for (std::uint64_t k = polygons.ringStarts[j]; k < polygons.ringStarts[j + 1]; ++k) {
                const std::string inRing = inPart + "ring " + std::to_string(k) + ": ";
                const std::span<const Point> ring = polygons.ring(k);
                if (ring.size() < 4) return inRing + "fewer than 4 vertices";
                const std::int64_t area = doubledArea(ring);
                if ((k == polygons.ringStarts[j]) != (area > 0)) return inRing + "orientation";
                doubled += area;
                for (std::size_t v = 0; v < ring.size(); ++v) {
                    const Point a = ring[v];
                    const Point b = ring[(v + 1) % ring.size()];
                    const Point c = ring[(v + 2) % ring.size()];
                    if ((a.x == b.x) == (a.y == b.y)) return inRing + "not along an axis";
                    if ((a.x == b.x) == (b.x == c.x)) return inRing + "no turn at a vertex";
                }
                std::vector<std::uint64_t> keys;
                for (const Point p : ring) {
                    keys.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.y))
                                       << 32 |
                                   static_cast<std::uint32_t>(p.x));
                }
                std::sort(keys.begin(), keys.end());
                if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) {
                    return inRing + "a vertex met twice";
                }
            }
            const cv::Mat part = partPixels(polygons, j, labels.size());
            cv::Mat numbers;
            if (cv::connectedComponents(part, numbers, 4, CV_32S) != 2) {
                return inPart + "not one 4-connected component";
            }
            if (cv::countNonZero(part & (labels != polygons.labels[i])) != 0) {
                return inPart + "pixels of another label";
            }
            if (cv::countNonZero(part & piece) != 0) return inPart + "over another part";
            piece |= part;
        }
        if (doubled != 2 * static_cast<std::int64_t>(polygons.areas[i])) {
            return at + "area " + std::to_string(doubled / 2) + ", pixels " +
                   std::to_string(polygons.areas[i]);
        }
        if (cv::countNonZero(expected[i].pixels != piece) != 0) return at + "not the piece";
        if (cv::countNonZero(covered & piece) != 0) return at + "over another polygon";
        covered |= piece;
    }
    if (minArea <= 1 && cv::countNonZero(covered != cv::Mat(labels != 0) / 255) != 0) {
        return "the labelled pixels not tiled";
    }
    return "";
}

// A polygon of the centres geometry: its label and rings, the exterior first.
struct ReferencePolygon {
    std::int32_t label = 0;
    std::vector<Ring> rings;

    friend bool operator==(const ReferencePolygon&, const ReferencePolygon&) = default;
};

// For each label of `labels` (CV_32S, none negative), in ascending order, cv::findContours
// (RETR_CCOMP, CHAIN_APPROX_NONE) on its own mask: each outer border by its first point in row
// order, with its holes by theirs.
inline std::vector<ReferencePolygon> referenceCentres(const cv::Mat& labels) {
    std::vector<ReferencePolygon> polygons;
    const auto firstPoint = [](const Ring& r) { return std::pair(r[0].y, r[0].x); };
    for (const std::int32_t value : labelsOf(labels)) {
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(labels == value, contours, hierarchy, cv::RETR_CCOMP,
                         cv::CHAIN_APPROX_NONE);
        const auto ring = [&](int i) {
            Ring points;
            for (const cv::Point& p : contours[static_cast<std::size_t>(i)]) {
                points.emplace_back(p.x, p.y);
            }
            return points;
        };
        std::vector<ReferencePolygon> ofLabel;
        for (int i = 0; i < static_cast<int>(contours.size()); ++i) {
            if (hierarchy[static_cast<std::size_t>(i)][3] >= 0) continue;
            ReferencePolygon& polygon = ofLabel.emplace_back();
            polygon.label = value;
            polygon.rings.push_back(ring(i));
            for (int h = hierarchy[static_cast<std::size_t>(i)][2]; h >= 0;
                 h = hierarchy[static_cast<std::size_t>(h)][0]) {
                polygon.rings.push_back(ring(h));
            }
            std::sort(polygon.rings.begin() + 1, polygon.rings.end(),
                      [&](const Ring& a, const Ring& b) { return firstPoint(a) < firstPoint(b); });
        }
        std::sort(ofLabel.begin(), ofLabel.end(), [&](const auto& a, const auto& b) {
            return firstPoint(a.rings[0]) < firstPoint(b.rings[0]);
        });
        polygons.insert(polygons.end(), ofLabel.begin(), ofLabel.end());
    }
    return polygons;
}

// The held polygons of one part each as the reference lists them; a polygon of several parts
// gives its rings all the same.
inline std::vector<ReferencePolygon> listedPolygons(const LabelPolygons& polygons) {
    std::vector<ReferencePolygon> listed;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        ReferencePolygon& polygon = listed.emplace_back();
        polygon.label = polygons.labels[i];
        for (std::uint64_t k = polygons.ringStarts[polygons.partStarts[i]];
             k < polygons.ringStarts[polygons.partStarts[i + 1]]; ++k) {
            polygon.rings.emplace_back(polygons.ring(k).begin(), polygons.ring(k).end());
        }
    }
    return listed;
}

}  // namespace salient::testing
