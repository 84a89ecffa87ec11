// The contours the tool's benchmarks run on, made from fixed seeds so every run sees the same
// bytes: blob boundaries traced pixel by pixel as a segmentation gives them, and a digital spiral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contour/contour_types.hpp"

namespace salient::bench {

// The boundary of a star-shaped blob (low harmonics of the radius plus a pixel-scale ragged edge),
// walked once round with 8-connected steps from a point part-way round; exactly `points` points,
// all coordinates non-negative, first and last point distinct (an open curve as traced).
[[nodiscard]] Contour tracedBlob(std::size_t points, std::uint32_t seed);

// An Archimedean spiral with turns 4 pixels apart, traced outwards with 8-connected steps; exactly
// `points` points, all coordinates non-negative.
[[nodiscard]] Contour digitalSpiral(std::size_t points);

struct BenchContour {
    std::string name;  // also the file name stem: "blob-1000", "spiral-1000000"
    Contour contour;
};

// The benchmark set: blobs of 1,000, 100,000, 1,000,000 and 5,000,000 points and a spiral of
// 1,000,000 points, in that order.
[[nodiscard]] std::vector<std::string> benchContourNames();
[[nodiscard]] Contour makeBenchContour(const std::string& name);

}  // namespace salient::bench
