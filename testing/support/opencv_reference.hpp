// OpenCV as the tests' reference: a contour viewed as OpenCV points without a copy, and
// cv::approxPolyDP on it.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "contour/contour_types.hpp"

namespace salient::testing {

static_assert(sizeof(Point) == sizeof(cv::Point) && alignof(Point) == alignof(cv::Point));

// The contour's own memory as an n x 1 matrix of 32-bit point pairs; valid while the contour is.
inline cv::Mat viewAsCvPoints(const Contour& contour) {
    if (contour.empty()) return cv::Mat();
    return cv::Mat(static_cast<int>(contour.size()), 1, CV_32SC2,
                   const_cast<Point*>(contour.data()));
}

// cv::approxPolyDP of the installed OpenCV, as a Contour.
inline Contour referenceApproxPolyDP(const Contour& contour, double precision, bool closed) {
    std::vector<cv::Point> approximation;
    if (!contour.empty())
        cv::approxPolyDP(viewAsCvPoints(contour), approximation, precision, closed);
    Contour out(approximation.size());
    for (std::size_t i = 0; i < approximation.size(); ++i) {
        out[i] = {approximation[i].x, approximation[i].y};
    }
    return out;
}

}  // namespace salient::testing
