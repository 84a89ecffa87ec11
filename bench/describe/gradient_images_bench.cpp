// computeGradientImages and computeGradientMagnitude on a 4000 x 3000 textured image,
// single-threaded, beside what they cannot do without: the two Sobel calls, and a plain loop of one
// atan2 and two sqrt per pixel over the same derivatives. Each reports its time per pixel
// ("per_pixel"); computeGradientMagnitude's over the Sobel pair's is the magnitude's overhead.
// Interleaved repetitions spread the noise of a busy machine over all of them alike:
//   taskset -c 2 gradient_images_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>

#include "contrast/gradient_images.hpp"
#include "contrast/opencv_runtime.hpp"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Waves of several directions and periods with fixed-seed noise on top: every orientation and a
// wide range of magnitudes occur, as in a photograph, and nothing is uniform.
const cv::Mat& texturedImage() {
    static const cv::Mat image = [] {
        cv::Mat grey(kHeight, kWidth, CV_8UC1);
        cv::RNG random(12345);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = grey.ptr<std::uint8_t>(y);
            for (int x = 0; x < kWidth; ++x) {
                const double waves = 60.0 * std::sin(x * 0.031 + y * 0.017) +
                                     40.0 * std::sin(x * 0.0023 - y * 0.0091) +
                                     20.0 * std::cos((x + 2 * y) * 0.21);
                const double noise = random.gaussian(12.0);
                row[x] = cv::saturate_cast<std::uint8_t>(128.0 + waves + noise);
            }
        }
        return grey;
    }();
    return image;
}

void sobelPair(const cv::Mat& grey, cv::Mat& dx, cv::Mat& dy) {
    cv::Sobel(grey, dx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(grey, dy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
}

void setPerPixel(benchmark::State& state) {
    state.counters["per_pixel"] = benchmark::Counter(
        static_cast<double>(kWidth) * kHeight,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ComputeGradientImages(benchmark::State& state) {
    salient::configureOpenCvRuntime();
    const cv::Mat& grey = texturedImage();
    cv::Mat magnitude;
    cv::Mat orientation;
    for (auto _ : state) {
        const salient::Result<salient::MagnitudeExtremes> result =
            salient::computeGradientImages(grey, magnitude, orientation);
        benchmark::DoNotOptimize(result.value().maxMagnitude);
        benchmark::DoNotOptimize(magnitude.data);
    }
    setPerPixel(state);
}

// What the contrast run calls: the Sobel pair, the range of the squared norm and the rescaled
// magnitude, with no orientation. Its per_pixel over BM_SobelPair's is the cost of the magnitude
// relative to the derivatives it cannot do without.
void BM_ComputeGradientMagnitude(benchmark::State& state) {
    salient::configureOpenCvRuntime();
    const cv::Mat& grey = texturedImage();
    cv::Mat magnitude;
    for (auto _ : state) {
        const salient::Result<salient::MagnitudeExtremes> result =
            salient::computeGradientMagnitude(grey, magnitude);
        benchmark::DoNotOptimize(result.value().maxMagnitude);
        benchmark::DoNotOptimize(magnitude.data);
    }
    setPerPixel(state);
}

void BM_SobelPair(benchmark::State& state) {
    salient::configureOpenCvRuntime();
    const cv::Mat& grey = texturedImage();
    cv::Mat dx;
    cv::Mat dy;
    for (auto _ : state) {
        sobelPair(grey, dx, dy);
        benchmark::DoNotOptimize(dx.data);
        benchmark::DoNotOptimize(dy.data);
    }
    setPerPixel(state);
}

// The routine's unavoidable per-pixel work without its stores, rescaling or extremes: one atan2
// and one sqrt in a first pass, one sqrt in a second pass (two loops, so the compiler cannot merge
// the two square roots).
void BM_Atan2TwoSqrtLoop(benchmark::State& state) {
    salient::configureOpenCvRuntime();
    cv::Mat dxImage;
    cv::Mat dyImage;
    sobelPair(texturedImage(), dxImage, dyImage);
    for (auto _ : state) {
        double first = 0.0;
        double second = 0.0;
        for (int y = 0; y < kHeight; ++y) {
            const std::int16_t* dxRow = dxImage.ptr<std::int16_t>(y);
            const std::int16_t* dyRow = dyImage.ptr<std::int16_t>(y);
            for (int x = 0; x < kWidth; ++x) {
                const double dx = dxRow[x];
                const double dy = dyRow[x];
                first += std::atan2(dy, dx) + std::sqrt(dx * dx + dy * dy);
            }
        }
        benchmark::DoNotOptimize(first);
        for (int y = 0; y < kHeight; ++y) {
            const std::int16_t* dxRow = dxImage.ptr<std::int16_t>(y);
            const std::int16_t* dyRow = dyImage.ptr<std::int16_t>(y);
            for (int x = 0; x < kWidth; ++x) {
                const double dx = dxRow[x];
                const double dy = dyRow[x];
                second += std::sqrt(dx * dx + dy * dy);
            }
        }
        benchmark::DoNotOptimize(second);
    }
    setPerPixel(state);
}

BENCHMARK(BM_ComputeGradientImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeGradientMagnitude)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SobelPair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Atan2TwoSqrtLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
