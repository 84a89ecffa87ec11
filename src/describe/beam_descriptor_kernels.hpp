// What the kernels of BeamDescriptorTables::describeRows share, and the vector kernels, each in a
// file of its own: beam_descriptor_avx2.cpp and beam_descriptor_avx512.cpp. The portable kernel
// stays in beam_descriptor.cpp. Internal to the describe library.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "contour/kernels.hpp"
#include "describe/beam_descriptor.hpp"
#include "sector_arithmetic.hpp"

namespace salient::beam_rows {

inline constexpr auto kRow = static_cast<std::size_t>(kNumBins);

// Lanes of points described together: their histograms are independent chains of additions,
// so the latency of one bin's sum is hidden behind the others.
inline constexpr std::int32_t kLanes = 4;

// The bins of `lanes` histograms divided by their common sum (every point of a contour has the
// same weights), as computeBeamDescriptor divides them, and copied to `rows`.
inline void finishRows(const double (*histograms)[kNumBins], std::int32_t lanes, double sum,
                       double* rows) {
    for (std::int32_t l = 0; l < lanes; ++l) {
        for (std::size_t b = 0; b < kRow; ++b) {
            double value = histograms[l][b];
            if (sum > 0) value /= sum;
            rows[static_cast<std::size_t>(l) * kRow + b] = value;
        }
    }
}

#if SALIENT_HAVE_AVX2
// The literal bins of the lanes set in `lanes` (bit l for the point j + l at offset i) into
// `bins`. Out of line: its indices would otherwise be kept up to date in the kernel's loop at every
// offset, for a call that hardly ever happens.
[[gnu::noinline]] inline void literalLaneBins(std::int64_t* bins, unsigned lanes, const double* xs,
                                              const double* ys, std::int64_t j, std::int32_t i) {
    for (unsigned rest = lanes; rest != 0; rest &= rest - 1) {
        const std::int64_t p = j + std::countr_zero(rest);
        bins[p - j] = sector::literal(xs[p + i] - xs[p], ys[p + i] - ys[p], xs[p - i] - xs[p],
                                      ys[p - i] - ys[p]);
    }
}

// The rows of `count` points from index `first` (each kernel's contract, as describeRowsPortable's
// in beam_descriptor.cpp): xs and ys are the wrapped coordinates with point index 0 at xs[0], the
// weights those of offsets 1 to `offsets`, `sum` their sum; kNumBins doubles a row into `rows`.
void describeRowsAvx2(const double* xs, const double* ys, const double* weights,
                      std::int32_t offsets, double sum, std::int32_t first, std::int32_t count,
                      double* rows);
#endif

#if SALIENT_HAVE_AVX512
void describeRowsAvx512(const double* xs, const double* ys, const double* weights,
                        std::int32_t offsets, double sum, std::int32_t first, std::int32_t count,
                        double* rows);
#endif

}  // namespace salient::beam_rows
