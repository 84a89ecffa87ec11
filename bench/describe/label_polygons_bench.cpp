// polygonsFromLabels on 4000 x 3000 label images of what segmentation gives and on worst cases for
// a tracer, in each geometry: its time per pixel ("per_pixel") and what it holds ("points").
// Peak memory is a process's own: run one case under /usr/bin/time -f %M with --benchmark_filter.
//   taskset -c 2 label_polygons_bench --benchmark_repetitions=3
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <string>
#include <utility>

#include "labels/label_polygons.hpp"
#include "labels/label_reference.hpp"
#include "support/label_images.hpp"

namespace {

using salient::LabelImageView;
using salient::LabelPixel;
using salient::LabelPolygons;
using salient::PolygonGeometry;
using salient::PolygonTracing;
namespace testing = salient::testing;

constexpr int kRows = 3000;
constexpr int kCols = 4000;

// The image in the narrowest type that holds its labels, made once on first use.
const cv::Mat& image(const std::string& name, const std::function<cv::Mat()>& make) {
    // Keyed by the case name alone, so the three modes of a case share one image and a name must
    // stand for a single maker. Adding to a std::map moves no element, so references returned
    // earlier stay good as more images are made.
    static std::map<std::string, cv::Mat> made;
    auto found = made.find(name);
    if (found == made.end()) {
        const cv::Mat labels = make();
        double most = 0;
        cv::minMaxLoc(labels, nullptr, &most);
        cv::Mat narrow = labels;
        // A largest label of 255 gives CV_8U, 256 gives CV_16U, and 65536 keeps the type the maker
        // chose. convertTo writes to a buffer of the new type, and the wide image is released when
        // this block ends.
        if (most <= 65535) labels.convertTo(narrow, most > 255 ? CV_16U : CV_8U);
        found = made.emplace(name, narrow).first;
    }
    return found->second;
}

void run(benchmark::State& state, const cv::Mat& labels, const PolygonTracing& tracing) {
    std::size_t polygons = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        // The result lives inside the loop, so freeing its arrays is timed along with the tracing.
        salient::Result<LabelPolygons> traced =
            salient::polygonsFromLabels(salient::testing::labelView(labels), tracing);
        if (!traced.ok()) {
            std::fprintf(stderr, "%s\n", traced.message().c_str());
            std::abort();
        }
        polygons = traced.value().size();
        points = traced.value().points.size();
        benchmark::DoNotOptimize(traced.value().points.data());
    }
    state.counters["polygons"] = static_cast<double>(polygons);
    state.counters["points"] = static_cast<double>(points);
    // The pixel count is scaled by the iterations, divided by the time and then inverted, giving
    // seconds per pixel: 12,000,000 pixels in 60 ms come out as 5 ns. The count is taken from the
    // image because PixelEach2000x1500 has only 3,000,000 pixels.
    state.counters["per_pixel"] = benchmark::Counter(
        static_cast<double>(labels.total()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Case {
    const char* name;
    std::function<cv::Mat()> make;
};

const Case kCases[] = {
    {"Stripes4px",
     [] { return testing::stripeLabels(kRows, kCols, 4, testing::Stripes::kDiagonals); }},
    {"Discs5000", [] { return testing::discLabels(kRows, kCols, 5000, 1); }},
    {"Tiling3000", [] { return testing::discTilingLabels(kRows, kCols, 3000, 40, 2); }},
    {"Rings2px", [] { return testing::ringLabels(kRows, kCols, 2); }},
    {"Stripes1px",
     [] { return testing::stripeLabels(kRows, kCols, 1, testing::Stripes::kDiagonals); }},
    {"Checkerboard", [] { return testing::checkerboardLabels(kRows, kCols); }},
    {"PixelEach2000x1500", [] { return testing::pixelLabels(1500, 2000); }},
};

struct Mode {
    const char* name;
    PolygonTracing tracing;
};

const Mode kModes[] = {
    {"Corners8", {.connectivity = 8, .geometry = PolygonGeometry::kCorners}},
    {"Corners4", {.connectivity = 4, .geometry = PolygonGeometry::kCorners}},
    {"Centres", {.connectivity = 8, .geometry = PolygonGeometry::kCentres}},
};

}  // namespace

int main(int argc, char** argv) {
    for (const Mode& mode : kModes) {
        for (const Case& c : kCases) {
            // The lambda runs after these loops have ended, so it captures these locals by value;
            // references to them would dangle.
            const std::string name = c.name;
            const auto make = c.make;
            const PolygonTracing tracing = mode.tracing;
            benchmark::RegisterBenchmark((std::string(mode.name) + "/" + name).c_str(),
                                         [name, make, tracing](benchmark::State& state) {
                                             // The image is fetched before the timed loop in run
                                             // begins, so making it is not measured. A case left
                                             // out by the filter never makes its image, which
                                             // keeps it out of the peak memory of a single-case
                                             // process.
                                             run(state, image(name, make), tracing);
                                         })
                ->Unit(benchmark::kMillisecond);
        }
    }
    // Every case must be registered before RunSpecifiedBenchmarks, which matches the filter
    // against names such as Corners8/Stripes4px.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
