// The label arrays the label fuzz targets build: each pixel type of the labels library with the
// OpenCV type of its array, and the largest label that type holds.
#pragma once

#include <opencv2/core.hpp>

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

}  // namespace salient::fuzzing
