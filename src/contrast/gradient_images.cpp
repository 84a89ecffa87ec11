// computeGradientImages and computeGradientMagnitude: two Sobel derivatives, one pass for the range
// of the squared norm dx^2 + dy^2, and one that rescales every pixel through a table indexed by it;
// the orientation, when asked for, in a pass of its own.
#include "contrast/gradient_images.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

namespace salient {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kSixteenth = 0.0625;

// m as the contract writes it, sqrt((dx/4)^2 + (dy/4)^2) / sqrt(2), from n = dx^2 + dy^2 alone:
// with integer derivatives below 2^11, (dx/4)^2 + (dy/4)^2 = n / 16 holds exactly, and so does
// n * (1/16). The division by sqrt(2), rather than a product with its reciprocal, is part of the
// value. Correctly rounded, sqrt and the division never decrease as n grows, so the pixels of
// least and greatest n have the least and greatest m.
inline double magnitudeOfNorm(int norm) {
    return std::sqrt(static_cast<double>(norm) * kSixteenth) / std::sqrt(2.0);
}

// Subtract, multiply by 255, then divide: this order fixes where a value just below a whole number
// truncates (the strongest pixel may give 254). Each step is monotone, so the value never
// decreases as m grows.
inline int rescaled(double m, double minMag, double range) {
    return static_cast<int>((m - minMag) * 255.0 / range);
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

inline int normOf(std::int16_t dx, std::int16_t dy) { return dx * dx + dy * dy; }

Status sourceError(const cv::Mat& greyImage) {
    if (!greyImage.empty() && greyImage.type() == CV_8UC1 && greyImage.dims == 2) return Status();
    return Status::error(StatusKind::kBadData,
                         "gradient images need a non-empty 8-bit single-channel image, got " +
                             std::to_string(greyImage.cols) + " x " +
                             std::to_string(greyImage.rows) + " of type " +
                             std::to_string(greyImage.type()));
}

void sobelDerivatives(const cv::Mat& greyImage, cv::Mat& dxImage, cv::Mat& dyImage) {
    // BORDER_REPLICATE: a pixel outside the image takes the value of the nearest edge pixel, so an
    // edge pixel sees no step towards the outside. BORDER_ISOLATED keeps a view into a larger
    // image from reading its parent's pixels beyond the view; for a whole image it changes nothing.
    constexpr int kBorder = cv::BORDER_REPLICATE | cv::BORDER_ISOLATED;
    cv::Sobel(greyImage, dxImage, CV_16S, 1, 0, 3, 1, 0, kBorder);
    cv::Sobel(greyImage, dyImage, CV_16S, 0, 1, 3, 1, 0, kBorder);
}

struct NormRange {
    int least = std::numeric_limits<int>::max();
    int greatest = std::numeric_limits<int>::min();
};

// The least and greatest dx^2 + dy^2 over two non-empty derivative images of one size. The
// extremes of a set do not depend on the order it is visited in, so the vector lanes keep their
// own and meet at the end. The lanes hold the norms as floats, which are exact below 2^24
// (kMaxGradientNorm < 2^21), because SSE2 has a float minimum and maximum but no 32-bit integer
// one.
NormRange normRangeOf(const cv::Mat& dxImage, const cv::Mat& dyImage) {
    NormRange range;
    const int cols = dxImage.cols;
#if CV_SIMD128
    static_assert(kMaxGradientNorm < (1 << 24));
    cv::v_float32x4 least = cv::v_setall_f32(static_cast<float>(kMaxGradientNorm));
    cv::v_float32x4 greatest = cv::v_setall_f32(0.0f);
#endif
    for (int y = 0; y < dxImage.rows; ++y) {
        const std::int16_t* dxRow = dxImage.ptr<std::int16_t>(y);
        const std::int16_t* dyRow = dyImage.ptr<std::int16_t>(y);
        int x = 0;
#if CV_SIMD128
        for (; x + 8 <= cols; x += 8) {
            // Interleaved as (dx, dy) pairs, each pair's dot product with itself is its norm.
            cv::v_int16x8 pairsLow, pairsHigh;
            cv::v_zip(cv::v_load(dxRow + x), cv::v_load(dyRow + x), pairsLow, pairsHigh);
            const cv::v_float32x4 low = cv::v_cvt_f32(cv::v_dotprod(pairsLow, pairsLow));
            const cv::v_float32x4 high = cv::v_cvt_f32(cv::v_dotprod(pairsHigh, pairsHigh));
            least = cv::v_min(least, cv::v_min(low, high));
            greatest = cv::v_max(greatest, cv::v_max(low, high));
        }
#endif
        for (; x < cols; ++x) {
            const int norm = normOf(dxRow[x], dyRow[x]);
            range.least = std::min(range.least, norm);
            range.greatest = std::max(range.greatest, norm);
        }
    }
#if CV_SIMD128
    range.least = std::min(range.least, static_cast<int>(cv::v_reduce_min(least)));
    range.greatest = std::max(range.greatest, static_cast<int>(cv::v_reduce_max(greatest)));
#endif
    return range;
}

// One row of the rescaled magnitude: each pixel's byte is table[norm - minNorm]. The vector form
// computes sixteen norms at a time as normRangeOf does; the look-ups themselves are scalar loads,
// mostly from the table's first few kilobytes, since most pixels of a photograph have small norms.
void lookUpRow(const std::int16_t* dxRow, const std::int16_t* dyRow, std::uint8_t* magRow, int cols,
               const std::uint8_t* table, int minNorm) {
    int x = 0;
#if CV_SIMD128
    const cv::v_int32x4 offset = cv::v_setall_s32(minNorm);
    alignas(16) int indices[16];
    for (; x + 16 <= cols; x += 16) {
        for (std::ptrdiff_t half = 0; half < 2; ++half) {
            cv::v_int16x8 pairsLow, pairsHigh;
            cv::v_zip(cv::v_load(dxRow + x + 8 * half), cv::v_load(dyRow + x + 8 * half), pairsLow,
                      pairsHigh);
            cv::v_store_aligned(indices + 8 * half, cv::v_dotprod(pairsLow, pairsLow) - offset);
            cv::v_store_aligned(indices + 8 * half + 4,
                                cv::v_dotprod(pairsHigh, pairsHigh) - offset);
        }
        // Sixteen byte stores measure faster here than gathering the bytes into one vector.
        for (int k = 0; k < 16; ++k) magRow[x + k] = table[indices[k]];
    }
#endif
    for (; x < cols; ++x) magRow[x] = table[normOf(dxRow[x], dyRow[x]) - minNorm];
}

// Everything both routines share once the derivatives exist: the extremes, handed to `found`, and
// the rescaled magnitude, each pixel's byte looked up by its norm.
MagnitudeExtremes rescaleMagnitude(const cv::Mat& dxImage, const cv::Mat& dyImage,
                                   cv::Mat& gradientMag, const ExtremesFound& found) {
    const NormRange norms = normRangeOf(dxImage, dyImage);
    MagnitudeExtremes result;
    result.minMagnitude = magnitudeOfNorm(norms.least);
    result.maxMagnitude = magnitudeOfNorm(norms.greatest);
    if (found) found(result);

    const std::vector<std::uint8_t> table = rescaledMagnitudeTable(norms.least, norms.greatest);
    const int rows = dxImage.rows;
    const int cols = dxImage.cols;
    gradientMag.create(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y) {
        lookUpRow(dxImage.ptr<std::int16_t>(y), dyImage.ptr<std::int16_t>(y),
                  gradientMag.ptr<std::uint8_t>(y), cols, table.data(), norms.least);
    }
    return result;
}

}  // namespace

std::vector<std::uint8_t> rescaledMagnitudeTable(int minNorm, int maxNorm) {
    assert(0 <= minNorm && minNorm <= maxNorm && maxNorm <= kMaxGradientNorm);
    const auto size = static_cast<std::size_t>(maxNorm - minNorm) + 1;
    std::vector<std::uint8_t> table(size, 0);
    const double minMag = magnitudeOfNorm(minNorm);
    const double range = magnitudeOfNorm(maxNorm) - minMag;
    // Every magnitude equals the extremes: each pixel lies at the bottom of an empty range.
    if (!(range > 0.0)) return table;

    // The byte never decreases along the table and takes at most 256 values, so the table is at
    // most 256 runs of one value. Each run's end is found by bisection on the formula itself, so
    // every entry is the formula's value without the formula being evaluated for each.
    const auto value = [&](std::size_t i) {
        return rescaled(magnitudeOfNorm(minNorm + static_cast<int>(i)), minMag, range);
    };
    std::size_t start = 0;
    while (start < size) {
        const int runValue = value(start);
        std::size_t low = start + 1;  // the run's end lies in low..high
        std::size_t high = size;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (value(middle) > runValue) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        std::fill(table.begin() + static_cast<std::ptrdiff_t>(start),
                  table.begin() + static_cast<std::ptrdiff_t>(low),
                  static_cast<std::uint8_t>(runValue));
        start = low;
    }
    return table;
}

Result<MagnitudeExtremes> computeGradientImages(const cv::Mat& greyImage, cv::Mat& gradientMag,
                                                cv::Mat& gradientOrient,
                                                const ExtremesFound& found) {
    if (Status error = sourceError(greyImage); !error.ok()) return error;
    cv::Mat dxImage;
    cv::Mat dyImage;
    sobelDerivatives(greyImage, dxImage, dyImage);

    gradientOrient.create(dxImage.rows, dxImage.cols, CV_16UC1);
    for (int y = 0; y < dxImage.rows; ++y) {
        const std::int16_t* dxRow = dxImage.ptr<std::int16_t>(y);
        const std::int16_t* dyRow = dyImage.ptr<std::int16_t>(y);
        std::uint16_t* orientRow = gradientOrient.ptr<std::uint16_t>(y);
        for (int x = 0; x < dxImage.cols; ++x) orientRow[x] = orientationOf(dxRow[x], dyRow[x]);
    }
    return rescaleMagnitude(dxImage, dyImage, gradientMag, found);
}

Result<MagnitudeExtremes> computeGradientMagnitude(const cv::Mat& greyImage, cv::Mat& gradientMag,
                                                   const ExtremesFound& found) {
    if (Status error = sourceError(greyImage); !error.ok()) return error;
    cv::Mat dxImage;
    cv::Mat dyImage;
    sobelDerivatives(greyImage, dxImage, dyImage);
    return rescaleMagnitude(dxImage, dyImage, gradientMag, found);
}

}  // namespace salient
