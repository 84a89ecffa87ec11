// Gradient images of a grey image: the orientation in whole degrees and the magnitude rescaled
// linearly onto 0..255 between the image's weakest and strongest gradient; or the magnitude alone.
#pragma once

#include <cstdint>
#include <functional>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "io/status.hpp"

namespace salient {

// The extremes of the magnitude m over an image, before rescaling.
struct MagnitudeExtremes {
    double minMagnitude = 0.0;
    double maxMagnitude = 0.0;
};

// Called once with the extremes as soon as they are known, before the magnitude is written.
using ExtremesFound = std::function<void(const MagnitudeExtremes&)>;

// `greyImage` must be a non-empty CV_8UC1 image; anything else is handed back as kBadData, with
// nothing printed and both outputs untouched. With dx, dy its aperture-3 Sobel derivatives (16-bit,
// border pixels replicated; a view counts as a whole image, nothing beyond it is read), every
// pixel gets, in double arithmetic:
//   gradientOrient (made CV_16UC1, the source's size): trunc(theta * 180/pi), theta = atan2(dy, dx)
//     moved into [0, 2pi) by adding 2pi when negative, so 0..359 (0 where dx = dy = 0);
//   gradientMag (made CV_8UC1): trunc((m - min) * 255 / (max - min)), m = sqrt((dx/4)^2 +
//     (dy/4)^2) / sqrt(2) in 0..255, min and max its extremes over the image; every pixel is 0
//     when min == max (a uniform image).
// Hands the two extremes to `found` (when given) and returns them; prints nothing. The source
// may share its data with an output: it is read in full before either output is written.
[[nodiscard]] Result<MagnitudeExtremes> computeGradientImages(const cv::Mat& greyImage,
                                                              cv::Mat& gradientMag,
                                                              cv::Mat& gradientOrient,
                                                              const ExtremesFound& found = {});

// computeGradientImages without the orientation: the same checks, the same gradientMag bytes, the
// same extremes handed over and returned, and no orientation computed at all.
[[nodiscard]] Result<MagnitudeExtremes> computeGradientMagnitude(const cv::Mat& greyImage,
                                                                 cv::Mat& gradientMag,
                                                                 const ExtremesFound& found = {});

// The greatest dx^2 + dy^2 of an 8-bit image's aperture-3 Sobel derivatives (|dx|, |dy| <= 1020).
inline constexpr int kMaxGradientNorm = 2 * 1020 * 1020;

// The gradientMag byte of every squared norm n = dx^2 + dy^2 in minNorm..maxNorm, when minNorm and
// maxNorm are the image's least and greatest: entry i is trunc((m - min) * 255 / (max - min)) for
// n = minNorm + i, as the two routines above compute it (all 0 when minNorm == maxNorm).
// Precondition: 0 <= minNorm <= maxNorm <= kMaxGradientNorm. Holds maxNorm - minNorm + 1 entries.
[[nodiscard]] std::vector<std::uint8_t> rescaledMagnitudeTable(int minNorm, int maxNorm);

}  // namespace salient
