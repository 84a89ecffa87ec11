// Douglas-Peucker approximation (see the header for the algorithm), with a portable and two AVX2
// farthest-point searches. Every search visits positions in order and replaces its best only on a
// strictly greater distance, so all of them pick the same point on a tie: the first.
#include "contour/douglas_peucker.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SALIENT_HAVE_AVX2_PATHS 1
#else
#define SALIENT_HAVE_AVX2_PATHS 0
#endif

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstddef>

namespace salient {
namespace {

using Slice = ApproximationWorkspace::Slice;

// The largest spread along an axis for which the narrow search's 16-bit differences and their
// 32-bit multiply-adds are exact: |d| <= 32767, so d1 * e1 + d2 * e2 < 2^31.
constexpr std::int64_t kNarrowSpread = 32767;

// The best point of a search so far: the largest distance and the first position that has it.
// A position of -1 means no point was farther than 0.
struct Farthest {
    double distance = 0.0;
    std::int32_t position = -1;
};

// A line through `from` with direction (dx, dy), the integer differences of its two ends.
struct Line {
    Point from;
    std::int32_t dx;
    std::int32_t dy;
};

// a - b in 32-bit arithmetic that wraps modulo 2^32, as the reference's int subtraction does on
// the processors it runs on. Exact whenever the spread is at most 2147483647.
inline std::int32_t difference(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Distances as the reference computes them: 32-bit coordinate differences, each widened to
// double, then products and sums in doubles.
inline double lineDistance(Point p, const Line& line) {
    const auto px = static_cast<double>(difference(p.x, line.from.x));
    const auto py = static_cast<double>(difference(p.y, line.from.y));
    return std::fabs(py * static_cast<double>(line.dx) - px * static_cast<double>(line.dy));
}

inline double squaredDistance(Point p, Point from) {
    const auto dx = static_cast<double>(difference(p.x, from.x));
    const auto dy = static_cast<double>(difference(p.y, from.y));
    return dx * dx + dy * dy;
}

// Positions [first, last) of `points`, in order, against `best`.
void farthestFromLinePortable(const Point* points, std::int32_t first, std::int32_t last,
                              const Line& line, Farthest& best) {
    for (std::int32_t i = first; i < last; ++i) {
        const double d = lineDistance(points[i], line);
        if (d > best.distance) best = {d, i};
    }
}

void farthestFromPointPortable(const Point* points, std::int32_t first, std::int32_t last,
                               Point from, Farthest& best) {
    for (std::int32_t i = first; i < last; ++i) {
        const double d = squaredDistance(points[i], from);
        if (d > best.distance) best = {d, i};
    }
}

#if SALIENT_HAVE_AVX2_PATHS
#define SALIENT_AVX2 gnu::target("avx2")

// Folds per-lane bests (each lane saw rising positions, so holds its own first maximum) into
// `best`: the largest lane wins, the lowest position among equal lanes, and only when strictly
// farther than what came before the lanes.
[[SALIENT_AVX2]] inline void foldLanes(const double* distance, const std::int64_t* position,
                                       int lanes, Farthest& best) {
    double top = 0.0;
    std::int64_t at = -1;
    for (int k = 0; k < lanes; ++k) {
        if (position[k] < 0) continue;
        if (distance[k] > top || (distance[k] == top && at >= 0 && position[k] < at)) {
            top = distance[k];
            at = position[k];
        }
    }
    if (at >= 0 && top > best.distance) best = {top, static_cast<std::int32_t>(at)};
}

// Four points per step: the 32-bit differences split into x and y lanes, widened to double, and
// the reference's multiply, subtract and absolute value, in its order (no fused multiply-add).
template <bool kLine>
[[SALIENT_AVX2]] void farthestWideAvx2(const Point* points, std::int32_t first, std::int32_t last,
                                       Point from, const Line& line, Farthest& best) {
    std::int32_t i = first;
    if (last - first >= 8) {
        const __m256i origin = _mm256_setr_epi32(from.x, from.y, from.x, from.y, from.x, from.y,
                                                 from.x, from.y);
        const __m256i splitXY = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        const __m256d dx = _mm256_set1_pd(static_cast<double>(line.dx));
        const __m256d dy = _mm256_set1_pd(static_cast<double>(line.dy));
        const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
        __m256d top = _mm256_setzero_pd();
        __m256d at = _mm256_set1_pd(-1.0);
        __m256d here = _mm256_setr_pd(i, i + 1, i + 2, i + 3);
        const __m256d step = _mm256_set1_pd(4.0);
        for (; i + 4 <= last; i += 4) {
            const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + i));
            const __m256i xy = _mm256_permutevar8x32_epi32(_mm256_sub_epi32(raw, origin), splitXY);
            const __m256d px = _mm256_cvtepi32_pd(_mm256_castsi256_si128(xy));
            const __m256d py = _mm256_cvtepi32_pd(_mm256_extracti128_si256(xy, 1));
            __m256d d;
            if constexpr (kLine) {
                d = _mm256_and_pd(_mm256_sub_pd(_mm256_mul_pd(py, dx), _mm256_mul_pd(px, dy)),
                                  magnitude);
            } else {
                d = _mm256_add_pd(_mm256_mul_pd(px, px), _mm256_mul_pd(py, py));
            }
            const __m256d farther = _mm256_cmp_pd(d, top, _CMP_GT_OQ);
            top = _mm256_blendv_pd(top, d, farther);
            at = _mm256_blendv_pd(at, here, farther);
            here = _mm256_add_pd(here, step);
        }
        alignas(32) double topLanes[4];
        alignas(32) double atLanes[4];
        _mm256_store_pd(topLanes, top);
        _mm256_store_pd(atLanes, at);
        std::int64_t positions[4];
        for (int k = 0; k < 4; ++k) positions[k] = static_cast<std::int64_t>(atLanes[k]);
        foldLanes(topLanes, positions, 4, best);
    }
    if constexpr (kLine) {
        farthestFromLinePortable(points, i, last, line, best);
    } else {
        farthestFromPointPortable(points, i, last, from, best);
    }
}

// Eight points per step, for contours of spread at most kNarrowSpread: the 32-bit differences
// packed to 16 bits and combined by one multiply-add into the exact 32-bit cross product (or
// squared distance), which the doubles of the reference equal, since every product and sum of
// those is below 2^53.
template <bool kLine>
[[SALIENT_AVX2]] void farthestNarrowAvx2(const Point* points, std::int32_t first,
                                         std::int32_t last, Point from, const Line& line,
                                         Farthest& best) {
    std::int32_t i = first;
    if (last - first >= 16) {
        const __m256i origin = _mm256_setr_epi32(from.x, from.y, from.x, from.y, from.x, from.y,
                                                 from.x, from.y);
        // Each 16-bit pair (px, py) times (-dy, dx) gives py * dx - px * dy.
        const auto lo = static_cast<std::uint16_t>(static_cast<std::int16_t>(-line.dy));
        const auto hi = static_cast<std::uint16_t>(static_cast<std::int16_t>(line.dx));
        const __m256i weights =
            _mm256_set1_epi32(static_cast<std::int32_t>(std::uint32_t{hi} << 16 | lo));
        // packs_epi32 interleaves the 128-bit halves of its two sources: points 0, 1, 4, 5 in the
        // low half, 2, 3, 6, 7 in the high half.
        __m256i here = _mm256_add_epi32(_mm256_set1_epi32(i), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
        const __m256i step = _mm256_set1_epi32(8);
        __m256i top = _mm256_setzero_si256();
        __m256i at = _mm256_set1_epi32(-1);
        for (; i + 8 <= last; i += 8) {
            const __m256i a = _mm256_sub_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + i)), origin);
            const __m256i b = _mm256_sub_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + i + 4)), origin);
            const __m256i packed = _mm256_packs_epi32(a, b);
            __m256i d;
            if constexpr (kLine) {
                d = _mm256_abs_epi32(_mm256_madd_epi16(packed, weights));
            } else {
                d = _mm256_madd_epi16(packed, packed);
            }
            const __m256i farther = _mm256_cmpgt_epi32(d, top);
            top = _mm256_max_epi32(top, d);
            at = _mm256_blendv_epi8(at, here, farther);
            here = _mm256_add_epi32(here, step);
        }
        alignas(32) std::int32_t topLanes[8];
        alignas(32) std::int32_t atLanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(topLanes), top);
        _mm256_store_si256(reinterpret_cast<__m256i*>(atLanes), at);
        double distances[8];
        std::int64_t positions[8];
        for (int k = 0; k < 8; ++k) {
            distances[k] = static_cast<double>(topLanes[k]);
            positions[k] = atLanes[k];
        }
        foldLanes(distances, positions, 8, best);
    }
    if constexpr (kLine) {
        farthestFromLinePortable(points, i, last, line, best);
    } else {
        farthestFromPointPortable(points, i, last, from, best);
    }
}

#undef SALIENT_AVX2

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#else
bool processorHasAvx2() { return false; }
#endif

// The searches of one path over a range of positions that does not wrap.
class Searcher {
public:
    Searcher(const Point* points, ApproximationPath path) : points_(points), path_(path) {}

    void fromLine(std::int32_t first, std::int32_t last, const Line& line, Farthest& best) const {
        if (first >= last) return;
        switch (path_) {
#if SALIENT_HAVE_AVX2_PATHS
            case ApproximationPath::kAvx2Wide:
                farthestWideAvx2<true>(points_, first, last, line.from, line, best);
                return;
            case ApproximationPath::kAvx2Narrow:
                farthestNarrowAvx2<true>(points_, first, last, line.from, line, best);
                return;
#endif
            default:
                farthestFromLinePortable(points_, first, last, line, best);
                return;
        }
    }

    void fromPoint(std::int32_t first, std::int32_t last, Point from, Farthest& best) const {
        if (first >= last) return;
        switch (path_) {
#if SALIENT_HAVE_AVX2_PATHS
            case ApproximationPath::kAvx2Wide:
                farthestWideAvx2<false>(points_, first, last, from, Line{from, 0, 0}, best);
                return;
            case ApproximationPath::kAvx2Narrow:
                farthestNarrowAvx2<false>(points_, first, last, from, Line{from, 0, 0}, best);
                return;
#endif
            default:
                farthestFromPointPortable(points_, first, last, from, best);
                return;
        }
    }

private:
    const Point* points_;
    ApproximationPath path_;
};

// The clean-up pass's inner product (p - a).(b - p), formed as the reference forms it: in 32-bit
// integers whose products and sum wrap modulo 2^32 (done here in unsigned arithmetic, which
// defines the wrap), then widened to double.
inline double wrappedInnerProduct(Point a, Point p, Point b) {
    const auto ux = static_cast<std::uint32_t>(difference(p.x, a.x)) *
                    static_cast<std::uint32_t>(difference(b.x, p.x));
    const auto uy = static_cast<std::uint32_t>(difference(p.y, a.y)) *
                    static_cast<std::uint32_t>(difference(b.y, p.y));
    return static_cast<double>(static_cast<std::int32_t>(ux + uy));
}

// The whole approximation over `count` >= 1 points; writes vertices and positions to `out`.
void approximate(const Point* src, std::int32_t count, double precision, bool closed,
                 const Searcher& search, Approximation& out, std::vector<Slice>& stack) {
    const double eps = precision * precision;
    Contour& dst = out.vertices;
    std::vector<std::int32_t>& kept = out.positions;
    const auto keep = [&](std::int32_t position) {
        dst.push_back(src[position]);
        kept.push_back(position);
    };
    stack.clear();

    bool treatAsClosed = closed;
    int farthestPasses = 3;
    if (!closed) {
        if (src[0] != src[count - 1]) {
            stack.push_back({0, count - 1});
        } else {
            treatAsClosed = true;
            farthestPasses = 1;
        }
    }

    if (treatAsClosed) {
        // Each pass starts at the previous pass's farthest point (the first at position 0).
        std::int32_t start = 0;
        std::int32_t farthest = 0;  // the last farthest point found, as a position
        bool withinEps = false;
        for (int pass = 0; pass < farthestPasses; ++pass) {
            start = farthest;
            Farthest best;
            // Positions after the start, then round from 0 to just before it.
            search.fromPoint(start + 1, count, src[start], best);
            search.fromPoint(0, start, src[start], best);
            if (best.position >= 0) farthest = best.position;
            withinEps = best.distance <= eps;
        }
        if (!withinEps) {
            // Right part (farthest round to start) below the left (start to farthest).
            stack.push_back({farthest, start});
            stack.push_back({start, farthest});
        } else {
            keep(start);
        }
    }

    while (!stack.empty()) {
        const Slice slice = stack.back();
        stack.pop_back();
        const std::int32_t next = slice.start + 1 == count ? 0 : slice.start + 1;
        bool withinEps = true;
        std::int32_t split = -1;
        if (next != slice.end) {
            const Point a = src[slice.start];
            const Point b = src[slice.end];
            const Line line{a, difference(b.x, a.x), difference(b.y, a.y)};
            assert(line.dx != 0 || line.dy != 0);
            Farthest best;
            if (slice.start < slice.end) {
                search.fromLine(next, slice.end, line, best);
            } else {
                search.fromLine(next, count, line, best);
                search.fromLine(0, slice.end, line, best);
            }
            const auto dx = static_cast<double>(line.dx);
            const auto dy = static_cast<double>(line.dy);
            withinEps = best.distance * best.distance <= eps * (dx * dx + dy * dy);
            split = best.position;
        }
        if (withinEps) {
            keep(slice.start);
        } else {
            stack.push_back({split, slice.end});
            stack.push_back({slice.start, split});
        }
    }
    if (!treatAsClosed) keep(count - 1);

    // Clean-up of nearly straight runs, in place over the vertex list as the reference does it:
    // reads and writes both step round the list, so for a closed curve later reads may see
    // vertices an earlier step moved.
    const auto n = static_cast<std::int32_t>(dst.size());
    std::int32_t remaining = n;
    const auto advance = [n](std::int32_t& position) {
        if (++position >= n) position = 0;
    };
    std::int32_t read = closed ? n - 1 : 0;
    Point a = dst[read];
    std::int32_t aAt = kept[read];
    advance(read);
    std::int32_t write = read;
    Point p = dst[read];
    std::int32_t pAt = kept[read];
    advance(read);
    for (std::int32_t i = closed ? 0 : 1; i < n - (closed ? 0 : 1) && remaining > 2; ++i) {
        const Point b = dst[read];
        const std::int32_t bAt = kept[read];
        advance(read);
        const auto dx = static_cast<double>(difference(b.x, a.x));
        const auto dy = static_cast<double>(difference(b.y, a.y));
        const double cross = std::fabs(static_cast<double>(difference(p.x, a.x)) * dy -
                                       static_cast<double>(difference(p.y, a.y)) * dx);
        if (cross * cross <= 0.5 * eps * (dx * dx + dy * dy) && dx != 0 && dy != 0 &&
            wrappedInnerProduct(a, p, b) >= 0) {
            --remaining;
            a = b;
            aAt = bAt;
            dst[write] = a;
            kept[write] = aAt;
            advance(write);
            p = dst[read];
            pAt = kept[read];
            advance(read);
            ++i;
            continue;
        }
        a = p;
        aAt = pAt;
        dst[write] = a;
        kept[write] = aAt;
        advance(write);
        p = b;
        pAt = bAt;
    }
    if (!closed) {
        dst[write] = p;
        kept[write] = pAt;
    }
    dst.resize(static_cast<std::size_t>(remaining));
    kept.resize(static_cast<std::size_t>(remaining));
}

}  // namespace

bool isApproximationPathSupported(ApproximationPath path) noexcept {
    switch (path) {
        case ApproximationPath::kAuto:
        case ApproximationPath::kPortable:
            return true;
        case ApproximationPath::kAvx2Wide:
        case ApproximationPath::kAvx2Narrow:
            return processorHasAvx2();
    }
    return false;
}

const char* approximationPathName(ApproximationPath path) noexcept {
    switch (path) {
        case ApproximationPath::kAuto:
            return "auto";
        case ApproximationPath::kPortable:
            return "portable";
        case ApproximationPath::kAvx2Wide:
            return "avx2-wide";
        case ApproximationPath::kAvx2Narrow:
            return "avx2-narrow";
    }
    return "unknown";
}

ApproximationPath resolveApproximationPath(ApproximationPath path, std::int64_t spreadX,
                                           std::int64_t spreadY) noexcept {
    const bool narrow = spreadX <= kNarrowSpread && spreadY <= kNarrowSpread;
    switch (path) {
        case ApproximationPath::kAuto:
            if (!processorHasAvx2()) return ApproximationPath::kPortable;
            return narrow ? ApproximationPath::kAvx2Narrow : ApproximationPath::kAvx2Wide;
        case ApproximationPath::kAvx2Narrow:
            return narrow ? ApproximationPath::kAvx2Narrow : ApproximationPath::kAvx2Wide;
        case ApproximationPath::kPortable:
        case ApproximationPath::kAvx2Wide:
            return path;
    }
    return ApproximationPath::kPortable;
}

ApproximationStatus approximatePolyline(std::span<const Point> points, double precision,
                                        const ApproximationOptions& options, Approximation& out,
                                        ApproximationWorkspace& workspace) {
    out.vertices.clear();
    out.positions.clear();
    if (!(precision >= 0.0 && precision < 1e30)) return ApproximationStatus::kBadPrecision;
    if (points.size() > static_cast<std::size_t>(INT32_MAX)) {
        return ApproximationStatus::kTooManyPoints;
    }
    if (points.empty()) return ApproximationStatus::kOk;

    std::int32_t minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (const Point p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const std::int64_t spreadX = std::int64_t{maxX} - minX;
    const std::int64_t spreadY = std::int64_t{maxY} - minY;

    ApproximationPath path = options.path;
    if (!isApproximationPathSupported(path)) path = ApproximationPath::kPortable;
    path = resolveApproximationPath(path, spreadX, spreadY);
    approximate(points.data(), static_cast<std::int32_t>(points.size()), precision,
                options.closed, Searcher(points.data(), path), out, workspace.stack_);
    return ApproximationStatus::kOk;
}

ApproximationStatus approximatePolyline(std::span<const Point> points, double precision,
                                        const ApproximationOptions& options, Approximation& out) {
    ApproximationWorkspace workspace;
    return approximatePolyline(points, precision, options, out, workspace);
}

}  // namespace salient
