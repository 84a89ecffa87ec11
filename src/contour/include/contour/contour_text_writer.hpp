// The writer of the contour text file, the form readContourText reads: "%d\n" with the number of
// points, then "%d %d " per point (each value followed by one blank, no final line break).
#pragma once

#include <span>
#include <string>

#include "contour/contour_types.hpp"
#include "io/file_writer.hpp"

namespace salient {

// The contour text of `points`, whole.
[[nodiscard]] std::string formatContourText(std::span<const Point> points);

// Appends the contour text of `points` to `out`, whose close() tells whether it was written.
void appendContourText(FileWriter& out, std::span<const Point> points);

}  // namespace salient
