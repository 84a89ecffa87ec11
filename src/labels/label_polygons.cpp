// The polygons of a label image in one raster pass: each row's runs joined to the runs above them
// by a union-find over provisional pieces, and each ring traced where the pass first meets it,
// along the pixel sides (corners geometry) or through the pixel centres; then put in label order.
#include "labels/label_polygons.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "io/interruption.hpp"
#include "label_pixels.hpp"

namespace salient {
namespace {

// About how many pixels scanned and points traced between two questions to the InterruptionPoll.
constexpr std::size_t kWorkPerPoll = std::size_t{1} << 16;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

using label_pixels::badPixel;
using label_pixels::isNoLabel;
using label_pixels::kDx;
using label_pixels::kDy;
using label_pixels::labelOf;

// The pieces as the pass meets them: a provisional piece for each run that shares no side with a
// run of its label above it, joined as later rows show them to be one. Two forests over the same
// provisional pieces: the 4-connected parts (runs that share a side) and the 8-connected pieces
// (that also touch at a corner). A root is its set's smallest provisional piece, the one met first,
// so the roots come in the order of their sets' first pixels.
class Provisional {
public:
    std::uint32_t add(std::int32_t label) {
        if (labels_.size() >= kNone) throw std::bad_alloc();
        const auto id = static_cast<std::uint32_t>(labels_.size());
        labels_.push_back(label);
        parts_.push_back(id);
        pieces_.push_back(id);
        areas_.push_back(0);
        return id;
    }
    void addArea(std::uint32_t id, std::uint64_t pixels) noexcept { areas_[id] += pixels; }
    // Two runs that share a side: one part, one piece.
    void joinSide(std::uint32_t a, std::uint32_t b) noexcept {
        join(parts_, a, b);
        join(pieces_, a, b);
    }
    // Two runs that touch at a corner only: one 8-connected piece.
    void joinCorner(std::uint32_t a, std::uint32_t b) noexcept { join(pieces_, a, b); }

    [[nodiscard]] std::size_t size() const noexcept { return labels_.size(); }
    [[nodiscard]] std::int32_t label(std::uint32_t id) const noexcept { return labels_[id]; }
    [[nodiscard]] std::uint64_t area(std::uint32_t id) const noexcept { return areas_[id]; }
    // Every provisional piece pointed at its root, for the lookups of the assembly.
    void flatten() noexcept {
        for (std::uint32_t id = 0; id < labels_.size(); ++id) {
            parts_[id] = parts_[parts_[id]];
            pieces_[id] = pieces_[pieces_[id]];
        }
    }
    // After flatten().
    [[nodiscard]] std::uint32_t part(std::uint32_t id) const noexcept { return parts_[id]; }
    [[nodiscard]] std::uint32_t piece(std::uint32_t id) const noexcept { return pieces_[id]; }

private:
    static std::uint32_t find(std::vector<std::uint32_t>& parent, std::uint32_t id) noexcept {
        while (parent[id] != id) {
            parent[id] = parent[parent[id]];
            id = parent[id];
        }
        return id;
    }
    static void join(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
        a = find(parent, a);
        b = find(parent, b);
        if (a < b) {
            parent[b] = a;
        } else if (b < a) {
            parent[a] = b;
        }
    }

    std::vector<std::int32_t> labels_;
    std::vector<std::uint32_t> parts_;
    std::vector<std::uint32_t> pieces_;
    std::vector<std::uint64_t> areas_;
};

// A ring as traced: the provisional piece of a pixel it runs along, its number of points, the bytes
// of its codes (they follow the previous ring's in the pass's code array), its first point and,
// in the corners geometry, the direction of its first side; and whether it is an exterior.
struct TracedRing {
    std::uint32_t provisional = 0;
    std::uint32_t count = 0;
    std::uint32_t bytes = 0;
    Point start;
    std::uint8_t first = 0;
    bool exterior = false;
};

// A run of one label along a row: columns [begin, end), and its provisional piece.
struct Run {
    int begin = 0;
    int end = 0;
    std::int32_t label = 0;
    std::uint32_t provisional = 0;
};

// The directions of a ring's sides in the corners geometry, the piece always on the right as the
// coordinates are drawn (y down): east, south, west, north. Turning to d + 1 turns towards the
// piece.
constexpr std::array<int, 4> kSideDx = {1, 0, -1, 0};
constexpr std::array<int, 4> kSideDy = {0, 1, 0, -1};
// The pixel ahead on the piece's side after arriving at a corner in direction d, from that corner;
// the one ahead on the other side is that of d - 1.
constexpr std::array<int, 4> kAheadDx = {0, -1, -1, 0};
constexpr std::array<int, 4> kAheadDy = {0, 0, -1, -1};

// What the centres' border marks hold, as in label_regions.cpp: 0 for a pixel no trace has
// reached, kLeftMark for a border pixel whose right neighbour was never found outside its piece,
// kRightMark for one where it was.
constexpr std::uint8_t kLeftMark = 1;
constexpr std::uint8_t kRightMark = 2;

// A growing array of bytes, appended to with a store and a compare: the codes of every ring.
class Codes {
public:
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] const std::uint8_t* data() const noexcept { return bytes_.get(); }
    // Drops what was appended after the first `size` bytes.
    void shrink(std::size_t size) noexcept {
        assert(size <= size_);
        size_ = size;
    }
    void push(std::uint8_t byte) {
        if (size_ == capacity_) grow(1);
        bytes_[size_++] = byte;
    }
    // Room for `n` more bytes: write them at the pointer, then say how many with written().
    std::uint8_t* room(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return bytes_.get() + size_;
    }
    void written(std::size_t n) noexcept { size_ += n; }

private:
    [[gnu::noinline]] void grow(std::size_t n) {
        const std::size_t capacity = std::max({capacity_ * 2, size_ + n, std::size_t{1} << 16});
        std::unique_ptr<std::uint8_t[]> bytes =
            std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        if (size_ > 0) std::copy_n(bytes_.get(), size_, bytes.get());
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The corners geometry's codes: after a ring's first point, each further point as the length of
// the side that reaches it and whether the ring turns there towards its piece (to d + 1) or away,
// (length << 1 | towards) in 7-bit groups, low first, the high bit set on all but the last: a
// byte a point on the staircases that make most of a border. The centres' codes are the border
// follower's steps, a direction from 0 to 7 a point.
void putCorner(Codes& codes, std::uint64_t length, bool towards) {
    std::uint64_t value = length << 1 | (towards ? 1U : 0U);
    std::uint8_t* at = codes.room(10);  // 64 bits in 7-bit groups
    std::size_t n = 0;
    while (value >= 0x80) {
        at[n++] = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    at[n++] = static_cast<std::uint8_t>(value);
    codes.written(n);
}

// The points of a ring from its codes at `at`, to `out`.
template <typename Out>
void decodeCorners(const TracedRing& ring, const std::uint8_t* at, Out&& out) {
    Point p = ring.start;
    std::size_t d = ring.first;
    out(p);
    for (std::uint32_t i = 1; i < ring.count; ++i) {
        std::uint64_t value = 0;
        int shift = 0;
        while ((*at & 0x80) != 0) {
            value |= static_cast<std::uint64_t>(*at++ & 0x7F) << shift;
            shift += 7;
        }
        value |= static_cast<std::uint64_t>(*at++) << shift;
        const auto length = static_cast<std::int32_t>(value >> 1);
        p += Point(kSideDx[d] * length, kSideDy[d] * length);
        out(p);
        d = (value & 1U) != 0 ? (d + 1) & 3 : (d + 3) & 3;
    }
}

template <typename Out>
void decodeCentres(const TracedRing& ring, const std::uint8_t* at, Out&& out) {
    Point p = ring.start;
    out(p);
    for (std::uint32_t i = 1; i < ring.count; ++i) {
        const std::uint8_t s = *at++;
        p += Point(kDx[s], kDy[s]);
        out(p);
    }
}

// The direction of the side from a to b, along an axis.
std::size_t sideDirection(Point a, Point b) noexcept {
    return b.x > a.x ? 0 : b.y > a.y ? 1 : b.x < a.x ? 2 : 3;
}

std::uint64_t key(Point p) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.y)) << 32 |
           static_cast<std::uint32_t>(p.x);
}

template <typename Pixel>
class Pass {
public:
    Pass(const LabelImageView& view, const PolygonTracing& tracing)
        : view_(view), rows_(view.rows), cols_(view.cols), tracing_(tracing) {
        const std::size_t pixels =
            static_cast<std::size_t>(view.rows) * static_cast<std::size_t>(view.cols);
        for (std::size_t d = 0; d < 4; ++d) {
            sideStep_[d] = offsetOf(kSideDx[d], kSideDy[d]);
            aheadStep_[d] = offsetOf(kAheadDx[d], kAheadDy[d]);
        }
        if (tracing.geometry == PolygonGeometry::kCorners) {
            visited_.assign((pixels + 63) / 64, 0);
        } else {
            marks_.assign(pixels, 0);
        }
    }

    Status run() {
        InterruptionPoll poll;
        std::size_t work = 0;
        const auto stopWanted = [&] {
            if (work < kWorkPerPoll) return false;
            work = 0;
            return poll.stopWanted();
        };
        // This row's runs and the row above's, at most a run a pixel.
        std::vector<Run> runsHere(static_cast<std::size_t>(cols_));
        std::vector<Run> runsAbove(static_cast<std::size_t>(cols_));
        std::span<Run> above;
        for (int y = 0; y < rows_; ++y) {
            work += static_cast<std::size_t>(cols_);
            if (stopWanted()) return Status::error(StatusKind::kInterrupted, "interrupted");
            const Pixel* row = rowOf(y);
            std::size_t count = 0;
            for (int x = 0; x < cols_;) {
                const Pixel value = row[x];
                if (value == 0) {
                    ++x;
                    continue;
                }
                if (isNoLabel(value)) return badPixel(x, y, value);
                const int begin = x;
                while (x < cols_ && row[x] == value) ++x;
                runsHere[count++] = Run{begin, x, labelOf(value), kNone};
            }
            const std::span<Run> runs(runsHere.data(), count);
            joinToAbove(above, runs);
            for (const Run& run : runs) {
                const Pixel value = row[run.begin];
                if (tracing_.geometry == PolygonGeometry::kCorners) {
                    const Pixel* up = y > 0 ? rowOf(y - 1) : nullptr;
                    for (int x = run.begin; x < run.end; ++x) {
                        if ((up != nullptr && up[x] == value) || isVisited(x, y)) continue;
                        work += traceCorners(x, y, value, run.provisional);
                    }
                } else {
                    work += traceCentres(y, run, value);
                }
                if (stopWanted()) return Status::error(StatusKind::kInterrupted, "interrupted");
            }
            runsHere.swap(runsAbove);
            above = std::span<Run>(runsAbove.data(), count);
        }
        return Status();
    }

    Provisional& provisional() noexcept { return provisional_; }
    std::deque<TracedRing>& rings() noexcept { return rings_; }
    Codes& codes() noexcept { return codes_; }

private:
    [[nodiscard]] const Pixel* rowOf(int y) const noexcept {
        return reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(view_.data) +
                                              static_cast<std::size_t>(y) * view_.rowBytes);
    }
    [[nodiscard]] bool holds(int x, int y, Pixel value) const noexcept {
        return static_cast<unsigned>(x) < static_cast<unsigned>(cols_) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(rows_) && rowOf(y)[x] == value;
    }
    // The bytes from the image's start to pixel (x, y), which need not be in the image.
    [[nodiscard]] std::ptrdiff_t offsetOf(int x, int y) const noexcept {
        return static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(view_.rowBytes) +
               static_cast<std::ptrdiff_t>(x) * static_cast<std::ptrdiff_t>(sizeof(Pixel));
    }
    [[nodiscard]] std::size_t index(int x, int y) const noexcept {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(x);
    }
    [[nodiscard]] bool isVisited(int x, int y) const noexcept {
        const std::size_t i = index(x, y);
        return (visited_[i / 64] >> (i % 64) & 1U) != 0;
    }
    void visit(int x, int y) noexcept {
        const std::size_t i = index(x, y);
        visited_[i / 64] |= std::uint64_t{1} << (i % 64);
    }

    // Each run of `runs` given a provisional piece: that of a run of its label above that shares a
    // side with it, or a new one; the runs of its label above that touch it joined to it.
    void joinToAbove(std::span<const Run> above, std::span<Run> runs) {
        std::size_t first = 0;
        for (Run& run : runs) {
            while (first < above.size() && above[first].end < run.begin) ++first;
            for (std::size_t k = first; k < above.size() && above[k].begin <= run.end; ++k) {
                const Run& up = above[k];
                if (up.label != run.label || up.begin >= run.end || up.end <= run.begin) continue;
                if (run.provisional == kNone) {
                    run.provisional = up.provisional;
                } else {
                    provisional_.joinSide(run.provisional, up.provisional);
                }
            }
            if (run.provisional == kNone) run.provisional = provisional_.add(run.label);
            provisional_.addArea(run.provisional, static_cast<std::uint64_t>(run.end - run.begin));
            // At a corner only: the run above ends where this one begins, or begins where it ends.
            for (std::size_t k = first; k < above.size() && above[k].begin <= run.end; ++k) {
                const Run& up = above[k];
                if (up.label == run.label && (up.end == run.begin || up.begin == run.end)) {
                    provisional_.joinCorner(run.provisional, up.provisional);
                }
            }
        }
    }

    // The ring along the pixel sides that runs east along the top of (x0, y0), the piece on its
    // right: at each corner it turns towards the piece where the pixel ahead on that side is not
    // the piece's, away from it where both pixels ahead are, so that pixels of the label that
    // touch at a corner only are kept apart (the ring is of the 4-connected part). A ring that
    // meets itself at such a corner is cut there into rings that do not. Returns the sides walked.
    std::size_t traceCorners(int x0, int y0, Pixel value, std::uint32_t provisional) {
        const std::size_t codeFirst = codes_.size();
        saddles_.clear();
        // The ring closes at its start where it turns there towards the piece, a corner it meets
        // twice when the pixel up and left is the piece's and the one left is not.
        if (holds(x0 - 1, y0 - 1, value) && !holds(x0 - 1, y0, value)) {
            saddles_.emplace_back(key(Point(x0, y0)), 0);
        }
        visit(x0, y0);
        const auto* base = static_cast<const unsigned char*>(view_.data);
        int x = x0 + 1;
        int y = y0;
        std::ptrdiff_t at = offsetOf(x, y);
        std::size_t d = 0;
        std::uint64_t length = 1;
        std::size_t count = 1;
        int turning = 0;
        std::size_t sides = 1;
        for (;; ++sides) {
            const std::size_t left = (d + 3) & 3;
            bool ahead = false;
            bool aheadOther = false;
            // Where all four pixels about the corner are in the image, read without a bound check.
            if (static_cast<unsigned>(x - 1) < static_cast<unsigned>(cols_ - 1) &&
                static_cast<unsigned>(y - 1) < static_cast<unsigned>(rows_ - 1)) {
                ahead = *reinterpret_cast<const Pixel*>(base + at + aheadStep_[d]) == value;
                aheadOther = *reinterpret_cast<const Pixel*>(base + at + aheadStep_[left]) == value;
            } else {
                ahead = holds(x + kAheadDx[d], y + kAheadDy[d], value);
                aheadOther = holds(x + kAheadDx[left], y + kAheadDy[left], value);
            }
            std::size_t next = d;
            if (!ahead) {
                next = (d + 1) & 3;
            } else if (aheadOther) {
                next = left;
            }
            if (x == x0 && y == y0 && next == 0) {
                turning += d == 3 ? 1 : -1;
                break;
            }
            if (next != d) {
                const bool towards = next == ((d + 1) & 3);
                if (!ahead && aheadOther) saddles_.emplace_back(key(Point(x, y)), count);
                putCorner(codes_, length, towards);
                ++count;
                turning += towards ? 1 : -1;
                length = 0;
            }
            if (next == 0) visit(x, y);
            d = next;
            x += kSideDx[d];
            y += kSideDy[d];
            at += sideStep_[d];
            ++length;
        }
        const TracedRing ring{.provisional = provisional,
                              .count = 0,
                              .bytes = 0,
                              .start = Point(x0, y0),
                              .first = 0,
                              .exterior = turning > 0};
        closeCorners(ring, count, codeFirst);
        return sides;
    }

    // The ring traced into codes_[codeFirst, end) recorded, cut first at the corners it meets
    // twice.
    void closeCorners(TracedRing ring, std::size_t count, std::size_t codeFirst) {
        if (saddles_.size() >= 2) {
            std::sort(saddles_.begin(), saddles_.end());
            std::vector<std::uint64_t> twice;
            for (std::size_t i = 1; i < saddles_.size(); ++i) {
                if (saddles_[i].first == saddles_[i - 1].first) twice.push_back(saddles_[i].first);
            }
            if (!twice.empty()) {
                if (count > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
                ring.count = static_cast<std::uint32_t>(count);
                std::vector<Point> points;
                points.reserve(count);
                decodeCorners(ring, codes_.data() + codeFirst,
                              [&](Point p) { points.push_back(p); });
                codes_.shrink(codeFirst);
                cutAt(points, twice, ring.provisional);
                return;
            }
        }
        record(ring, count, codeFirst);
    }

    void record(TracedRing ring, std::size_t count, std::size_t codeFirst) {
        const std::size_t bytes = codes_.size() - codeFirst;
        if (count > std::numeric_limits<std::uint32_t>::max() ||
            bytes > std::numeric_limits<std::uint32_t>::max()) {
            throw std::bad_alloc();
        }
        ring.count = static_cast<std::uint32_t>(count);
        ring.bytes = static_cast<std::uint32_t>(bytes);
        rings_.push_back(ring);
    }

    // `ring` cut at each corner of `twice` (sorted) into the loops between its two visits: a loop
    // closes when the walk comes back to a corner it left, what remains is the last. Each loop
    // meets no corner twice, the corners of `twice` being the only ones the ring meets twice.
    void cutAt(const std::vector<Point>& ring, const std::vector<std::uint64_t>& twice,
               std::uint32_t provisional) {
        std::vector<Point> walk;
        std::vector<std::pair<std::uint64_t, std::size_t>> open;  // corner, place in the walk
        for (const Point p : ring) {
            const std::uint64_t k = key(p);
            if (!std::binary_search(twice.begin(), twice.end(), k)) {
                walk.push_back(p);
                continue;
            }
            const auto at = std::find_if(open.begin(), open.end(),
                                         [k](const auto& entry) { return entry.first == k; });
            if (at == open.end()) {
                open.emplace_back(k, walk.size());
                walk.push_back(p);
                continue;
            }
            const std::size_t from = at->second;
            recordLoop(std::span<const Point>(walk).subspan(from), provisional);
            walk.resize(from + 1);
            std::erase_if(open, [from](const auto& entry) { return entry.second >= from; });
        }
        recordLoop(walk, provisional);
    }

    // A closed ring of corners given by its points, encoded and recorded.
    void recordLoop(std::span<const Point> loop, std::uint32_t provisional) {
        const std::size_t codeFirst = codes_.size();
        const std::size_t n = loop.size();
        int turning = 0;
        std::size_t in = sideDirection(loop[n - 1], loop[0]);
        for (std::size_t i = 0; i < n; ++i) {
            const Point p = loop[i];
            const Point next = loop[i + 1 == n ? 0 : i + 1];
            const std::size_t out = sideDirection(p, next);
            const bool towards = out == ((in + 1) & 3);
            turning += towards ? 1 : -1;
            if (i > 0) {
                const Point from = loop[i - 1];
                // One of the two differences is 0; the other fits 32 bits with its sign.
                const std::int64_t along = static_cast<std::int64_t>(p.x) - from.x +
                                           (static_cast<std::int64_t>(p.y) - from.y);
                putCorner(codes_, static_cast<std::uint64_t>(along < 0 ? -along : along), towards);
            }
            in = out;
        }
        const TracedRing ring{.provisional = provisional,
                              .count = 0,
                              .bytes = 0,
                              .start = loop[0],
                              .first = static_cast<std::uint8_t>(sideDirection(loop[0], loop[1])),
                              .exterior = turning > 0};
        record(ring, n, codeFirst);
    }

    // The centres' borders that start on `run`, as cv::findContours (RETR_CCOMP) finds them on the
    // label's own mask: an outer border at its first pixel where no trace has marked it, a hole's
    // at its last where the pixel to its right is not the label and no trace found that pixel
    // outside. Returns the points traced.
    std::size_t traceCentres(int y, const Run& run, Pixel value) {
        std::uint8_t* marks = marks_.data() + index(0, y);
        std::size_t work = 0;
        if (marks[run.begin] == 0) {
            work += follow(run.begin, y, value, 4, run.provisional, true);
        }
        if (run.end < cols_ && marks[run.end - 1] != kRightMark) {
            work += follow(run.end - 1, y, value, 0, run.provisional, false);
        }
        return work;
    }

    // The border through the centres from (x0, y0), as the border follower walks it: the first
    // neighbour clockwise from direction `from` (the left for an outer border, the right for a
    // hole's), then on counter-clockwise from each point, each point marked on the way.
    std::size_t follow(int x0, int y0, Pixel value, std::size_t from, std::uint32_t provisional,
                       bool exterior) {
        const std::size_t codeFirst = codes_.size();
        std::size_t s = from;
        do {
            s = (s - 1) & 7;
        } while (s != from && !holds(x0 + kDx[s], y0 + kDy[s], value));
        if (s == from) {
            marks_[index(x0, y0)] = kRightMark;
        } else {
            const int x1 = x0 + kDx[s];
            const int y1 = y0 + kDy[s];
            int x = x0;
            int y = y0;
            for (;;) {
                const std::size_t sEnd = s;
                do {
                    ++s;
                } while (!holds(x + kDx[s & 7], y + kDy[s & 7], value));
                s &= 7;
                std::uint8_t& mark = marks_[index(x, y)];
                if (s - 1 < sEnd) {
                    mark = kRightMark;
                } else if (mark == 0) {
                    mark = kLeftMark;
                }
                const int x4 = x + kDx[s];
                const int y4 = y + kDy[s];
                if (x4 == x0 && y4 == y0 && x == x1 && y == y1) break;
                codes_.push(static_cast<std::uint8_t>(s));
                x = x4;
                y = y4;
                s = (s + 4) & 7;
            }
        }
        const std::size_t count = codes_.size() - codeFirst + 1;
        record(TracedRing{.provisional = provisional,
                          .count = 0,
                          .bytes = 0,
                          .start = Point(x0, y0),
                          .first = 0,
                          .exterior = exterior},
               count, codeFirst);
        return count;
    }

    const LabelImageView& view_;
    int rows_;
    int cols_;
    PolygonTracing tracing_;
    std::vector<std::uint64_t> visited_;  // corners: the top sides a ring has run along, a bit each
    std::vector<std::uint8_t> marks_;     // centres: the border marks
    // The current ring's corners where it kept pixels apart, and the number of its point there.
    std::vector<std::pair<std::uint64_t, std::size_t>> saddles_;
    std::array<std::ptrdiff_t, 4> sideStep_{};   // the bytes from a corner to the next along d
    std::array<std::ptrdiff_t, 4> aheadStep_{};  // the bytes from a corner to its pixel ahead at d
    Provisional provisional_;
    std::deque<TracedRing> rings_;  // in blocks: growing copies none
    Codes codes_;
};

// The traced rings as polygons: one per piece (8-connected, or the 4-connected part itself), in
// label order and, within a label, in the order of their first pixels; each piece's parts in the
// order of their first pixels, each part's exterior first and its holes in the order traced.
LabelPolygons assemble(Provisional& provisional, std::deque<TracedRing>& rings, const Codes& codes,
                       const PolygonTracing& tracing) {
    provisional.flatten();
    const std::size_t count = provisional.size();
    // A piece is 8-connected unless connectivity 4 asks for the 4-connected parts; a centres
    // polygon is one part, its whole piece.
    const bool eightConnected = tracing.connectivity == 8;
    const bool wholePieces = tracing.geometry == PolygonGeometry::kCentres;
    const auto pieceOf = [&](std::uint32_t id) {
        return eightConnected ? provisional.piece(id) : provisional.part(id);
    };
    const auto partOf = [&](std::uint32_t id) {
        return wholePieces ? provisional.piece(id) : provisional.part(id);
    };
    // Dense numbers of the parts and pieces, in the order of their roots.
    std::vector<std::uint32_t> partNumber(count, kNone);
    std::vector<std::uint32_t> pieceNumber(count, kNone);
    std::vector<std::uint32_t> pieceRoots;
    std::vector<std::uint32_t> partPiece;  // the piece number of each part
    for (std::uint32_t id = 0; id < count; ++id) {
        if (pieceOf(id) == id) {
            pieceNumber[id] = static_cast<std::uint32_t>(pieceRoots.size());
            pieceRoots.push_back(id);
        }
        if (partOf(id) == id) {
            partNumber[id] = static_cast<std::uint32_t>(partPiece.size());
            partPiece.push_back(pieceNumber[pieceOf(id)]);
        }
    }
    const std::size_t pieces = pieceRoots.size();
    std::vector<std::uint64_t> areas(pieces, 0);
    for (std::uint32_t id = 0; id < count; ++id) {
        areas[pieceNumber[pieceOf(id)]] += provisional.area(id);
    }
    // The pieces in label order, a label's in the order met.
    std::vector<std::uint32_t> order(pieces);
    for (std::uint32_t i = 0; i < pieces; ++i) order[i] = i;
    const auto byLabel = [&](std::uint32_t a, std::uint32_t b) {
        return provisional.label(pieceRoots[a]) < provisional.label(pieceRoots[b]);
    };
    // Labels often come in order already (a label per piece, numbered in row order).
    if (!std::is_sorted(order.begin(), order.end(), byLabel)) {
        std::stable_sort(order.begin(), order.end(), byLabel);
    }

    LabelPolygons polygons;
    // Each kept piece's place among the polygons, kNone for one left out.
    std::vector<std::uint32_t> place(pieces, kNone);
    std::int32_t lastLabel = 0;
    std::uint32_t pieceOfLabel = 0;
    for (const std::uint32_t i : order) {
        if (areas[i] < tracing.minArea) {
            ++polygons.leftOut;
            continue;
        }
        const std::int32_t label = provisional.label(pieceRoots[i]);
        if (label != lastLabel) pieceOfLabel = 0;
        lastLabel = label;
        place[i] = static_cast<std::uint32_t>(polygons.labels.size());
        polygons.labels.push_back(label);
        polygons.pieces.push_back(pieceOfLabel++);
        polygons.areas.push_back(areas[i]);
    }
    const std::size_t kept = polygons.labels.size();
    // Parts: counted per polygon, then placed in the order of their roots.
    const std::size_t parts = partPiece.size();
    std::vector<std::uint64_t> partStart(kept + 1, 0);
    for (std::size_t j = 0; j < parts; ++j) {
        const std::uint32_t at = place[partPiece[j]];
        if (at != kNone) ++partStart[at + std::size_t{1}];
    }
    for (std::size_t i = 0; i < kept; ++i) partStart[i + 1] += partStart[i];
    const std::size_t keptParts = partStart[kept];
    std::vector<std::uint32_t> partPlace(parts, kNone);
    {
        std::vector<std::uint64_t> next(partStart.begin(), partStart.end() - 1);
        for (std::size_t j = 0; j < parts; ++j) {
            const std::uint32_t at = place[partPiece[j]];
            if (at != kNone) partPlace[j] = static_cast<std::uint32_t>(next[at]++);
        }
    }
    polygons.partStarts = std::move(partStart);
    // Each ring told its part's place, so that what numbered the pieces can go before the rings'
    // offsets are made.
    for (TracedRing& ring : rings) {
        ring.provisional = partPlace[partNumber[partOf(ring.provisional)]];
    }
    provisional = Provisional();
    for (std::vector<std::uint32_t>* numbers :
         {&partNumber, &pieceNumber, &pieceRoots, &partPiece, &order, &place, &partPlace}) {
        *numbers = std::vector<std::uint32_t>();
    }
    areas = std::vector<std::uint64_t>();
    // Rings: counted per part, the exterior first and the holes after it in the order traced.
    std::vector<std::uint64_t> ringStart(keptParts + 1, 0);
    for (const TracedRing& ring : rings) {
        if (ring.provisional != kNone) ++ringStart[ring.provisional + std::size_t{1}];
    }
    for (std::size_t j = 0; j < keptParts; ++j) ringStart[j + 1] += ringStart[j];
    const std::size_t keptRings = ringStart[keptParts];
    if (rings.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    // Each kept ring's traced ring, and where that one's codes start.
    std::vector<std::uint64_t> pointStart(keptRings + 1, 0);
    std::vector<std::uint32_t> ringFrom(keptRings, 0);
    std::vector<std::uint64_t> codeStart(rings.size(), 0);
    {
        std::vector<std::uint64_t> nextHole(keptParts);
        for (std::size_t j = 0; j < keptParts; ++j) nextHole[j] = ringStart[j] + 1;
        std::uint64_t from = 0;
        for (std::size_t r = 0; r < rings.size(); ++r) {
            const TracedRing& ring = rings[r];
            codeStart[r] = from;
            from += ring.bytes;
            const std::uint32_t at = ring.provisional;
            if (at == kNone) continue;
            const std::uint64_t k = ring.exterior ? ringStart[at] : nextHole[at]++;
            pointStart[k + 1] = ring.count;
            ringFrom[k] = static_cast<std::uint32_t>(r);
        }
    }
    for (std::size_t k = 0; k < keptRings; ++k) pointStart[k + 1] += pointStart[k];
    // Appended in turn: no pass of zeros first over memory written once.
    polygons.points.reserve(pointStart[keptRings]);
    std::array<Point, 1024> buffer;
    std::size_t buffered = 0;
    const auto append = [&](Point p) {
        buffer[buffered++] = p;
        if (buffered == buffer.size()) {
            polygons.points.insert(polygons.points.end(), buffer.begin(), buffer.end());
            buffered = 0;
        }
    };
    for (std::size_t k = 0; k < keptRings; ++k) {
        const TracedRing& ring = rings[ringFrom[k]];
        const std::uint8_t* at = codes.data() + codeStart[ringFrom[k]];
        if (tracing.geometry == PolygonGeometry::kCorners) {
            decodeCorners(ring, at, append);
        } else {
            decodeCentres(ring, at, append);
        }
    }
    polygons.points.insert(polygons.points.end(), buffer.begin(),
                           buffer.begin() + static_cast<std::ptrdiff_t>(buffered));
    polygons.ringStarts = std::move(ringStart);
    polygons.pointStarts = std::move(pointStart);
    return polygons;
}

template <typename Pixel>
Result<LabelPolygons> traced(const LabelImageView& view, const PolygonTracing& tracing) {
    assert(view.data != nullptr &&
           view.rowBytes >= static_cast<std::size_t>(view.cols) * sizeof(Pixel));
    Pass<Pixel> pass(view, tracing);
    if (const Status status = pass.run(); !status.ok()) return status;
    return assemble(pass.provisional(), pass.rings(), pass.codes(), tracing);
}

}  // namespace

Result<LabelPolygons> polygonsFromLabels(const LabelImageView& labels,
                                         const PolygonTracing& tracing) {
    if (tracing.connectivity != 4 && tracing.connectivity != 8) {
        return Status::error(StatusKind::kUsage, "the connectivity is 4 or 8, not " +
                                                     std::to_string(tracing.connectivity));
    }
    if (tracing.geometry == PolygonGeometry::kCentres && tracing.connectivity != 8) {
        return Status::error(StatusKind::kUsage,
                             "the centres geometry traces 8-connected pieces: connectivity 8");
    }
    if (labels.rows <= 0 || labels.cols <= 0) return LabelPolygons{};
    return label_pixels::withPixelType(
        labels.pixel, [&](auto pixel) { return traced<decltype(pixel)>(labels, tracing); });
}

}  // namespace salient
