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
//
// One raster pass over the image traces every label at once, in time that grows with the pixels
// plus the border points, and memory of a byte a pixel (the border marks) beside the regions.
// Why its contours are those of cv::findContours on each label's own mask, point for point:
// - Foreground is "pixel == label", and outside the image nothing is: what the mask's 0/1 pixels
//   and its zero border say, read from the label image itself.
// - A trace starts where the label's own scan would: at the first pixel of a run of the label
//   along a row (its left neighbour is not the label) that no trace of the label has marked yet.
// - It follows OpenCV's border follower step for step: the first neighbour clockwise from the
//   left, then each search counter-clockwise from the direction it came from, every point
//   written, ending on that first neighbour when its next step would return to the start.
// - It marks as OpenCV does: negative where the search passed the pixel's right neighbour and
//   found it outside, else positive if unmarked. Each pixel belongs to one label and only that
//   label's traces mark it, so one plane of marks serves every label's scan.
// - A start is dropped, as RETR_EXTERNAL drops it, when the label's last mark met on the row
//   (where its scan's marks change along the row, or its last trace started) is positive: a
//   state kept per label for the current row only, looked up at the start of each run.
// - The scans of different labels never see each other's marks, so doing them together in one
//   raster order changes none of them; the pieces are then put in label order, each label's in
//   the order met, which is that of their first pixels.
[[nodiscard]] Result<LabelRegions> regionsFromLabels(const LabelImageView& labels,
                                                     const LabelTracing& tracing = {});

}  // namespace salient
