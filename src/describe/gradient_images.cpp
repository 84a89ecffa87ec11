// computeGradientImages: two Sobel derivatives, then one pass for the orientation and the
// magnitude range and one that computes and rescales every magnitude, both over row pointers.
#include "describe/gradient_images.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>

namespace salient {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kQuarter = 0.25;  // dividing by 4 and multiplying by 1/4 are the same, exactly

// The derivatives are scaled by 1/4 before the norm is taken, and the norm is divided by sqrt(2)
// rather than multiplied by its reciprocal, so that m is bit for bit the value of that sequence of
// operations. (dx/4)^2 + (dy/4)^2 is exact, (dx^2 + dy^2) / 16 with integer derivatives below 2^11,
// so m depends on dx^2 + dy^2 alone and never decreases as it grows (sqrt and the division are
// correctly rounded): the pixels of least and greatest integer dx^2 + dy^2 have the least and
// greatest m.
inline double magnitudeOf(std::int16_t dxRaw, std::int16_t dyRaw) {
    const double dx = static_cast<double>(dxRaw) * kQuarter;
    const double dy = static_cast<double>(dyRaw) * kQuarter;
    return std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
}

// The orientation comes from the derivatives as Sobel gives them, before their division by 4.
// An integer derivative dy is never -0.0, so atan2 gives pi (not -pi) along the negative x axis,
// and the smallest negative angle an 8-bit image can produce lies far enough below 0 that adding
// 2pi stays below 2pi: the result is 0..359, never 360. Adding 0.0 to an angle that is not
// negative leaves it as it is, so the shift is written as a select rather than a branch, whose
// outcome on a textured image is a coin toss per pixel.
inline std::uint16_t orientationOf(std::int16_t dxRaw, std::int16_t dyRaw) {
    double theta = std::atan2(static_cast<double>(dyRaw), static_cast<double>(dxRaw));
    theta += theta < 0.0 ? kTwoPi : 0.0;
    return static_cast<std::uint16_t>(static_cast<int>(theta * kDegreesPerRadian));
}

// Subtract, multiply by 255, then divide: this order fixes where a value just below a whole number
// truncates (the strongest pixel may give 254).
inline std::uint8_t rescaled(double m, double minMag, double range) {
    return static_cast<std::uint8_t>(static_cast<int>((m - minMag) * 255.0 / range));
}

// One row of the second pass. The vector form does the very operations of magnitudeOf and
// rescaled, each correctly rounded lane by lane as the scalar ones are, and truncates the same
// way; the scalar form finishes the row.
void rescaleRow(const std::int16_t* dxRow, const std::int16_t* dyRow, std::uint8_t* magRow,
                int cols, double minMag, double range) {
    int x = 0;
#if CV_SIMD128_64F
    const cv::v_float64x2 quarter = cv::v_setall_f64(kQuarter);
    const cv::v_float64x2 sqrtTwo = cv::v_setall_f64(std::sqrt(2.0));
    const cv::v_float64x2 minimum = cv::v_setall_f64(minMag);
    const cv::v_float64x2 scale = cv::v_setall_f64(255.0);
    const cv::v_float64x2 divisor = cv::v_setall_f64(range);
    auto rescaleTwo = [&](const cv::v_float64x2& dxRaw, const cv::v_float64x2& dyRaw) {
        const cv::v_float64x2 dx = dxRaw * quarter;
        const cv::v_float64x2 dy = dyRaw * quarter;
        const cv::v_float64x2 m = cv::v_sqrt(dx * dx + dy * dy) / sqrtTwo;
        return cv::v_trunc((m - minimum) * scale / divisor);  // lanes 0 and 1
    };
    auto rescaleFour = [&](const cv::v_int32x4& dx, const cv::v_int32x4& dy) {
        const cv::v_int32x4 low = rescaleTwo(cv::v_cvt_f64(dx), cv::v_cvt_f64(dy));
        const cv::v_int32x4 high = rescaleTwo(cv::v_cvt_f64_high(dx), cv::v_cvt_f64_high(dy));
        return cv::v_combine_low(low, high);
    };
    for (; x + 8 <= cols; x += 8) {
        cv::v_int32x4 dxLow, dxHigh, dyLow, dyHigh;
        cv::v_expand(cv::v_load(dxRow + x), dxLow, dxHigh);
        cv::v_expand(cv::v_load(dyRow + x), dyLow, dyHigh);
        // Every value lies in 0..255, so the saturating packs change none of them.
        const cv::v_int16x8 values =
            cv::v_pack(rescaleFour(dxLow, dyLow), rescaleFour(dxHigh, dyHigh));
        cv::v_pack_u_store(magRow + x, values);
    }
#endif
    for (; x < cols; ++x) magRow[x] = rescaled(magnitudeOf(dxRow[x], dyRow[x]), minMag, range);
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
    // edge pixel sees no step towards the outside. BORDER_ISOLATED keeps a view into a larger
    // image from reading its parent's pixels beyond the view; for a whole image it changes nothing.
    constexpr int kBorder = cv::BORDER_REPLICATE | cv::BORDER_ISOLATED;
    cv::Mat dxImage;
    cv::Mat dyImage;
    cv::Sobel(greyImage, dxImage, CV_16S, 1, 0, 3, 1, 0, kBorder);
    cv::Sobel(greyImage, dyImage, CV_16S, 0, 1, 3, 1, 0, kBorder);

    const int rows = dxImage.rows;
    const int cols = dxImage.cols;
    gradientMag.create(rows, cols, CV_8UC1);
    gradientOrient.create(rows, cols, CV_16UC1);

    // Rows run outer: the extremes and every pixel come out as for any other visiting order, and
    // the rows are contiguous in memory. The extremes are found on the exact integer dx^2 + dy^2
    // (see magnitudeOf), seeded with the first pixel's, and turned into magnitudes once.
    const std::int16_t* firstDx = dxImage.ptr<std::int16_t>(0);
    const std::int16_t* firstDy = dyImage.ptr<std::int16_t>(0);
    int minNorm = firstDx[0] * firstDx[0] + firstDy[0] * firstDy[0];
    int maxNorm = minNorm;
    std::int16_t minDx = firstDx[0], minDy = firstDy[0], maxDx = firstDx[0], maxDy = firstDy[0];
    for (int y = 0; y < rows; ++y) {
        const std::int16_t* dxRow = dxImage.ptr<std::int16_t>(y);
        const std::int16_t* dyRow = dyImage.ptr<std::int16_t>(y);
        std::uint16_t* orientRow = gradientOrient.ptr<std::uint16_t>(y);
        for (int x = 0; x < cols; ++x) {
            orientRow[x] = orientationOf(dxRow[x], dyRow[x]);
            const int norm = dxRow[x] * dxRow[x] + dyRow[x] * dyRow[x];
            if (maxNorm < norm) {
                maxNorm = norm;
                maxDx = dxRow[x];
                maxDy = dyRow[x];
            } else if (norm < minNorm) {
                minNorm = norm;
                minDx = dxRow[x];
                minDy = dyRow[x];
            }
        }
    }
    const double minMag = magnitudeOf(minDx, minDy);
    const double maxMag = magnitudeOf(maxDx, maxDy);

    char line[96];
    std::snprintf(line, sizeof line, "min_mag: %.2f, max_mag: %.2f\n", minMag, maxMag);
    console << line;

    // The second pass computes each magnitude again from the derivatives.
    const double range = maxMag - minMag;
    if (range > 0.0) {
        for (int y = 0; y < rows; ++y) {
            rescaleRow(dxImage.ptr<std::int16_t>(y), dyImage.ptr<std::int16_t>(y),
                       gradientMag.ptr<std::uint8_t>(y), cols, minMag, range);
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
