// The regions of a label image as a user would trace them by hand: for each label, in ascending
// order, cv::findContours (RETR_EXTERNAL, CHAIN_APPROX_NONE) on a mask of the whole image that
// holds that label alone, its pieces by their first pixel in row order; and the view the tracing
// reads of an OpenCV image.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "contour/contour_types.hpp"
#include "labels/label_regions.hpp"

namespace salient::testing {

struct ReferenceRegion {
    std::int32_t label = 0;
    Contour contour;
};

// `labels`: one channel of integers, none negative.
inline std::vector<ReferenceRegion> referenceLabelRegions(const cv::Mat& labels) {
    cv::Mat wide;
    labels.convertTo(wide, CV_64F);
    std::set<double> values;
    for (int y = 0; y < wide.rows; ++y) {
        for (int x = 0; x < wide.cols; ++x) values.insert(wide.at<double>(y, x));
    }
    std::vector<ReferenceRegion> regions;
    for (const double value : values) {
        if (value == 0) continue;
        const cv::Mat mask = wide == value;
        std::vector<std::vector<cv::Point>> pieces;
        cv::findContours(mask, pieces, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
            return std::pair(a[0].y, a[0].x) < std::pair(b[0].y, b[0].x);
        });
        for (const auto& piece : pieces) {
            ReferenceRegion& region = regions.emplace_back();
            region.label = static_cast<std::int32_t>(value);
            for (const cv::Point& p : piece) region.contour.emplace_back(p.x, p.y);
        }
    }
    return regions;
}

// A view of `labels`, one channel of integers; `unsignedInt32` reads CV_32S pixels as uint32.
inline LabelImageView labelView(const cv::Mat& labels, bool unsignedInt32 = false) {
    LabelPixel pixel = LabelPixel::kUint8;
    switch (labels.depth()) {
        case CV_8S:
            pixel = LabelPixel::kInt8;
            break;
        case CV_16U:
            pixel = LabelPixel::kUint16;
            break;
        case CV_16S:
            pixel = LabelPixel::kInt16;
            break;
        case CV_32S:
            pixel = unsignedInt32 ? LabelPixel::kUint32 : LabelPixel::kInt32;
            break;
        default:
            break;
    }
    return {.data = labels.data,
            .rows = labels.rows,
            .cols = labels.cols,
            .rowBytes = labels.step[0],
            .pixel = pixel};
}

// The held regions as the reference lists them.
inline std::vector<ReferenceRegion> listedRegions(const LabelRegions& regions) {
    std::vector<ReferenceRegion> listed;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const std::span<const Point> contour = regions.contour(i);
        listed.push_back({regions.labels[i], Contour(contour.begin(), contour.end())});
    }
    return listed;
}

}  // namespace salient::testing
