// The AVX-512 kernel of BeamDescriptorTables::describeRows: the AVX2 kernel's operations
// (beam_descriptor_avx2.cpp) on eight lanes, with masks for its vectors of comparisons. Its proof
// is beside describeRowsAvx512; the tests compare it with the literal loop on every input.
#include "beam_descriptor_kernels.hpp"

#if SALIENT_HAVE_AVX512
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "sector_arithmetic.hpp"

// GCC 12's AVX-512 intrinsics start their results from an undefined register (x = x), which its
// flow analysis reports once they are inlined here; nothing reads such a value.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace salient::beam_rows {
namespace {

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

}  // namespace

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

}  // namespace salient::beam_rows

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
