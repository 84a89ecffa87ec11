// The regions of a label image: one integer a pixel, 0 the background, each other value a label.
// Each piece of a label becomes one region whose contour is the piece's outer border.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "contour/contour_types.hpp"
#include "io/status.hpp"

namespace salient {

// How a label image's pixels are stored.
enum class LabelPixel { kUint8, kInt8, kUint16, kInt16, kUint32, kInt32 };

// A label image the caller owns: rows x cols pixels of one type, row r starting at
// data + r * rowBytes (rowBytes >= cols * the pixel's size). Only read.
struct LabelImageView {
    const void* data = nullptr;
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::size_t rowBytes = 0;
    LabelPixel pixel = LabelPixel::kUint8;
};

// What is kept of the pieces: those whose contour has fewer than minPoints points are left out
// (0 and 1 keep every piece).
struct LabelTracing {
    std::int32_t minPoints = 0;
};

// The regions, held compactly: region i is labels[i] with points[starts[i] .. starts[i + 1]).
struct LabelRegions {
    std::vector<std::int32_t> labels;
    std::vector<std::uint64_t> starts{0};
    std::vector<Point> points;
    std::uint64_t leftOut = 0;  // pieces below LabelTracing::minPoints, not held

    [[nodiscard]] std::size_t size() const noexcept { return labels.size(); }
    [[nodiscard]] std::span<const Point> contour(std::size_t i) const noexcept {
        return std::span<const Point>(points).subspan(starts[i], starts[i + 1] - starts[i]);
    }
};

// The regions of `labels`, in ascending label order. Each label's pieces are its 8-connected
// components (pixels that touch at a side or a corner), in the order of their first pixel, row by
// row from the top, left to right within a row. Each contour is what cv::findContours
// (RETR_EXTERNAL, CHAIN_APPROX_NONE) traces on the label's own 8-bit mask, in the image's pixel
// coordinates (x the column, y the row): it starts at the piece's first pixel, and a hole is not
// traced (its pixels belong to another label or the background). A piece that lies within a hole
// of another piece of its label, where that trace drops it, gives no region. A piece of one pixel
// gives a contour of that one point. Prints nothing. Errors, each with the detail alone (the
// caller names the image): kBadData "pixel (X, Y) holds V, and a label is 0 (the background) or
// from 1 to 2147483647" for the first such pixel in row order (a negative signed pixel, or an
// unsigned 32-bit one of 2^31 or more: a region's label is a signed 32-bit integer); kInterrupted
// "interrupted" when an InterruptionPoll (io/interruption.hpp), asked as the work goes, says stop.
// An empty image has no regions. Throws std::bad_alloc when the regions cannot be held.
[[nodiscard]] Result<LabelRegions> regionsFromLabels(const LabelImageView& labels,
                                                     const LabelTracing& tracing = {});

}  // namespace salient
