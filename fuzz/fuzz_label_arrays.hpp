// The label arrays the label fuzz targets build: each pixel type of the labels library with the
// OpenCV type of its array, and the largest label that type holds.
#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "io/status.hpp"
#include "labels/label_regions.hpp"

namespace salient::fuzzing {

// The OpenCV type of each LabelPixel, and whether a CV_32S image of it is read as unsigned.
struct ArrayType {
    salient::LabelPixel pixel;
    int type;
    bool unsignedInt32;
};
inline constexpr ArrayType kArrayTypes[] = {
    {salient::LabelPixel::kUint8, CV_8U, false},   {salient::LabelPixel::kInt8, CV_8S, false},
    {salient::LabelPixel::kUint16, CV_16U, false}, {salient::LabelPixel::kInt16, CV_16S, false},
    {salient::LabelPixel::kUint32, CV_32S, true},  {salient::LabelPixel::kInt32, CV_32S, false}};

// The largest label an array of `type` holds (of a CV_32S array, the signed largest).
inline double largestLabel(const ArrayType& type) {
    return type.type == CV_8U    ? 255
           : type.type == CV_8S  ? 127
           : type.type == CV_16U ? 65535
           : type.type == CV_16S ? 32767
                                 : 2147483647.0;
}

// Whether `status` is the tracers' refusal of the first pixel that holds no label: `value` at `at`
// (a -1 in a CV_32S array read as unsigned is 2^32 - 1).
inline bool refusesPixel(const Status& status, cv::Point at, double value, const ArrayType& type) {
    const std::string shown =
        type.unsignedInt32 ? "4294967295" : std::to_string(static_cast<long long>(value));
    const std::string expected = "pixel (" + std::to_string(at.x) + ", " + std::to_string(at.y) +
                                 ") holds " + shown +
                                 ", and a label is 0 (the background) or from 1 to 2147483647";
    return !status.ok() && status.kind() == StatusKind::kBadData && status.message() == expected;
}

}  // namespace salient::fuzzing
