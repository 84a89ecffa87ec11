// The regions of a label image: one integer a pixel, 0 the background, each other value a label.
// Each piece of a label becomes one region whose contour is the piece's outer border.
#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "contour/contour_types.hpp"
#include "io/status.hpp"

namespace salient {

// One piece of one label: the label (the pixel value) and the outer border of its pixels.
struct LabelRegion {
    std::int32_t label = 0;
    Contour contour;
};

// How the pixels of a CV_32S image are meant: as signed 32-bit integers, or as the unsigned ones
// whose bits they hold (a uint32 array, an unsigned TIFF read as signed).
enum class Int32Labels { kSigned, kUnsigned };

// The regions of `labels`, a single-channel image of integer pixels (CV_8U, CV_8S, CV_16U, CV_16S
// or CV_32S), in ascending label order. Each label's pieces are its 8-connected components (pixels
// that touch at a side or a corner), in the order of their first pixel, row by row from the top,
// left to right within a row. Each contour is what cv::findContours (RETR_EXTERNAL,
// CHAIN_APPROX_NONE) traces on the label's own 8-bit mask over its bounding box, in the image's
// pixel coordinates (x the column, y the row): it starts at the piece's first pixel, and a hole is
// not traced (its pixels belong to another label or the background). A piece that lies within a
// hole of another piece of its label is inside that piece's outer border and gives no region. A
// piece of one pixel gives a contour of that one point. One pass over the image finds each label's
// bounding box; then each label's mask covers its box alone. Prints nothing. Errors, each kBadData
// with the detail alone (the caller names the image): "it has N channels, and labels are one
// channel of 8-, 16- or 32-bit integers", "its pixels are 32-bit floating-point numbers (64-bit,
// ...), and labels are 8-, 16- or 32-bit integers", and "pixel (X, Y) holds V, and a label is 0
// (the background) or from 1 to 2147483647" for the first such pixel in row order (a region's
// label is a signed 32-bit integer). An empty image has no regions. Between labels it asks an
// InterruptionPoll (io/interruption.hpp) and stops with kInterrupted when told to.
[[nodiscard]] Result<std::vector<LabelRegion>> regionsFromLabels(
    const cv::Mat& labels, Int32Labels int32 = Int32Labels::kSigned);

}  // namespace salient
