// Point-to-polyline distances through a uniform grid of segment samples: each point looks at the
// grid cells around it, ring by ring, until no unseen segment can come nearer than the best one,
// or compares every segment once the rings have cost as much.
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

// The squared distance, so that the search compares without a square root per segment.
double squaredDistanceToSegment(double px, double py, const Segment& s) {
    const double ex = px - s.ax;
    const double ey = py - s.ay;
    const double squared = s.dx * s.dx + s.dy * s.dy;
    double t = squared > 0.0 ? (ex * s.dx + ey * s.dy) / squared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double fx = ex - t * s.dx;
    const double fy = ey - t * s.dy;
    return fx * fx + fy * fy;
}

// Below this many point-segment pairs, comparing every pair is faster than building the grid.
constexpr double kDirectPairs = 65536.0;

// Segments listed by the grid cells that hold their samples. Only cells that hold a sample are
// stored, in an open-addressing table, so a sparse contour over a wide image costs nothing for
// its empty cells.
class SegmentGrid {
public:
    SegmentGrid(const std::vector<Segment>& segments, double minX, double minY, double maxX,
                double maxY)
        : segments_(segments), minX_(minX), minY_(minY) {
        double total = 0.0;
        for (const Segment& s : segments) total += std::hypot(s.dx, s.dy);
        // A cell of the mean segment length keeps the samples to about three per segment; the
        // last bound keeps cell coordinates within 31 bits.
        cell_ = std::max({1.0, total / static_cast<double>(segments.size()),
                          std::max(maxX - minX, maxY - minY) / 1073741824.0});

        // Samples at most half a cell apart put every point of a segment within a quarter cell
        // of a sample; the segment is listed in each cell that holds one of its samples.
        std::vector<std::pair<std::uint64_t, std::int32_t>> entries;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Segment& s = segments[i];
            const double steps = std::ceil(std::hypot(s.dx, s.dy) / (0.5 * cell_));
            const auto count = static_cast<std::int64_t>(steps);
            std::uint64_t last = UINT64_MAX;
            for (std::int64_t k = 0; k <= count; ++k) {
                const double t = count > 0 ? static_cast<double>(k) / steps : 0.0;
                const std::uint64_t key = keyOf(column(s.ax + t * s.dx), row(s.ay + t * s.dy));
                if (key != last) entries.emplace_back(key, static_cast<std::int32_t>(i));
                last = key;
            }
        }
        std::sort(entries.begin(), entries.end());
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());

        std::size_t cells = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            cells += k == 0 || entries[k].first != entries[k - 1].first;
        }
        std::size_t capacity = 16;
        while (capacity < 2 * cells) capacity *= 2;
        mask_ = capacity - 1;
        slots_.assign(capacity, Slot{});
        listed_.reserve(entries.size());
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (k == 0 || entries[k].first != entries[k - 1].first) {
                std::size_t at = hash(entries[k].first);
                while (slots_[at].end != 0) at = (at + 1) & mask_;
                slots_[at] = {entries[k].first, listed_.size(), listed_.size()};
                current_ = at;
            }
            listed_.push_back(entries[k].second);
            slots_[current_].end = listed_.size();
        }
        seen_.assign(segments.size(), 0);
    }

    double nearest(double px, double py) {
        ++stamp_;
        const std::int64_t cx = column(px);
        const std::int64_t cy = row(py);
        double best = std::numeric_limits<double>::infinity();
        std::size_t looked = 0;
        for (std::int64_t r = 0;; ++r) {
            for (std::int64_t y = cy - r; y <= cy + r; ++y) {
                const bool edgeRow = y == cy - r || y == cy + r;
                const std::int64_t stride = edgeRow ? 1 : std::max<std::int64_t>(2 * r, 1);
                for (std::int64_t x = cx - r; x <= cx + r; x += stride) {
                    if (x >= 0 && y >= 0) visit(keyOf(x, y), px, py, best);
                    ++looked;
                }
            }
            // Unseen segments have all their samples outside the square of cells searched, so
            // no point of them lies nearer than the square's edge less the quarter cell to the
            // next sample; the extra twentieth covers rounding.
            const double edge = std::min({px - (minX_ + static_cast<double>(cx - r) * cell_),
                                          minX_ + static_cast<double>(cx + r + 1) * cell_ - px,
                                          py - (minY_ + static_cast<double>(cy - r) * cell_),
                                          minY_ + static_cast<double>(cy + r + 1) * cell_ - py});
            const double reach = edge - 0.3 * cell_;
            if (reach > 0.0 && best <= reach * reach) return std::sqrt(best);
            // Far from every segment, looking at each one costs less than the empty rings.
            if (looked > segments_.size()) break;
        }
        for (const Segment& s : segments_) {
            best = std::min(best, squaredDistanceToSegment(px, py, s));
        }
        return std::sqrt(best);
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::size_t start = 0, end = 0;  // end 0: a free slot (a used one lists a segment)
    };

    std::int64_t column(double x) const {
        return std::max<std::int64_t>(0, static_cast<std::int64_t>((x - minX_) / cell_));
    }
    std::int64_t row(double y) const {
        return std::max<std::int64_t>(0, static_cast<std::int64_t>((y - minY_) / cell_));
    }
    static std::uint64_t keyOf(std::int64_t x, std::int64_t y) {
        return (static_cast<std::uint64_t>(y) << 32) | static_cast<std::uint64_t>(x);
    }
    std::size_t hash(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
    }

    // `best` is a squared distance.
    void visit(std::uint64_t key, double px, double py, double& best) {
        for (std::size_t at = hash(key); slots_[at].end != 0; at = (at + 1) & mask_) {
            if (slots_[at].key != key) continue;
            for (std::size_t k = slots_[at].start; k < slots_[at].end; ++k) {
                const auto i = static_cast<std::size_t>(listed_[k]);
                if (seen_[i] == stamp_) continue;
                seen_[i] = stamp_;
                best = std::min(best, squaredDistanceToSegment(px, py, segments_[i]));
            }
            return;
        }
    }

    const std::vector<Segment>& segments_;
    double minX_, minY_;
    double cell_ = 1.0;
    std::size_t mask_ = 0;
    std::size_t current_ = 0;
    std::vector<Slot> slots_;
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
        for (const Point& p : contour) {
            double best = std::numeric_limits<double>::infinity();
            for (const Segment& s : segments) {
                best = std::min(best, squaredDistanceToSegment(p.x, p.y, s));
            }
            distances.push_back(std::sqrt(best));
        }
        return distances;
    }

    double minX = polyline.front().x, maxX = minX, minY = polyline.front().y, maxY = minY;
    for (const Contour* points : {&contour, &polyline}) {
        for (const Point& p : *points) {
            minX = std::min<double>(minX, p.x);
            maxX = std::max<double>(maxX, p.x);
            minY = std::min<double>(minY, p.y);
            maxY = std::max<double>(maxY, p.y);
        }
    }
    SegmentGrid grid(segments, minX, minY, maxX, maxY);
    for (const Point& p : contour) distances.push_back(grid.nearest(p.x, p.y));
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

double closedContourLength(const Contour& contour) {
    if (contour.size() < 2) return 0.0;
    return contourLength(contour) +
           std::hypot(static_cast<double>(contour.front().x) - contour.back().x,
                      static_cast<double>(contour.front().y) - contour.back().y);
}

}  // namespace salient
