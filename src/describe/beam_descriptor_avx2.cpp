// The AVX2 kernel of BeamDescriptorTables::describeRows: four points a register, two registers a
// group, each lane deciding its bin exactly as the portable kernel (beam_descriptor.cpp) does. Its
// proof is beside describeRowsAvx2; the tests compare it with the literal loop on every input.
#include "beam_descriptor_kernels.hpp"

#if SALIENT_HAVE_AVX2
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "sector_arithmetic.hpp"

namespace salient::beam_rows {
namespace {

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

}  // namespace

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

}  // namespace salient::beam_rows
#endif
