// The AVX2 kernel of the contour text reader: runs of short pairs taken from the bit masks of
// 64-byte windows, handing whatever else it meets back to the word and scalar kernels of
// contour_text.cpp, which read the same points.
#include "contour_text_kernels.hpp"

#if SALIENT_HAVE_AVX2
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace salient::text_kernels {
namespace {

// Pairs are gathered on the stack and appended in batches, which keeps the loop's position and
// output in registers.
constexpr std::int32_t kPairBatch = 256;

// The stack room for a batch, left uninitialised: every slot is written before it is appended, and
// zeroing 2 KiB on each call cost more than the whole call where few pairs have a short layout
// (numbers of eight digits or more).
union PairBatch {
    PairBatch() {}
    Point points[kPairBatch];
};

// The classes of the 64 bytes at a position, bit i for byte i.
struct WindowClasses {
    std::uint64_t digit;
    std::uint64_t space;  // what isCSpace accepts
    std::uint64_t sign;   // '-' or '+'
    std::uint64_t minus;
};

[[SALIENT_TARGET_AVX2, gnu::always_inline]] inline std::uint64_t bitsOf(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// Bit i set where byte i is a decimal digit: below 10 after subtracting '0', as min(v, 9) == v.
[[SALIENT_TARGET_AVX2, gnu::always_inline]] inline __m256i digitBytes(__m256i bytes) {
    const __m256i value = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(value, _mm256_set1_epi8(9)), value);
}

// What isCSpace accepts: a blank, or \t to \r, which lie next to each other.
[[SALIENT_TARGET_AVX2, gnu::always_inline]] inline __m256i spaceBytes(__m256i bytes) {
    const __m256i control = _mm256_sub_epi8(bytes, _mm256_set1_epi8('\t'));
    return _mm256_or_si256(
        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')),
        _mm256_cmpeq_epi8(_mm256_min_epu8(control, _mm256_set1_epi8('\r' - '\t')), control));
}

[[SALIENT_TARGET_AVX2, gnu::always_inline]] inline __m256i bytesEqual(__m256i bytes, char c) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

[[SALIENT_TARGET_AVX2, gnu::always_inline]] inline WindowClasses classifyWindow(const char* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const std::uint64_t minus = bitsOf(bytesEqual(low, '-'), bytesEqual(high, '-'));
    return {bitsOf(digitBytes(low), digitBytes(high)), bitsOf(spaceBytes(low), spaceBytes(high)),
            minus | bitsOf(bytesEqual(low, '+'), bytesEqual(high, '+')), minus};
}

// The pair of the window at p whose x has its digits from `xStart` to `xEnd` and y from `yStart`
// to `yEnd` (1 to 7 digits each), stored at `out`; a number is negative where `negative` has the
// bit of its first digit. Both numbers are converted together: each 64-bit half of one register
// is shifted so that the number's digits end it behind zero bytes, and three multiply-adds sum
// them.
[[SALIENT_TARGET_AVX2, gnu::always_inline]] inline void storeWindowPair(
    const char* p, unsigned xStart, unsigned xEnd, unsigned yStart, unsigned yEnd,
    std::uint64_t negative, Point* out) {
    long long x;
    long long y;
    std::memcpy(&x, p + xStart, sizeof x);
    std::memcpy(&y, p + yStart, sizeof y);
    const __m128i digits = _mm_sub_epi8(_mm_set_epi64x(y, x), _mm_set1_epi8('0'));
    const __m128i values =
        _mm_sllv_epi64(digits, _mm_set_epi64x(8 * (8 - static_cast<long long>(yEnd - yStart)),
                                              8 * (8 - static_cast<long long>(xEnd - xStart))));
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi16(0x010a));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i numbers =
        _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(0x00012710));
    // All ones in the 32-bit lane of a negative number; negation is then (v ^ -1) + 1.
    const std::uint64_t signs = ((negative >> xStart) & 1) | ((negative >> yStart) & 1) << 32;
    const std::uint64_t negative32 = signs * std::uint64_t{0xffffffff};
    const __m128i negate = _mm_cvtsi64_si128(static_cast<long long>(negative32));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                     _mm_sub_epi32(_mm_xor_si128(numbers, negate), negate));
}

}  // namespace

// The bulk loop for processors with AVX2 and BMI2, on 64-byte windows. A window is classified
// into bit masks, and its longest prefix that readInt would read as nothing but numbers of one to
// seven digits is found from the masks alone: white space, digits, and signs that a digit follows.
// Inside it the k-th number starts at the k-th digit that follows no digit and ends at the k-th
// digit that no digit follows, so walking to the next number only clears the lowest bit of two
// masks, and no pair waits for the one before it. A number counts only when the byte after it
// also lies in the prefix: a run of digits that reaches the end of the prefix may go on beyond it.
// Without kStore the pairs are only counted: the loop moves on to the end of the window's last
// whole pair, the (2 * pairs)-th set bit of `ends`, which the pair loop would have reached by
// clearing the lower ones, and stores nothing.
template <bool kStore>
[[SALIENT_TARGET_AVX2]] std::int32_t readPairsAvx2(const char*& cursor, Contour& contour,
                                                   std::int32_t k, std::int32_t count) {
    PairBatch storage;
    Point* const batch = storage.points;
    const char* p = cursor;
    for (bool more = true; more && k < count;) {
        const std::int32_t wanted = std::min(kPairBatch, count - k);
        std::int32_t n = 0;
        while (n < wanted) {
            const WindowClasses bytes = classifyWindow(p);
            // Bit i set where bytes i to i + 7 are all digits: a number too long for the word
            // conversion, and perhaps out of range.
            std::uint64_t eightDigits = bytes.digit & (bytes.digit >> 1);
            eightDigits &= eightDigits >> 2;
            eightDigits &= eightDigits >> 4;
            // The sentinel and the zeroed slack are none of the classes, so the prefix never
            // reaches past the buffered bytes; a sign in the last byte counts as lacking a digit.
            const std::uint64_t stop = ~(bytes.digit | bytes.space | bytes.sign) |
                                       (bytes.sign & ~(bytes.digit >> 1)) | eightDigits;
            const auto prefix = static_cast<unsigned>(std::countr_zero(stop));
            std::uint64_t starts = bytes.digit & ~(bytes.digit << 1);
            // Bit i set where byte i is the first byte after a number and lies in the prefix.
            std::uint64_t ends = _bzhi_u64((bytes.digit & ~(bytes.digit >> 1)) << 1, prefix);
            const std::uint64_t negative = starts & (bytes.minus << 1);
            const std::int32_t pairs =
                std::min(static_cast<std::int32_t>(std::popcount(ends) / 2), wanted - n);
            // A window that holds no whole pair ends the bulk loop; readInt takes the next pair.
            if (pairs == 0) {
                more = false;
                break;
            }
            if constexpr (!kStore) {
                const std::uint64_t lastEnd =
                    _pdep_u64(std::uint64_t{1} << (2 * static_cast<unsigned>(pairs) - 1), ends);
                p += std::countr_zero(lastEnd);
                n += pairs;
                continue;
            }
            unsigned next = 0;
            for (std::int32_t j = 0; j < pairs; ++j, ++n) {
                const auto xStart = static_cast<unsigned>(std::countr_zero(starts));
                const auto xEnd = static_cast<unsigned>(std::countr_zero(ends));
                starts &= starts - 1;
                ends &= ends - 1;
                const auto yStart = static_cast<unsigned>(std::countr_zero(starts));
                const auto yEnd = static_cast<unsigned>(std::countr_zero(ends));
                starts &= starts - 1;
                ends &= ends - 1;
                storeWindowPair(p, xStart, xEnd, yStart, yEnd, negative, &batch[n]);
                next = yEnd;
            }
            p += next;
        }
        if constexpr (kStore) contour.insert(contour.end(), batch, batch + n);
        k += n;
    }
    cursor = p;
    return k;
}

template std::int32_t readPairsAvx2<true>(const char*& cursor, Contour& contour, std::int32_t k,
                                          std::int32_t count);
template std::int32_t readPairsAvx2<false>(const char*& cursor, Contour& contour, std::int32_t k,
                                           std::int32_t count);

}  // namespace salient::text_kernels
#endif
