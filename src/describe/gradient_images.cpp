// computeGradientImages: two Sobel derivatives, then one pass for the orientation and the
// magnitude range and one pass that rescales the magnitudes, both over raw row pointers.
#include "describe/gradient_images.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>

#include <opencv2/imgproc.hpp>

namespace salient {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The derivatives are scaled by 1/4 before the norm is taken (dividing by a power of two is
// exact), and the norm is divided by sqrt(2) rather than multiplied by its reciprocal, so that
// m is bit for bit the value of that sequence of operations. Both passes call this one routine,
// so the second pass sees exactly the magnitudes whose extremes the first pass found.
inline double magnitudeOf(std::int16_t dxRaw, std::int16_t dyRaw) {
    const double dx = static_cast<double>(dxRaw) / 4.0;
    const double dy = static_cast<double>(dyRaw) / 4.0;
    return std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
}

// The orientation comes from the derivatives as Sobel gives them, before their division by 4.
// An integer derivative dy is never -0.0, so atan2 gives pi (not -pi) along the negative x axis,
// and the smallest negative angle an 8-bit image can produce lies far enough below 0 that adding
// 2pi stays below 2pi: the result is 0..359, never 360.
inline std::uint16_t orientationOf(std::int16_t dxRaw, std::int16_t dyRaw) {
    double theta = std::atan2(static_cast<double>(dyRaw), static_cast<double>(dxRaw));
    if (theta < 0.0) theta += kTwoPi;
    return static_cast<std::uint16_t>(static_cast<int>(theta * kDegreesPerRadian));
}

}  // namespace

GradientImagesResult computeGradientImages(const cv::Mat& greyImage, cv::Mat& gradientMag,
                                           cv::Mat& gradientOrient, std::ostream& console) {
    GradientImagesResult result;
    if (greyImage.empty() || greyImage.type() != CV_8UC1 || greyImage.dims != 2) {
        result.error = "gradient images need a non-empty 8-bit single-channel image, got " +
                       std::to_string(greyImage.cols) + " x " + std::to_string(greyImage.rows) +
                       " of type " + std::to_string(greyImage.type());
        return result;
    }

    // BORDER_REPLICATE: a pixel outside the image takes the value of the nearest edge pixel, so an
    // edge pixel sees no step towards the outside unless the image has one there.
    cv::Mat dxImage;
    cv::Mat dyImage;
    cv::Sobel(greyImage, dxImage, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(greyImage, dyImage, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);

    const int rows = dxImage.rows;
    const int cols = dxImage.cols;
    gradientMag.create(rows, cols, CV_8UC1);
    gradientOrient.create(rows, cols, CV_16UC1);

    // Rows run outer: the extremes and every pixel come out as for any other visiting order, and
    // the rows are contiguous in memory. The extremes are seeded with the first pixel's magnitude.
    double minMag = magnitudeOf(dxImage.ptr<std::int16_t>(0)[0], dyImage.ptr<std::int16_t>(0)[0]);
    double maxMag = minMag;
    for (int y = 0; y < rows; ++y) {
        const std::int16_t* dxRow = dxImage.ptr<std::int16_t>(y);
        const std::int16_t* dyRow = dyImage.ptr<std::int16_t>(y);
        std::uint16_t* orientRow = gradientOrient.ptr<std::uint16_t>(y);
        for (int x = 0; x < cols; ++x) {
            orientRow[x] = orientationOf(dxRow[x], dyRow[x]);
        }
        for (int x = 0; x < cols; ++x) {
            const double m = magnitudeOf(dxRow[x], dyRow[x]);
            if (maxMag < m) {
                maxMag = m;
            } else if (m < minMag) {
                minMag = m;
            }
        }
    }

    char line[96];
    std::snprintf(line, sizeof line, "min_mag: %.2f, max_mag: %.2f\n", minMag, maxMag);
    console << line;

    const double range = maxMag - minMag;
    if (range > 0.0) {
        for (int y = 0; y < rows; ++y) {
            const std::int16_t* dxRow = dxImage.ptr<std::int16_t>(y);
            const std::int16_t* dyRow = dyImage.ptr<std::int16_t>(y);
            std::uint8_t* magRow = gradientMag.ptr<std::uint8_t>(y);
            for (int x = 0; x < cols; ++x) {
                // Subtract, multiply by 255, then divide: this order fixes where a value just
                // below a whole number truncates (the strongest pixel may give 254).
                const double v = (magnitudeOf(dxRow[x], dyRow[x]) - minMag) * 255.0 / range;
                magRow[x] = static_cast<std::uint8_t>(static_cast<int>(v));
            }
        }
    } else {
        // Every magnitude equals the extremes: each pixel lies at the bottom of an empty range.
        gradientMag.setTo(0);
    }

    result.minMagnitude = minMag;
    result.maxMagnitude = maxMag;
    return result;
}

}  // namespace salient
