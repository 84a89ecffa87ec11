// The vector kernel of the contour text reader, in contour_text_avx2.cpp. Internal to the contour
// library.
#pragma once

#include <cstdint>

#include "contour/contour_types.hpp"
#include "contour/kernels.hpp"

namespace salient::text_kernels {

#if SALIENT_HAVE_AVX2
// Appends the pairs from index `k` on that the AVX2 bulk loop takes at `cursor` (the parser's
// position, moved past them; the bytes after the buffered ones hold the reader's '\0' sentinel and
// zeroed slack), up to `count`; without kStore only passes over them. Returns the index of the
// first pair left to the scalar and word kernels. The processor must have AVX2 and BMI2.
template <bool kStore>
[[SALIENT_TARGET_AVX2]] std::int32_t readPairsAvx2(const char*& cursor, Contour& contour,
                                                   std::int32_t k, std::int32_t count);
#endif

}  // namespace salient::text_kernels
