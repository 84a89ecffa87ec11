// Turning angles and the per-point histograms. Every value is formed in double in a fixed order
// (the target is built without floating-point contraction), so a descriptor file is reproducible
// bit for bit with the same C library.
#include "describe/beam_descriptor.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "contour/kernels.hpp"
#include "sector_arithmetic.hpp"

namespace salient {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSigmoidSlope = 0.3;

// Direction from `from` to `to`, from differences formed exactly in 64 bits: two 32-bit
// coordinates far apart would overflow a 32-bit difference.
inline double directionAngle(const Point& from, const Point& to) {
    const auto dy = static_cast<double>(std::int64_t{to.y} - std::int64_t{from.y});
    const auto dx = static_cast<double>(std::int64_t{to.x} - std::int64_t{from.x});
    return std::atan2(dy, dx);
}

inline double turningAngleOf(const Point& point, const Point& forward, const Point& backward) {
    double d = directionAngle(point, backward) - directionAngle(point, forward);
    if (d < 0) d += kTwoPi;
    return d / kTwoPi;
}

// Squares of coordinate differences (below 2^32 in magnitude) and their sums are formed exactly:
// the sum can need 65 bits.
__extension__ typedef unsigned __int128 UInt128;

inline UInt128 square(std::int64_t difference) {
    const auto magnitude = static_cast<UInt128>(difference < 0 ? -difference : difference);
    return magnitude * magnitude;
}

inline double squaredDistance(const Point& from, const Point& to) {
    const std::int64_t dx = std::int64_t{to.x} - std::int64_t{from.x};
    const std::int64_t dy = std::int64_t{to.y} - std::int64_t{from.y};
    return static_cast<double>(square(dx) + square(dy));
}

void clear(std::span<double> histogram) {
    for (double& bin : histogram) bin = 0.0;
}

}  // namespace

std::int32_t descriptorWindowCount(std::int32_t pointCount) noexcept {
    const std::int32_t half = pointCount / 2;
    return half <= 2 ? 2 : half;
}

double turningAngle(std::span<const Point> contour, std::int32_t index, std::int32_t offset) {
    const auto n = static_cast<std::int64_t>(contour.size());
    assert(n > 0 && index >= 0 && index < n && offset >= 0 && offset <= n);
    const std::int64_t forward = (index + std::int64_t{offset}) % n;
    const std::int64_t backward = (index - std::int64_t{offset} + n) % n;
    return turningAngleOf(contour[static_cast<std::size_t>(index)],
                          contour[static_cast<std::size_t>(forward)],
                          contour[static_cast<std::size_t>(backward)]);
}

void computeBeamDescriptor(std::span<const Point> contour, std::int32_t index,
                           std::int32_t windowCount, std::span<double> histogram) {
    clear(histogram);
    if (windowCount <= 1) return;
    const auto n = static_cast<std::int64_t>(contour.size());
    assert(n > 0 && index >= 0 && index < n && windowCount - 1 <= n && !histogram.empty());
    const Point* points = contour.data();
    const Point point = points[index];
    const auto numBins = static_cast<std::int64_t>(histogram.size());
    const auto numBinsReal = static_cast<double>(numBins);
    const std::int32_t h = windowCount / 2;

    double sum = 0.0;
    // The neighbours step one place per offset, so they wrap by one comparison instead of a
    // remainder; for offsets up to n this gives (index + i) mod n and (index - i + n) mod n.
    std::int64_t forward = index;
    std::int64_t backward = index;
    for (std::int32_t i = 1; i < windowCount; ++i) {
        if (++forward == n) forward = 0;
        if (--backward < 0) backward = n - 1;
        const double t = turningAngleOf(point, points[forward], points[backward]);
        auto bin = static_cast<std::int64_t>(numBinsReal * t);
        // t = 1.0 is a full turn, the same direction as 0.
        if (bin >= numBins) bin = 0;
        const double w = 1.0 / (1.0 + std::exp(kSigmoidSlope * static_cast<double>(i - h)));
        histogram[static_cast<std::size_t>(bin)] += w;
        sum += w;
    }
    if (sum > 0) {
        for (double& bin : histogram) bin /= sum;
    }
}

std::vector<double> computeBeamDescriptor(std::span<const Point> contour, std::int32_t index,
                                          std::int32_t windowCount, std::int32_t numBins) {
    std::vector<double> histogram(static_cast<std::size_t>(numBins));
    computeBeamDescriptor(contour, index, windowCount, histogram);
    return histogram;
}

namespace {

constexpr auto kRow = static_cast<std::size_t>(kNumBins);

// Lanes of points described together: their histograms are independent chains of additions,
// so the latency of one bin's sum is hidden behind the others.
constexpr std::int32_t kLanes = 4;

// The bins of `lanes` histograms divided by their common sum (every point of a contour has the
// same weights), as computeBeamDescriptor divides them, and copied to `rows`.
void finishRows(const double (*histograms)[kNumBins], std::int32_t lanes, double sum,
                double* rows) {
    for (std::int32_t l = 0; l < lanes; ++l) {
        for (std::size_t b = 0; b < kRow; ++b) {
            double value = histograms[l][b];
            if (sum > 0) value /= sum;
            rows[static_cast<std::size_t>(l) * kRow + b] = value;
        }
    }
}

// Rows of `count` points from index `first`, in plain C++. xs and ys are the wrapped coordinates
// with point index 0 at xs[0] (the caller offsets them): every neighbour index stays inside.
void describeRowsPortable(const double* xs, const double* ys, const double* weights,
                          std::int32_t offsets, double sum, std::int32_t first, std::int32_t count,
                          double* rows) {
    const double* directions = turningDirectionTable();
    for (std::int32_t group = 0; group < count; group += kLanes) {
        const std::int32_t lanes = std::min(kLanes, count - group);
        double histograms[kLanes][kNumBins] = {};
        const std::int64_t start = std::int64_t{first} + group;
        for (std::int32_t i = 1; i <= offsets; ++i) {
            const double w = weights[i];
            for (std::int32_t l = 0; l < lanes; ++l) {
                const std::int64_t j = start + l;
                const double px = xs[j];
                const double py = ys[j];
                // Differences of int32 coordinates are exact in doubles.
                const double fx = xs[j + i] - px;
                const double fy = ys[j + i] - py;
                const double bx = xs[j - i] - px;
                const double by = ys[j - i] - py;
                std::int32_t bin = sector::classify(fx, fy, bx, by);
                if (bin == kDeferredSector) bin = sector::deferred(directions, fx, fy, bx, by);
                histograms[l][bin] += w;
            }
        }
        finishRows(histograms, lanes, sum, rows + static_cast<std::size_t>(group) * kRow);
    }
}

#if SALIENT_HAVE_AVX2
// The sector of each sign code (sector::kSectorOfSigns) as bytes, once in each 128-bit half, for
// a byte shuffle. A code that cannot pass the test never reaches the table.
alignas(32) constexpr std::array<std::uint8_t, 32> kSectorBytes = [] {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t code = 0; code < 16; ++code) {
        const std::int32_t sector = sector::kSectorOfSigns[code];
        bytes[code] = bytes[code + 16] = static_cast<std::uint8_t>(sector < 0 ? 0 : sector);
    }
    return bytes;
}();

// The literal bins of the lanes set in `lanes` (bit l for the point j + l at offset i) into
// `bins`. Out of line: its indices would otherwise be kept up to date in the kernel's loop at every
// offset, for a call that hardly ever happens.
[[gnu::noinline]] void literalLaneBins(std::int64_t* bins, unsigned lanes, const double* xs,
                                       const double* ys, std::int64_t j, std::int32_t i) {
    for (unsigned rest = lanes; rest != 0; rest &= rest - 1) {
        const std::int64_t p = j + std::countr_zero(rest);
        bins[p - j] = sector::literal(xs[p + i] - xs[p], ys[p + i] - ys[p], xs[p - i] - xs[p],
                                      ys[p - i] - ys[p]);
    }
}

// The bins of four lanes as 64-bit integers: the sector of each lane that passed the test
// (`passed`, all ones in a lane that did), the literal bin of every other one. c, d, a and q are
// the classifier's values; fx ... by the differences P - F and P - B, the negations of the
// literal arithmetic's (exact). Lanes whose components all lie within +-64 read their atan2
// values from `directions` (turning_sector.hpp shows why that is the literal bin, blend and all);
// the rest call the literal arithmetic itself.
[[SALIENT_TARGET_AVX2]] inline __m256i laneBins(__m256d c, __m256d d, __m256d a, __m256d q,
                                                __m256d passed, __m256d fx, __m256d fy, __m256d bx,
                                                __m256d by, const double* directions,
                                                const double* xs, const double* ys, std::int64_t j,
                                                std::int32_t i) {
    // The sign code of each lane in its low byte, (c < 0) | (d < 0) << 1 | (A < 0) << 2 |
    // (Q < 0) << 3, every other byte zero; the shuffle takes the low nibble of each byte as its
    // index, so the low byte becomes the sector and the others the sector of code 0, masked off.
    const __m256i two = _mm256_set1_epi64x(2);
    const __m256i code = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi64(_mm256_castpd_si256(c), 63),
                        _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(d), 62), two)),
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(a), 61),
                                         _mm256_slli_epi64(two, 1)),
                        _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(q), 60),
                                         _mm256_slli_epi64(two, 2))));
    __m256i bins = _mm256_and_si256(
        _mm256_shuffle_epi8(
            _mm256_load_si256(reinterpret_cast<const __m256i*>(kSectorBytes.data())), code),
        _mm256_set1_epi64x(0xFF));
    const auto deferredLanes = static_cast<unsigned>(_mm256_movemask_pd(passed)) ^ 0xFU;
    if (deferredLanes == 0) return bins;

    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d largest =
        _mm256_max_pd(_mm256_max_pd(_mm256_and_pd(fx, magnitude), _mm256_and_pd(fy, magnitude)),
                      _mm256_max_pd(_mm256_and_pd(bx, magnitude), _mm256_and_pd(by, magnitude)));
    const __m256d tabled = _mm256_andnot_pd(
        passed, _mm256_cmp_pd(largest, _mm256_set1_pd(kTabledDifference), _CMP_LE_OQ));
    const auto tabledLanes = static_cast<unsigned>(_mm256_movemask_pd(tabled));
    if (tabledLanes != 0) {
        // Table places from F - P = -(P - F): (64 - fy) * 129 + 64 - fx, exact in doubles.
        const __m256d edge = _mm256_set1_pd(kTabledDifference);
        const __m256d side = _mm256_set1_pd(kTableSide);
        const __m128i placeF = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(edge, fy), side), _mm256_sub_pd(edge, fx)));
        const __m128i placeB = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(edge, by), side), _mm256_sub_pd(edge, bx)));
        const __m256d zero = _mm256_setzero_pd();
        const __m256d thetaF = _mm256_mask_i32gather_pd(zero, directions, placeF, tabled, 8);
        const __m256d thetaB = _mm256_mask_i32gather_pd(zero, directions, placeB, tabled, 8);
        // sector::literalOfDirections, lane by lane.
        const __m256d twoPi = _mm256_set1_pd(sector::kTwoPi);
        __m256d turn = _mm256_sub_pd(thetaB, thetaF);
        turn = _mm256_blendv_pd(turn, _mm256_add_pd(turn, twoPi),
                                _mm256_cmp_pd(turn, zero, _CMP_LT_OQ));
        const __m256d t = _mm256_div_pd(turn, twoPi);
        const __m128i bin = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_set1_pd(12.0), t));
        const __m128i folded =
            _mm_andnot_si128(_mm_cmpgt_epi32(bin, _mm_set1_epi32(kNumBins - 1)), bin);
        bins = _mm256_castpd_si256(_mm256_blendv_pd(
            _mm256_castsi256_pd(bins), _mm256_castsi256_pd(_mm256_cvtepi32_epi64(folded)), tabled));
    }
    const unsigned wideLanes = deferredLanes & ~tabledLanes;
    if (wideLanes == 0) [[likely]] {
        return bins;
    }
    alignas(32) std::int64_t values[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(values), bins);
    literalLaneBins(values, wideLanes, xs, ys, j, i);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(values));
}

// Every lane of a quad writes its running value back to the bin at `places` and reads the value of
// its bin `next`: the one just written where the bin stays, else the one in memory, written when
// the lane last left that bin (or still +0.0). Each lane has a histogram of its own, so no lane
// reads what another wrote; and no branch depends on how many lanes changed. Out of line, for the
// same reason as literalLaneBins. Returns the running values, and leaves `next` in `places`.
[[SALIENT_TARGET_AVX2, gnu::noinline]] __m256d takeUpBins(__m256d running, __m256i next,
                                                          std::int64_t* places, double* bins) {
    alignas(32) double values[kLanes];
    _mm256_store_pd(values, running);
    for (std::int32_t l = 0; l < kLanes; ++l) bins[places[l]] = values[l];
    _mm256_store_si256(reinterpret_cast<__m256i*>(places), next);
    return _mm256_set_pd(bins[places[3]], bins[places[2]], bins[places[1]], bins[places[0]]);
}

// Four lanes of the AVX2 kernel: their points, the running value of each lane's current bin and
// where the places of those bins in the group's histograms are kept (in memory, since only a
// change reads them; held in registers, the compiler works out their addresses at every offset);
// and what the last offset at which every lane passed the test decided: the sign bits of c and d
// and 0xF << 8 in `previous` (kNoSigns after an offset at which a lane deferred, and before the
// first), the sign bits of A and Q in `signA` and `signQ`.
struct LaneQuad {
    __m256d px;
    __m256d py;
    __m256d running;
    std::int64_t* places;
    __m256d signA;
    __m256d signQ;
    unsigned previous;
};

constexpr unsigned kNoSigns = ~0U;

// One offset `i` of the four points from index `j` (the classifier's operations one for one, see
// describeRowsAvx2), its weight `w` added to each lane's bin; `rowStart` is where each lane's
// histogram starts in `bins`.
//
// The test of the offset before, folded into one: x xor s, with s the sign bit x had then, exceeds
// m >= 0 exactly when x has that sign and |x| > m. So min(C, D, A' xor signA, Q' xor signQ) > m
// in every lane, with the sign bits of c and d as they were, says that every lane passes the
// classifier's test with the sign code, and so the sector, it had: the bins stay.
[[SALIENT_TARGET_AVX2, gnu::always_inline]] inline void stepLanes(LaneQuad& lanes, const double* xs,
                                                                  const double* ys, std::int64_t j,
                                                                  std::int32_t i, __m256d w,
                                                                  __m256i rowStart, double* bins,
                                                                  const double* directions) {
    const __m256d three = _mm256_set1_pd(3.0);
    const __m256d fx = _mm256_sub_pd(lanes.px, _mm256_loadu_pd(xs + j + i));
    const __m256d fy = _mm256_sub_pd(lanes.py, _mm256_loadu_pd(ys + j + i));
    const __m256d bx = _mm256_sub_pd(lanes.px, _mm256_loadu_pd(xs + j - i));
    const __m256d by = _mm256_sub_pd(lanes.py, _mm256_loadu_pd(ys + j - i));
    const __m256d c = _mm256_sub_pd(_mm256_mul_pd(fx, by), _mm256_mul_pd(fy, bx));
    const __m256d d = _mm256_add_pd(_mm256_mul_pd(fx, bx), _mm256_mul_pd(fy, by));
    const __m256d cc = _mm256_mul_pd(c, c);
    const __m256d dd = _mm256_mul_pd(d, d);
    const __m256d a = _mm256_sub_pd(_mm256_mul_pd(three, cc), dd);
    const __m256d q = _mm256_sub_pd(cc, _mm256_mul_pd(three, dd));
    const __m256d m = _mm256_mul_pd(_mm256_set1_pd(sector::kMargin), _mm256_add_pd(cc, dd));
    const __m256d ccdd = _mm256_min_pd(cc, dd);
    // The sign bit of a double is that of its upper half: pick the upper halves of c and d, lane
    // pairs interleaved, and take their sign bits.
    const auto signsCd = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_shuffle_ps(_mm256_castpd_ps(c), _mm256_castpd_ps(d), 0xDD)));
    // min returns one of its operands unchanged: the least exceeds m exactly when each does.
    const __m256d stays = _mm256_cmp_pd(
        _mm256_min_pd(ccdd,
                      _mm256_min_pd(_mm256_xor_pd(a, lanes.signA), _mm256_xor_pd(q, lanes.signQ))),
        m, _CMP_GT_OQ);
    if ((signsCd | static_cast<unsigned>(_mm256_movemask_pd(stays)) << 8U) == lanes.previous)
        [[likely]] {
        lanes.running = _mm256_add_pd(lanes.running, w);
        return;
    }
    // The classifier's own test.
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d passed = _mm256_cmp_pd(
        _mm256_min_pd(ccdd,
                      _mm256_min_pd(_mm256_and_pd(a, magnitude), _mm256_and_pd(q, magnitude))),
        m, _CMP_GT_OQ);
    if (_mm256_movemask_pd(passed) == 0xF) {
        const __m256d sign = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MIN));
        lanes.previous = signsCd | 0xFU << 8U;
        lanes.signA = _mm256_and_pd(a, sign);
        lanes.signQ = _mm256_and_pd(q, sign);
    } else {
        // A deferred lane's bin says nothing of the next offset's.
        lanes.previous = kNoSigns;
    }
    const __m256i next = _mm256_add_epi64(
        rowStart, laneBins(c, d, a, q, passed, fx, fy, bx, by, directions, xs, ys, j, i));
    lanes.running = takeUpBins(lanes.running, next, lanes.places, bins);
    lanes.running = _mm256_add_pd(lanes.running, w);
}

// The running values of `lanes` back to their bins.
[[SALIENT_TARGET_AVX2]] inline void settleLanes(const LaneQuad& lanes, double* bins) {
    alignas(32) double values[kLanes];
    _mm256_store_pd(values, lanes.running);
    for (std::int32_t l = 0; l < kLanes; ++l) bins[lanes.places[l]] = values[l];
}

// The same with AVX2: four points in the lanes of each register, two registers in flight. The
// classifier's operations one for one (multiplications, additions and subtractions, no fused
// multiply-add), so each lane decides exactly as the portable kernel does; the differences are
// taken as P - F and P - B, which leaves c, d and every product after them unchanged (a negation
// is exact) and lets each subtraction read its operand from memory.
//
// Each lane keeps the running value of its current bin in a register, and the place of that bin
// in the group's histograms beside them: while no lane's signs change from one offset to the next
// (nearly always, since a neighbour moves little between offsets), the four weights are added in
// one vector addition, each lane's addition the very one the literal loop makes to that bin. When
// the signs change or a lane defers, the four bins are formed in vector registers (laneBins); each
// lane writes its running value back to its histogram and takes up that of its bin at this offset,
// so every bin still adds its weights one after another in the order of the offsets, and the bins
// held in memory are exactly those no register holds.
[[SALIENT_TARGET_AVX2]] void describeRowsAvx2(const double* xs, const double* ys,
                                              const double* weights, std::int32_t offsets,
                                              double sum, std::int32_t first, std::int32_t count,
                                              double* rows) {
    constexpr std::int32_t kGroup = 2 * kLanes;
    const double* directions = turningDirectionTable();
    // Where bin 0 of each lane's histogram lies in the group's histograms.
    constexpr std::int64_t kBins = kNumBins;
    const __m256i lowStart = _mm256_set_epi64x(3 * kBins, 2 * kBins, kBins, 0);
    const __m256i highStart = _mm256_add_epi64(lowStart, _mm256_set1_epi64x(4 * kBins));
    for (std::int32_t group = 0; group < count; group += kGroup) {
        double histograms[kGroup][kNumBins] = {};
        double* bins = &histograms[0][0];
        // Where each lane's current bin lies in the group's histograms: bin 0 to begin with.
        alignas(32) std::int64_t places[kGroup];
        _mm256_store_si256(reinterpret_cast<__m256i*>(places), lowStart);
        _mm256_store_si256(reinterpret_cast<__m256i*>(places + kLanes), highStart);
        const std::int64_t low = std::int64_t{first} + group;
        const std::int64_t high = low + kLanes;
        const __m256d zero = _mm256_setzero_pd();
        LaneQuad lower{.px = _mm256_loadu_pd(xs + low),
                       .py = _mm256_loadu_pd(ys + low),
                       .running = zero,
                       .places = places,
                       .signA = zero,
                       .signQ = zero,
                       .previous = kNoSigns};
        LaneQuad upper{.px = _mm256_loadu_pd(xs + high),
                       .py = _mm256_loadu_pd(ys + high),
                       .running = zero,
                       .places = places + kLanes,
                       .signA = zero,
                       .signQ = zero,
                       .previous = kNoSigns};
        for (std::int32_t i = 1; i <= offsets; ++i) {
            const __m256d w = _mm256_broadcast_sd(weights + i);
            stepLanes(lower, xs, ys, low, i, w, lowStart, bins, directions);
            stepLanes(upper, xs, ys, high, i, w, highStart, bins, directions);
        }
        settleLanes(lower, bins);
        settleLanes(upper, bins);
        finishRows(histograms, std::min(kGroup, count - group), sum,
                   rows + static_cast<std::size_t>(group) * kRow);
    }
}

#if SALIENT_HAVE_AVX512
// GCC 12's AVX-512 intrinsics start their results from an undefined register (x = x), which its
// flow analysis reports once they are inlined here; nothing reads such a value.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The sector of each sign code (sector::kSectorOfSigns) as 64-bit integers, codes 0 to 7 and 8 to
// 15, for a two-register permutation; a code that cannot pass the test never reaches the table.
alignas(64) constexpr std::array<std::int64_t, 16> kSectorQwords = [] {
    std::array<std::int64_t, 16> words{};
    for (std::size_t code = 0; code < 16; ++code) {
        const std::int32_t sector = sector::kSectorOfSigns[code];
        words[code] = sector < 0 ? 0 : sector;
    }
    return words;
}();

constexpr std::int32_t kOctLanes = 8;

// laneBins for eight lanes, with the test's outcome as the mask `passed`: the same operations
// lane for lane (the sign code, the table of directions within +-64, the literal arithmetic
// beyond), so the same bins.
[[SALIENT_TARGET_AVX512]] inline __m512i octBins(__m512d c, __m512d d, __m512d a, __m512d q,
                                                 __mmask8 passed, __m512d fx, __m512d fy,
                                                 __m512d bx, __m512d by, const double* directions,
                                                 const double* xs, const double* ys, std::int64_t j,
                                                 std::int32_t i) {
    const __m512i two = _mm512_set1_epi64(2);
    const __m512i code = _mm512_or_si512(
        _mm512_or_si512(_mm512_srli_epi64(_mm512_castpd_si512(c), 63),
                        _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(d), 62), two)),
        _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(a), 61),
                                         _mm512_slli_epi64(two, 1)),
                        _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(q), 60),
                                         _mm512_slli_epi64(two, 2))));
    // Bit 3 of the code picks the second register, bits 0 to 2 the lane within it.
    __m512i bins = _mm512_permutex2var_epi64(_mm512_load_si512(kSectorQwords.data()), code,
                                             _mm512_load_si512(kSectorQwords.data() + 8));
    const auto deferredLanes = static_cast<__mmask8>(~passed);
    if (deferredLanes == 0) return bins;

    const __m512d largest = _mm512_max_pd(_mm512_max_pd(_mm512_abs_pd(fx), _mm512_abs_pd(fy)),
                                          _mm512_max_pd(_mm512_abs_pd(bx), _mm512_abs_pd(by)));
    const __mmask8 tabled = _mm512_mask_cmp_pd_mask(deferredLanes, largest,
                                                    _mm512_set1_pd(kTabledDifference), _CMP_LE_OQ);
    if (tabled != 0) {
        // Table places from F - P = -(P - F): (64 - fy) * 129 + 64 - fx, exact in doubles.
        const __m512d edge = _mm512_set1_pd(kTabledDifference);
        const __m512d side = _mm512_set1_pd(kTableSide);
        const __m256i placeF = _mm512_cvttpd_epi32(
            _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(edge, fy), side), _mm512_sub_pd(edge, fx)));
        const __m256i placeB = _mm512_cvttpd_epi32(
            _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(edge, by), side), _mm512_sub_pd(edge, bx)));
        const __m512d zero = _mm512_setzero_pd();
        const __m512d thetaF = _mm512_mask_i32gather_pd(zero, tabled, placeF, directions, 8);
        const __m512d thetaB = _mm512_mask_i32gather_pd(zero, tabled, placeB, directions, 8);
        // sector::literalOfDirections, lane by lane; the masked addition is its branch.
        const __m512d twoPi = _mm512_set1_pd(sector::kTwoPi);
        __m512d turn = _mm512_sub_pd(thetaB, thetaF);
        turn = _mm512_mask_add_pd(turn, _mm512_cmp_pd_mask(turn, zero, _CMP_LT_OQ), turn, twoPi);
        const __m512d t = _mm512_div_pd(turn, twoPi);
        const __m512i bin =
            _mm512_cvtepi32_epi64(_mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_set1_pd(12.0), t)));
        const __mmask8 full = _mm512_cmpgt_epi64_mask(bin, _mm512_set1_epi64(kNumBins - 1));
        bins = _mm512_mask_mov_epi64(bins, tabled, _mm512_maskz_mov_epi64(~full, bin));
    }
    const unsigned wideLanes =
        static_cast<unsigned>(deferredLanes) & ~static_cast<unsigned>(tabled);
    if (wideLanes == 0) [[likely]] {
        return bins;
    }
    alignas(64) std::int64_t values[kOctLanes];
    _mm512_store_si512(values, bins);
    literalLaneBins(values, wideLanes, xs, ys, j, i);
    return _mm512_load_si512(values);
}

// Eight lanes of the AVX-512 kernel, as LaneQuad holds four; the places of the lanes' bins stay in
// a register here, since a scatter and a gather take them as they are. `previous` holds the sign
// bits of c in bits 0 to 7, those of d in bits 8 to 15 and 0xFF << 16 after an offset at which
// every lane passed, kNoOctSigns otherwise.
struct LaneOct {
    __m512d px;
    __m512d py;
    __m512d running;
    __m512i places;
    __m512d signA;
    __m512d signQ;
    unsigned previous;
};

constexpr unsigned kNoOctSigns = ~0U;

// stepLanes for eight lanes: the same operations in the same order, the same folded test (see
// stepLanes), the comparisons into masks instead of vectors.
[[SALIENT_TARGET_AVX512, gnu::always_inline]] inline void stepOct(LaneOct& lanes, const double* xs,
                                                                  const double* ys, std::int64_t j,
                                                                  std::int32_t i, __m512d w,
                                                                  __m512i rowStart, double* bins,
                                                                  const double* directions) {
    const __m512d three = _mm512_set1_pd(3.0);
    const __m512d fx = _mm512_sub_pd(lanes.px, _mm512_loadu_pd(xs + j + i));
    const __m512d fy = _mm512_sub_pd(lanes.py, _mm512_loadu_pd(ys + j + i));
    const __m512d bx = _mm512_sub_pd(lanes.px, _mm512_loadu_pd(xs + j - i));
    const __m512d by = _mm512_sub_pd(lanes.py, _mm512_loadu_pd(ys + j - i));
    const __m512d c = _mm512_sub_pd(_mm512_mul_pd(fx, by), _mm512_mul_pd(fy, bx));
    const __m512d d = _mm512_add_pd(_mm512_mul_pd(fx, bx), _mm512_mul_pd(fy, by));
    const __m512d cc = _mm512_mul_pd(c, c);
    const __m512d dd = _mm512_mul_pd(d, d);
    const __m512d a = _mm512_sub_pd(_mm512_mul_pd(three, cc), dd);
    const __m512d q = _mm512_sub_pd(cc, _mm512_mul_pd(three, dd));
    const __m512d m = _mm512_mul_pd(_mm512_set1_pd(sector::kMargin), _mm512_add_pd(cc, dd));
    const __m512d ccdd = _mm512_min_pd(cc, dd);
    const unsigned signsCd = static_cast<unsigned>(_mm512_movepi64_mask(_mm512_castpd_si512(c))) |
                             static_cast<unsigned>(_mm512_movepi64_mask(_mm512_castpd_si512(d)))
                                 << 8U;
    const __mmask8 stays = _mm512_cmp_pd_mask(
        _mm512_min_pd(ccdd,
                      _mm512_min_pd(_mm512_xor_pd(a, lanes.signA), _mm512_xor_pd(q, lanes.signQ))),
        m, _CMP_GT_OQ);
    if ((signsCd | static_cast<unsigned>(stays) << 16U) == lanes.previous) [[likely]] {
        lanes.running = _mm512_add_pd(lanes.running, w);
        return;
    }
    // The classifier's own test.
    const __mmask8 passed = _mm512_cmp_pd_mask(
        _mm512_min_pd(ccdd, _mm512_min_pd(_mm512_abs_pd(a), _mm512_abs_pd(q))), m, _CMP_GT_OQ);
    if (passed == 0xFF) {
        const __m512d sign = _mm512_castsi512_pd(_mm512_set1_epi64(INT64_MIN));
        lanes.previous = signsCd | 0xFFU << 16U;
        lanes.signA = _mm512_and_pd(a, sign);
        lanes.signQ = _mm512_and_pd(q, sign);
    } else {
        lanes.previous = kNoOctSigns;
    }
    const __m512i next = _mm512_add_epi64(
        rowStart, octBins(c, d, a, q, passed, fx, fy, bx, by, directions, xs, ys, j, i));
    // Each lane writes to and reads from its own histogram, so the eight places of a scatter or a
    // gather are distinct, and the gather, after the scatter in program order, sees what it wrote.
    _mm512_i64scatter_pd(bins, lanes.places, lanes.running, 8);
    lanes.places = next;
    lanes.running = _mm512_add_pd(_mm512_i64gather_pd(next, bins, 8), w);
}

// The kernel of describeRowsAvx2 with eight points in the lanes of each register and, where at
// least nine points remain, two registers in flight. Why its rows are the literal loop's bytes, as
// describeRowsAvx2's are, lane by lane:
//  - The differences, c, d, their squares, A', Q' and m are the classifier's operations one for
//    one, each a 512-bit instruction that rounds each lane once as the scalar one does (no fused
//    multiply-add: none is called, and the target is built with -ffp-contract=off although
//    AVX-512F would allow one). P - F and P - B negate F - P and B - P exactly, which leaves c, d
//    and every value after them unchanged. abs, min and max return one of their operands (abs with
//    the sign cleared); no NaN arises from integers below 2^32, so a comparison into a mask is the
//    scalar comparison, and the test passes in exactly the lanes where classify takes a sector.
//  - The folded test (stepLanes) is the same argument on masks: bits 0 to 15 hold the sign bits of
//    c and d, bits 16 to 23 whether x xor s > m for A' and Q' with the sign bits of the last
//    offset at which every lane passed; equality with `previous` says every lane passes with its
//    sign code and so its sector unchanged. Any other outcome takes the full test.
//  - A passed lane's sector is kSectorOfSigns of its sign code (the permutation reads entry code,
//    0 to 15). A deferred lane within +-64 reads the very table entries sector::literalFromTable
//    reads (places formed exactly in doubles) and runs literalOfDirections's operations in order,
//    the masked addition of 2 pi being its branch and the conversion truncating toward zero; any
//    other deferred lane calls sector::literal itself. So every bin is the literal bin
//    (turning_sector.hpp), lanes beyond +-64 and every lane that does not pass included.
//  - Each lane adds the weights of the offsets 1, 2, ... in order to its current bin's running
//    value; a change stores that value into the lane's own histogram (a scatter to eight distinct
//    places, since each lane has its own row) and loads the new bin's (a gather after the scatter,
//    which x86 orders), exact copies of doubles. So each bin is the literal loop's sum, in its
//    order, and the bins in memory are those no register holds.
//  - Lanes past `count` describe points whose neighbours still lie inside the wrapped tables (a
//    second register runs only where more than eight points remain, so no load reaches past the
//    neighbours of a last group of eight) and are dropped by finishRows.
[[SALIENT_TARGET_AVX512]] void describeRowsAvx512(const double* xs, const double* ys,
                                                  const double* weights, std::int32_t offsets,
                                                  double sum, std::int32_t first,
                                                  std::int32_t count, double* rows) {
    constexpr std::int32_t kGroup = 2 * kOctLanes;
    const double* directions = turningDirectionTable();
    constexpr std::int64_t kBins = kNumBins;
    const __m512i lowStart =
        _mm512_mullo_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi64(kBins));
    const __m512i highStart = _mm512_add_epi64(lowStart, _mm512_set1_epi64(kOctLanes * kBins));
    for (std::int32_t group = 0; group < count; group += kGroup) {
        double histograms[kGroup][kNumBins] = {};
        double* bins = &histograms[0][0];
        const std::int64_t low = std::int64_t{first} + group;
        const std::int64_t high = low + kOctLanes;
        const __m512d zero = _mm512_setzero_pd();
        LaneOct lower{.px = _mm512_loadu_pd(xs + low),
                      .py = _mm512_loadu_pd(ys + low),
                      .running = zero,
                      .places = lowStart,
                      .signA = zero,
                      .signQ = zero,
                      .previous = kNoOctSigns};
        const std::int32_t lanes = std::min(kGroup, count - group);
        if (lanes > kOctLanes) {
            LaneOct upper{.px = _mm512_loadu_pd(xs + high),
                          .py = _mm512_loadu_pd(ys + high),
                          .running = zero,
                          .places = highStart,
                          .signA = zero,
                          .signQ = zero,
                          .previous = kNoOctSigns};
            for (std::int32_t i = 1; i <= offsets; ++i) {
                const __m512d w = _mm512_set1_pd(weights[i]);
                stepOct(lower, xs, ys, low, i, w, lowStart, bins, directions);
                stepOct(upper, xs, ys, high, i, w, highStart, bins, directions);
            }
            _mm512_i64scatter_pd(bins, upper.places, upper.running, 8);
        } else {
            for (std::int32_t i = 1; i <= offsets; ++i) {
                const __m512d w = _mm512_set1_pd(weights[i]);
                stepOct(lower, xs, ys, low, i, w, lowStart, bins, directions);
            }
        }
        _mm512_i64scatter_pd(bins, lower.places, lower.running, 8);
        finishRows(histograms, lanes, sum, rows + static_cast<std::size_t>(group) * kRow);
    }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
#endif

}  // namespace

BeamDescriptorTables::BeamDescriptorTables(std::span<const Point> contour, DescriptorKernel kernel)
    : contour_(contour), kernel_(resolveKernel(kernel)) {
    assert(contour.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    pointCount_ = static_cast<std::int32_t>(contour.size());
    windowCount_ = descriptorWindowCount(pointCount_);
    offsets_ = windowCount_ - 1;
    if (pointCount_ == 0 || kernel_ == DescriptorKernel::kLiteral) return;

    // The weights in computeBeamDescriptor's own expression, and their sum in the order of the
    // offsets: the same for every point, so every bin and sum is the literal loop's bit for bit.
    const std::int32_t h = windowCount_ / 2;
    weights_.resize(static_cast<std::size_t>(windowCount_));
    for (std::int32_t i = 1; i < windowCount_; ++i) {
        const double w = 1.0 / (1.0 + std::exp(kSigmoidSlope * static_cast<double>(i - h)));
        weights_[static_cast<std::size_t>(i)] = w;
        sum_ += w;
    }
    // From i - h = 2366 on, exp overflows and the weight is exactly +0.0: adding it changes no bin
    // (every bin is at least +0.0) and no sum, so those offsets are not visited. The weights just
    // before are subnormal, not zero, and stay: an empty bin does not absorb them.
    while (offsets_ > 0 && weights_[static_cast<std::size_t>(offsets_)] == 0.0) --offsets_;

    // Indices -(windowCount - 1) to n + windowCount + 6: the neighbours of every point of a last,
    // partly filled group of eight (the AVX-512 kernel's second register of a group of sixteen
    // runs only where more than eight points remain, so it reads no further).
    const std::int64_t n = pointCount_;
    base_ = windowCount_ - 1;
    const std::int64_t length = n + 2 * std::int64_t{windowCount_} + 8;
    xs_.resize(static_cast<std::size_t>(length));
    ys_.resize(static_cast<std::size_t>(length));
    std::int64_t source = ((-base_) % n + n) % n;
    for (std::int64_t k = 0; k < length; ++k) {
        xs_[static_cast<std::size_t>(k)] =
            static_cast<double>(contour[static_cast<std::size_t>(source)].x);
        ys_[static_cast<std::size_t>(k)] =
            static_cast<double>(contour[static_cast<std::size_t>(source)].y);
        if (++source == n) source = 0;
    }
}

void BeamDescriptorTables::describeRows(std::int32_t first, std::int32_t count,
                                        std::span<double> rows) const {
    assert(first >= 0 && count >= 0 && std::int64_t{first} + count <= pointCount_);
    assert(rows.size() == static_cast<std::size_t>(count) * kRow);
    if (count == 0) return;
    switch (kernel_) {
        case DescriptorKernel::kLiteral:
            for (std::int32_t k = 0; k < count; ++k) {
                computeBeamDescriptor(contour_, first + k, windowCount_,
                                      rows.subspan(static_cast<std::size_t>(k) * kRow, kRow));
            }
            return;
#if SALIENT_HAVE_AVX2
        case DescriptorKernel::kAvx2:
            describeRowsAvx2(xs_.data() + base_, ys_.data() + base_, weights_.data(), offsets_,
                             sum_, first, count, rows.data());
            return;
#endif
#if SALIENT_HAVE_AVX512
        case DescriptorKernel::kAvx512:
            describeRowsAvx512(xs_.data() + base_, ys_.data() + base_, weights_.data(), offsets_,
                               sum_, first, count, rows.data());
            return;
#endif
        default:
            describeRowsPortable(xs_.data() + base_, ys_.data() + base_, weights_.data(), offsets_,
                                 sum_, first, count, rows.data());
            return;
    }
}

void computeBeamDescriptors(std::span<const Point> contour, std::span<double> values,
                            DescriptorKernel kernel) {
    assert(values.size() == contour.size() * kRow);
    const BeamDescriptorTables tables(contour, kernel);
    tables.describeRows(0, tables.pointCount(), values);
}

void computeDistanceHistogram(std::span<const Point> contour, std::int32_t index,
                              std::int32_t windowCount, std::span<double> histogram) {
    clear(histogram);
    if (windowCount <= 1) return;
    const auto n = static_cast<std::int64_t>(contour.size());
    assert(n > 0 && index >= 0 && index < n && windowCount - 1 <= n && !histogram.empty());
    const Point point = contour[static_cast<std::size_t>(index)];

    // Forward and backward distances alternate by offset.
    std::vector<double> distances;
    distances.reserve(2 * static_cast<std::size_t>(windowCount - 1));
    for (std::int32_t i = 1; i < windowCount; ++i) {
        const std::int64_t forward = (index + std::int64_t{i}) % n;
        const std::int64_t backward = (index - std::int64_t{i} + n) % n;
        distances.push_back(squaredDistance(point, contour[static_cast<std::size_t>(forward)]));
        distances.push_back(squaredDistance(point, contour[static_cast<std::size_t>(backward)]));
    }
    double min = distances[0];
    double max = distances[0];
    for (std::size_t k = 1; k < distances.size(); ++k) {
        if (distances[k] < min) {
            min = distances[k];
        } else if (distances[k] > max) {
            max = distances[k];
        }
    }
    const auto numBins = static_cast<std::int64_t>(histogram.size());
    const auto numBinsReal = static_cast<double>(numBins);
    for (const double distance : distances) {
        const double value = max == min ? 1.0 : (distance - min) / (max - min);
        auto bin = static_cast<std::int64_t>(numBinsReal * value);
        // The largest distance normalises to exactly 1.0: it belongs to the last bin.
        if (bin >= numBins) bin = numBins - 1;
        histogram[static_cast<std::size_t>(bin)] += 1.0;
    }
    const auto divisor = static_cast<double>(2 * std::int64_t{windowCount} - 1);
    for (double& bin : histogram) bin /= divisor;
}

std::vector<double> computeDistanceHistogram(std::span<const Point> contour, std::int32_t index,
                                             std::int32_t windowCount, std::int32_t numBins) {
    std::vector<double> histogram(static_cast<std::size_t>(numBins));
    computeDistanceHistogram(contour, index, windowCount, histogram);
    return histogram;
}

}  // namespace salient
