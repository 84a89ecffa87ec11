// The in-memory forms shared by every part of the system: a contour and the indices of its
// salient points.
#pragma once

#include <cstdint>
#include <opencv2/core/types.hpp>
#include <vector>

namespace salient {

// An ordered list of integer image points (x the column, y the row), taken as an open curve from
// its first point to its last. Points may repeat and need not be neighbouring pixels.
using Contour = std::vector<cv::Point>;

// One contour index per vertex of an approximation, in the approximation's order.
using SalientIndices = std::vector<std::int32_t>;

}  // namespace salient
