// The AVX2 farthest-point searches of the approximation and its AVX2 bounds of a run of points.
// Each gives what the portable search of douglas_peucker_kernels.hpp gives, by the argument beside
// it; the tests compare every kernel with the portable one.
#include "douglas_peucker_kernels.hpp"

#if SALIENT_HAVE_AVX2
#include <algorithm>
#include <climits>
#include <cstdint>

namespace salient::approximation {
namespace {

// Whether a block of `width` positions starts at `i` before `last`. A last block that would run
// past `last` is moved back to end there: its points seen twice tie with themselves, and the fold
// keeps the lower position of equal lanes. Needs last - first >= width.
inline bool nextBlock(std::int32_t& i, std::int32_t last, std::int32_t width) {
    if (i + width <= last) return true;
    if (i == last) return false;
    i = last - width;
    return true;
}

// A lambda inlined into an AVX2 function that calls it.
#define SALIENT_INLINE_AVX2 __attribute__((always_inline, target("avx2,bmi,bmi2")))

// Folds per-lane bests (each lane saw rising positions, so holds its own first maximum) into
// `best`: the largest lane wins, the lowest position among equal lanes, and only when strictly
// farther than what came before the lanes.
[[SALIENT_TARGET_AVX2]] inline void foldLanes(const double* distance, const std::int64_t* position,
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

// foldLanes for the narrow search's eight 32-bit lanes, in the registers: the largest lane value
// (max is associative, so any order of halving gives it), then the lowest position among the
// lanes that hold it. A lane above 0 has been replaced at least once, so its position is real, and
// a largest value of 0 never replaces `best` (whose distance is at least 0): the same choice as
// foldLanes, without the trip through memory and doubles that costs the short searches of small
// contours more than their points do.
[[SALIENT_TARGET_AVX2]] inline void foldNarrowLanes(__m256i top, __m256i at, Farthest& best) {
    __m256i largest = _mm256_max_epi32(top, _mm256_permute2x128_si256(top, top, 1));
    largest = _mm256_max_epi32(largest, _mm256_shuffle_epi32(largest, _MM_SHUFFLE(1, 0, 3, 2)));
    largest = _mm256_max_epi32(largest, _mm256_shuffle_epi32(largest, _MM_SHUFFLE(2, 3, 0, 1)));
    // Both halvings run before the one comparison with `best`, whose outcome is hard to foresee.
    __m256i first =
        _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), at, _mm256_cmpeq_epi32(top, largest));
    first = _mm256_min_epi32(first, _mm256_permute2x128_si256(first, first, 1));
    first = _mm256_min_epi32(first, _mm256_shuffle_epi32(first, _MM_SHUFFLE(1, 0, 3, 2)));
    first = _mm256_min_epi32(first, _mm256_shuffle_epi32(first, _MM_SHUFFLE(2, 3, 0, 1)));
    const auto distance = static_cast<double>(_mm256_cvtsi256_si32(largest));
    if (distance > best.distance) best = {distance, _mm256_cvtsi256_si32(first)};
}

}  // namespace

// Four points per step: the 32-bit differences split into x and y lanes, widened to double, and
// the reference's multiply, subtract and absolute value, in its order (no fused multiply-add).
template <bool kLine>
[[SALIENT_TARGET_AVX2]] void farthestWideAvx2(const Point* points, std::int32_t first,
                                              std::int32_t last, Point from, const Line& line,
                                              Farthest& best) {
    if (last - first < 4) {
        if constexpr (kLine) {
            farthestFromLinePortable(points, first, last, line, best);
        } else {
            farthestFromPointPortable(points, first, last, from, best);
        }
        return;
    }
    {
        std::int32_t i = first;
        const __m256i origin =
            _mm256_setr_epi32(from.x, from.y, from.x, from.y, from.x, from.y, from.x, from.y);
        const __m256i splitXY = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        const __m256d dx = _mm256_set1_pd(static_cast<double>(line.dx));
        const __m256d dy = _mm256_set1_pd(static_cast<double>(line.dy));
        const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
        __m256d top = _mm256_setzero_pd();
        __m256d at = _mm256_set1_pd(-1.0);
        while (nextBlock(i, last, 4)) {
            const __m256d here = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i)),
                                               _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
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
            i += 4;
        }
        alignas(32) double topLanes[4];
        alignas(32) double atLanes[4];
        _mm256_store_pd(topLanes, top);
        _mm256_store_pd(atLanes, at);
        std::int64_t positions[4];
        for (int k = 0; k < 4; ++k) positions[k] = static_cast<std::int64_t>(atLanes[k]);
        foldLanes(topLanes, positions, 4, best);
    }
}

// Eight points per step, for searches whose points lie within kNarrowReach of `from` along each
// axis (and so does the line's direction, from one end to the other): the 32-bit differences
// packed to 16 bits and combined by one multiply-add into the exact 32-bit cross product (or
// squared distance), which the doubles of the reference equal, since every product and sum of
// those is below 2^53.
template <bool kLine>
[[SALIENT_TARGET_AVX2]] void farthestNarrowAvx2(const Point* points, std::int32_t first,
                                                std::int32_t last, Point from, const Line& line,
                                                Farthest& best) {
    if (last - first < 8) {
        // Too few for a block: the same exact integers one point at a time, which the many short
        // searches near the bottom of the recursion make worth having.
        std::int32_t top = 0;
        std::int32_t at = -1;
        for (std::int32_t i = first; i < last; ++i) {
            const std::int32_t px = points[i].x - from.x;
            const std::int32_t py = points[i].y - from.y;
            std::int32_t d;
            if constexpr (kLine) {
                d = std::abs(py * line.dx - px * line.dy);
            } else {
                d = px * px + py * py;
            }
            if (d > top) {
                top = d;
                at = i;
            }
        }
        if (at >= 0 && static_cast<double>(top) > best.distance) {
            best = {static_cast<double>(top), at};
        }
        return;
    }
    {
        std::int32_t i = first;
        const __m256i origin =
            _mm256_setr_epi32(from.x, from.y, from.x, from.y, from.x, from.y, from.x, from.y);
        // Each 16-bit pair (px, py) times (-dy, dx) gives py * dx - px * dy.
        const auto lo = static_cast<std::uint16_t>(static_cast<std::int16_t>(-line.dy));
        const auto hi = static_cast<std::uint16_t>(static_cast<std::int16_t>(line.dx));
        const __m256i weights =
            _mm256_set1_epi32(static_cast<std::int32_t>(std::uint32_t{hi} << 16 | lo));
        // packs_epi32 interleaves the 128-bit halves of its two sources: points 0, 1, 4, 5 in the
        // low half, 2, 3, 6, 7 in the high half.
        const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
        __m256i top = _mm256_setzero_si256();
        __m256i at = _mm256_set1_epi32(-1);
        const auto block = [&](std::int32_t from8) SALIENT_INLINE_AVX2 {
            const __m256i here = _mm256_add_epi32(_mm256_set1_epi32(from8), order);
            const __m256i a = _mm256_sub_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + from8)), origin);
            const __m256i b = _mm256_sub_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + from8 + 4)), origin);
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
        };
        // The blocks nextBlock gives, as a plain counted loop and the one moved-back block after
        // it: the loop's head then starts aligned, where the while (nextBlock) shape left a jump
        // back into the middle of the body that made long searches up to a sixth slower.
        for (; i + 8 <= last; i += 8) block(i);
        if (i < last) block(last - 8);
        foldNarrowLanes(top, at, best);
    }
}

template void farthestWideAvx2<true>(const Point*, std::int32_t, std::int32_t, Point, const Line&,
                                     Farthest&);
template void farthestWideAvx2<false>(const Point*, std::int32_t, std::int32_t, Point, const Line&,
                                      Farthest&);
template void farthestNarrowAvx2<true>(const Point*, std::int32_t, std::int32_t, Point, const Line&,
                                       Farthest&);
template void farthestNarrowAvx2<false>(const Point*, std::int32_t, std::int32_t, Point,
                                        const Line&, Farthest&);

// The same, four points a step. Steps are measured as unsigned |a - b| (the larger minus the
// smaller, with the sign bit flipped so unsigned order is signed order), exact over the whole
// 32-bit range.
[[SALIENT_TARGET_AVX2]] Bounds boundsAvx2(const Point* points, std::int64_t first,
                                          std::int64_t last, Bounds bounds) {
    if (last - first < 8) return boundsPortable(points, first, last, bounds);
    const __m256i flip = _mm256_set1_epi32(INT32_MIN);
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + first));
    __m256i high = low;
    __m256i step = _mm256_setzero_si256();
    std::int64_t i = first;
    for (; i + 4 <= last; i += 4) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + i));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + i - 1));
        low = _mm256_min_epi32(low, here);
        high = _mm256_max_epi32(high, here);
        const __m256i a = _mm256_xor_si256(here, flip);
        const __m256i b = _mm256_xor_si256(before, flip);
        step = _mm256_max_epu32(step,
                                _mm256_sub_epi32(_mm256_max_epu32(a, b), _mm256_min_epu32(a, b)));
    }
    // The lanes folded in the registers (minima and maxima are associative): x in lane 0 and y in
    // lane 1 of `low` and `high` (the even lanes hold x, the odd y), every step in lane 0 of
    // `step`.
    low = _mm256_min_epi32(low, _mm256_permute2x128_si256(low, low, 1));
    low = _mm256_min_epi32(low, _mm256_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2)));
    high = _mm256_max_epi32(high, _mm256_permute2x128_si256(high, high, 1));
    high = _mm256_max_epi32(high, _mm256_shuffle_epi32(high, _MM_SHUFFLE(1, 0, 3, 2)));
    step = _mm256_max_epu32(step, _mm256_permute2x128_si256(step, step, 1));
    step = _mm256_max_epu32(step, _mm256_shuffle_epi32(step, _MM_SHUFFLE(1, 0, 3, 2)));
    step = _mm256_max_epu32(step, _mm256_shuffle_epi32(step, _MM_SHUFFLE(2, 3, 0, 1)));
    bounds.minX = std::min<std::int64_t>(bounds.minX, _mm256_cvtsi256_si32(low));
    bounds.minY = std::min<std::int64_t>(bounds.minY, _mm256_extract_epi32(low, 1));
    bounds.maxX = std::max<std::int64_t>(bounds.maxX, _mm256_cvtsi256_si32(high));
    bounds.maxY = std::max<std::int64_t>(bounds.maxY, _mm256_extract_epi32(high, 1));
    bounds.largestStep = std::max<std::int64_t>(
        bounds.largestStep, static_cast<std::uint32_t>(_mm256_cvtsi256_si32(step)));
    return boundsPortable(points, i, last, bounds);
}

}  // namespace salient::approximation
#endif
