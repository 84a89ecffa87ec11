// The describer of the thirteen-value layout, which the contrast run hands to the region loop.
#pragma once

#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>

#include "describe/descriptor_pool.hpp"
#include "describe/region_loop.hpp"

namespace salient {

// Each region's points must all lie inside `magnitude` (CV_8UC1), else its checkRegion line:
// "Region file <region>, region R of N: its point at index J, (X, Y), lies outside the image
// <image> of W x H pixels" (kBadData), before anything of the region is written. Each region of
// N > 0 points gives per point its 12 descriptor values (computed by `pool`) and its contrast (the
// magnitude pixel at row y, column x, over 255), then keyCount and max(5, N / 25) uniform sample
// indices. Every argument must outlive the describer.
[[nodiscard]] std::unique_ptr<RegionDescriber> makeContrastDescriber(DescriptorPool& pool,
                                                                     const cv::Mat& magnitude,
                                                                     const std::string& regionPath,
                                                                     const std::string& imagePath);

}  // namespace salient
