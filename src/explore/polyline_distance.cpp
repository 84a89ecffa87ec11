// Point-to-polyline distances through a uniform grid of segment samples: each point looks at the
// grid cells around it, ring by ring, until no unseen segment can come nearer than the best one.
#include "explore/polyline_distance.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace salient {
namespace {

struct Segment {
    double ax, ay, dx, dy;  // start and direction
};

double distanceToSegment(double px, double py, const Segment& s) {
    const double ex = px - s.ax;
    const double ey = py - s.ay;
    const double squared = s.dx * s.dx + s.dy * s.dy;
    double t = squared > 0.0 ? (ex * s.dx + ey * s.dy) / squared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(ex - t * s.dx, ey - t * s.dy);
}

// Below this many point-segment pairs, comparing every pair is faster than building the grid.
constexpr double kDirectPairs = 65536.0;

class SegmentGrid {
public:
    SegmentGrid(const std::vector<Segment>& segments, double minX, double minY, double maxX,
                double maxY, std::size_t pointCount)
        : segments_(segments), minX_(minX), minY_(minY) {
        double total = 0.0;
        for (const Segment& s : segments) total += std::hypot(s.dx, s.dy);
        cell_ = std::max(1.0, total / static_cast<double>(segments.size()));
        // Keep the grid near the size of the data: a few cells per point or segment.
        const double budget = 4.0 * static_cast<double>(pointCount + segments.size()) + 1024.0;
        const double cells = ((maxX - minX) / cell_ + 1.0) * ((maxY - minY) / cell_ + 1.0);
        if (cells > budget) cell_ *= std::sqrt(cells / budget);
        cols_ = static_cast<std::int64_t>((maxX - minX) / cell_) + 1;
        rows_ = static_cast<std::int64_t>((maxY - minY) / cell_) + 1;

        // Samples at most half a cell apart put every point of a segment within a quarter cell
        // of a sample; the segment is listed in each cell that holds one of its samples.
        std::vector<std::pair<std::int64_t, std::int32_t>> entries;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Segment& s = segments[i];
            const double steps = std::ceil(std::hypot(s.dx, s.dy) / (0.5 * cell_));
            const auto count = static_cast<std::int64_t>(steps);
            std::int64_t last = -1;
            for (std::int64_t k = 0; k <= count; ++k) {
                const double t = count > 0 ? static_cast<double>(k) / steps : 0.0;
                const std::int64_t c = cellOf(s.ax + t * s.dx, s.ay + t * s.dy);
                if (c != last) entries.emplace_back(c, static_cast<std::int32_t>(i));
                last = c;
            }
        }
        std::sort(entries.begin(), entries.end());
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
        start_.assign(static_cast<std::size_t>(cols_ * rows_) + 1, 0);
        for (const auto& entry : entries) ++start_[static_cast<std::size_t>(entry.first) + 1];
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        listed_.reserve(entries.size());
        for (const auto& entry : entries) listed_.push_back(entry.second);
        seen_.assign(segments.size(), 0);
    }

    double nearest(double px, double py) {
        ++stamp_;
        const std::int64_t cx = column(px);
        const std::int64_t cy = row(py);
        double best = std::numeric_limits<double>::infinity();
        const std::int64_t reach = std::max(cols_, rows_);
        for (std::int64_t r = 0; r <= reach; ++r) {
            for (std::int64_t y = cy - r; y <= cy + r; ++y) {
                if (y < 0 || y >= rows_) continue;
                const bool edgeRow = y == cy - r || y == cy + r;
                const std::int64_t stride = edgeRow ? 1 : std::max<std::int64_t>(2 * r, 1);
                for (std::int64_t x = cx - r; x <= cx + r; x += stride) {
                    if (x < 0 || x >= cols_) continue;
                    visit(y * cols_ + x, px, py, best);
                }
            }
            // Unseen segments have all their samples at least r cells away along x or y, so no
            // point of them lies nearer than r cells less the quarter cell to the next sample;
            // the extra quarter covers rounding.
            if (best <= (static_cast<double>(r) - 0.5) * cell_) break;
        }
        return best;
    }

private:
    std::int64_t column(double x) const {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>((x - minX_) / cell_), 0,
                                        cols_ - 1);
    }
    std::int64_t row(double y) const {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>((y - minY_) / cell_), 0,
                                        rows_ - 1);
    }
    std::int64_t cellOf(double x, double y) const { return row(y) * cols_ + column(x); }

    void visit(std::int64_t cell, double px, double py, double& best) {
        const auto c = static_cast<std::size_t>(cell);
        for (std::size_t k = start_[c]; k < start_[c + 1]; ++k) {
            const auto i = static_cast<std::size_t>(listed_[k]);
            if (seen_[i] == stamp_) continue;
            seen_[i] = stamp_;
            best = std::min(best, distanceToSegment(px, py, segments_[i]));
        }
    }

    const std::vector<Segment>& segments_;
    double minX_, minY_;
    double cell_ = 1.0;
    std::int64_t cols_ = 1, rows_ = 1;
    std::vector<std::size_t> start_;
    std::vector<std::int32_t> listed_;
    std::vector<std::uint64_t> seen_;
    std::uint64_t stamp_ = 0;
};

}  // namespace

std::vector<double> distancesToPolyline(const Contour& contour, const Contour& polyline) {
    std::vector<double> distances;
    if (contour.empty() || polyline.empty()) return distances;
    distances.reserve(contour.size());

    std::vector<Segment> segments;
    const auto at = [&](std::size_t i) {
        return std::pair<double, double>(polyline[i].x, polyline[i].y);
    };
    if (polyline.size() == 1) {
        segments.push_back({at(0).first, at(0).second, 0.0, 0.0});
    }
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
        const auto [ax, ay] = at(i);
        const auto [bx, by] = at(i + 1);
        segments.push_back({ax, ay, bx - ax, by - ay});
    }

    if (static_cast<double>(contour.size()) * static_cast<double>(segments.size()) <=
        kDirectPairs) {
        for (const cv::Point& p : contour) {
            double best = std::numeric_limits<double>::infinity();
            for (const Segment& s : segments) {
                best = std::min(best, distanceToSegment(p.x, p.y, s));
            }
            distances.push_back(best);
        }
        return distances;
    }

    double minX = polyline.front().x, maxX = minX, minY = polyline.front().y, maxY = minY;
    for (const Contour* points : {&contour, &polyline}) {
        for (const cv::Point& p : *points) {
            minX = std::min<double>(minX, p.x);
            maxX = std::max<double>(maxX, p.x);
            minY = std::min<double>(minY, p.y);
            maxY = std::max<double>(maxY, p.y);
        }
    }
    SegmentGrid grid(segments, minX, minY, maxX, maxY, contour.size());
    for (const cv::Point& p : contour) distances.push_back(grid.nearest(p.x, p.y));
    return distances;
}

PolylineDistances measurePolylineDistances(const Contour& contour, const Contour& polyline) {
    PolylineDistances result;
    const std::vector<double> distances = distancesToPolyline(contour, polyline);
    if (distances.empty()) return result;
    double sum = 0.0;
    for (const double d : distances) {
        result.largest = std::max(result.largest, d);
        sum += d;
    }
    result.mean = sum / static_cast<double>(distances.size());
    return result;
}

double contourLength(const Contour& contour) {
    double length = 0.0;
    for (std::size_t i = 1; i < contour.size(); ++i) {
        length += std::hypot(static_cast<double>(contour[i].x) - contour[i - 1].x,
                             static_cast<double>(contour[i].y) - contour[i - 1].y);
    }
    return length;
}

}  // namespace salient
