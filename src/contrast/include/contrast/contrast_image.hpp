// The image of the contrast-augmented description: the colour image read and decoded within a
// pixel limit, and its gradient magnitude, written beside the run as gradientMag.png.
#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <span>
#include <string>

#include "contrast/gradient_images.hpp"
#include "describe/description_files.hpp"
#include "images/image_file.hpp"
#include "io/same_file.hpp"
#include "io/status.hpp"

namespace salient {

// The name of the magnitude image the run writes in the working directory.
inline constexpr const char* kGradientImagePath = "gradientMag.png";

// The normalised gradient magnitude image (CV_8UC1, the source's size) of the colour image at
// `imagePath`, with "gradientMag.png" written from it; `found` hears of the extremes before the
// magnitude is written. The image file is read once, whole, and decoded from memory; only a
// regular file is opened. Errors: "Cannot open file <image> for reading" (kCannotRead: missing, a
// directory), "Cannot read file <image> as an image" (kBadData: no regular file, a failed read, no
// image), "Image <image> is W x H pixels, more than the <max> this build allows
// (CONTRAST_MAX_PIXELS)" (kBadData, refused from its header before any pixel is decoded; without
// the size when OpenCV's own bounds refuse it first), "Cannot write file gradientMag.png"
// (kCannotWrite, a failed write leaving it empty), "Cannot open file gradientMag.png for writing:
// it is the image <image>" (or "it is <naming>" of one of `apart`; kCannotWrite, found once the
// file is opened and before it is emptied, so nothing is written). Memory that runs out throws
// std::bad_alloc, with `reading` saying how far it had come; a cv::Exception of OpenCV passes
// through.
[[nodiscard]] Result<cv::Mat> contrastGradientMagnitude(const std::string& imagePath,
                                                        std::uint64_t maxPixels,
                                                        ImageReading& reading,
                                                        const ExtremesFound& found,
                                                        std::span<const OtherInput> apart = {});

}  // namespace salient
