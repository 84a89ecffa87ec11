// Label images as segmentation gives them and as worst cases make them, the same for the tests,
// the benchmarks and the fuzz target: each a CV_32S image, 0 the background, labels from 1.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace salient::testing {

// Which way stripes run: down the columns, along the rows, or on the diagonals x + y.
enum class Stripes { kColumns, kRows, kDiagonals };

// Stripes `width` pixels wide, each its own label, across the whole image.
cv::Mat stripeLabels(int rows, int cols, int width, Stripes way = Stripes::kColumns);

// `count` compact discs, each its own label, on a grid with a pixel or more between them; the seed
// moves each a little and sets its radius.
cv::Mat discLabels(int rows, int cols, int count, std::uint32_t seed = 1);

// Concentric square rings `width` pixels wide about the centre, each its own label, with no
// background between them.
cv::Mat ringLabels(int rows, int cols, int width);

// A distinct label per pixel.
cv::Mat pixelLabels(int rows, int cols);

// Each label two pixels at opposite places: pixel k in row order and pixel rows x cols - 1 - k.
cv::Mat oppositeCornerLabels(int rows, int cols);

// A checkerboard of one-pixel squares: labels 1 and 2, each one 8-connected piece.
cv::Mat checkerboardLabels(int rows, int cols);

// A one-pixel square spiral of label 1 inwards from the border, its turns a pixel apart, and the
// gap between them label 2.
cv::Mat spiralLabels(int rows, int cols);

// Square rings one pixel wide a pixel apart, nested to the centre, all of label 1: each within
// the hole of the one outside it.
cv::Mat nestedRingLabels(int rows, int cols);

// The cells of `count` random seeds, each pixel within `radius` of its nearest seed labelled by
// it: touching discs and the background where none reaches.
cv::Mat discTilingLabels(int rows, int cols, int count, double radius, std::uint32_t seed);

// Random noise smoothed over `blur` pixels and split at its Otsu threshold: label 1 above it, 0
// below; pieces with holes and islands in them.
cv::Mat otsuLabels(int rows, int cols, double blur, std::uint32_t seed);

}  // namespace salient::testing
