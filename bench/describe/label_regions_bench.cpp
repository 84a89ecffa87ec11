// regionsFromLabels, one raster pass for all labels, beside the per-label form it replaced (each
// label's box found in one pass, then its mask over the box traced by cv::findContours), on
// 4000 x 3000 label images of what segmentation gives, and the new pass alone on worst cases.
// Each reports its time per pixel ("per_pixel"). The two forms give the same regions (the tests
// hold the pass to cv::findContours); here the first run of each checks it once more.
//   taskset -c 2 label_regions_bench --benchmark_repetitions=3
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "labels/label_reference.hpp"
#include "labels/label_regions.hpp"
#include "support/label_images.hpp"

namespace {

using salient::LabelImageView;
using salient::LabelPixel;
using salient::LabelRegions;
namespace testing = salient::testing;

// The per-label form, as it stood before the one-pass tracer: the box of each label, then
// cv::compare and cv::findContours over each box. Labels are taken as they are (no range check).
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

template <typename Pixel>
std::vector<std::pair<std::int32_t, Box>> labelBoxes(const cv::Mat& labels) {
    std::unordered_map<std::int32_t, Box> boxes;
    for (int y = 0; y < labels.rows; ++y) {
        const auto* row = labels.ptr<Pixel>(y);
        Box* last = nullptr;
        Pixel lastValue = 0;
        for (int x = 0; x < labels.cols; ++x) {
            const Pixel value = row[x];
            if (value == 0) continue;
            if (last == nullptr || value != lastValue) {
                last = &boxes.try_emplace(static_cast<std::int32_t>(value), Box{x, y, x, y})
                            .first->second;
                lastValue = value;
            }
            last->left = std::min(last->left, x);
            last->right = std::max(last->right, x);
            last->bottom = y;
        }
    }
    std::vector<std::pair<std::int32_t, Box>> ordered(boxes.begin(), boxes.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return ordered;
}

LabelRegions perLabelRegions(const cv::Mat& labels) {
    const auto boxes = labels.depth() == CV_16U  ? labelBoxes<std::uint16_t>(labels)
                       : labels.depth() == CV_8U ? labelBoxes<std::uint8_t>(labels)
                                                 : labelBoxes<std::int32_t>(labels);
    LabelRegions regions;
    cv::Mat mask;
    std::vector<std::vector<cv::Point>> pieces;
    for (const auto& [label, box] : boxes) {
        const cv::Rect area(box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1);
        cv::compare(labels(area), cv::Scalar(label), mask, cv::CMP_EQ);
        pieces.clear();
        cv::findContours(mask, pieces, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, area.tl());
        std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
            return std::pair(a.front().y, a.front().x) < std::pair(b.front().y, b.front().x);
        });
        for (const std::vector<cv::Point>& piece : pieces) {
            regions.labels.push_back(label);
            for (const cv::Point& p : piece) regions.points.emplace_back(p.x, p.y);
            regions.starts.push_back(regions.points.size());
        }
    }
    return regions;
}

// The image in the narrowest type that holds its labels.
cv::Mat narrowest(const cv::Mat& labels) {
    double most = 0;
    cv::minMaxLoc(labels, nullptr, &most);
    if (most > 65535) return labels;
    cv::Mat narrow;
    labels.convertTo(narrow, most > 255 ? CV_16U : CV_8U);
    return narrow;
}

LabelRegions onePass(const cv::Mat& labels) {
    salient::Result<LabelRegions> regions =
        salient::regionsFromLabels(salient::testing::labelView(labels));
    if (!regions.ok()) {
        std::fprintf(stderr, "%s\n", regions.message().c_str());
        std::abort();
    }
    return std::move(regions).value();
}

bool same(const LabelRegions& a, const LabelRegions& b) {
    return a.labels == b.labels && a.starts == b.starts && a.points == b.points;
}

constexpr int kRows = 3000;
constexpr int kCols = 4000;

// Each image made once, on first use.
const cv::Mat& image(const std::string& name, const std::function<cv::Mat()>& make) {
    static std::map<std::string, cv::Mat> made;
    auto found = made.find(name);
    if (found == made.end()) found = made.emplace(name, narrowest(make())).first;
    return found->second;
}

void run(benchmark::State& state, const cv::Mat& labels, bool before) {
    static std::map<const void*, bool> checked;
    if (!before && !checked[labels.data] && labels.total() <= std::size_t{kRows} * kCols &&
        state.range(0) != 0) {
        checked[labels.data] = true;
        if (!same(onePass(labels), perLabelRegions(labels))) {
            state.SkipWithError("the two forms differ");
            return;
        }
    }
    std::size_t regions = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        const LabelRegions traced = before ? perLabelRegions(labels) : onePass(labels);
        regions = traced.size();
        points = traced.points.size();
        benchmark::DoNotOptimize(traced.points.data());
    }
    state.counters["regions"] = static_cast<double>(regions);
    state.counters["points"] = static_cast<double>(points);
    state.counters["per_pixel"] = benchmark::Counter(
        static_cast<double>(labels.total()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Case {
    const char* name;
    bool compared;  // also run in the per-label form (too slow on the worst cases)
    std::function<cv::Mat()> make;
};

const Case kCases[] = {
    {"Stripes4px", true,
     [] { return testing::stripeLabels(kRows, kCols, 4, testing::Stripes::kDiagonals); }},
    {"Stripes18px", true,
     [] { return testing::stripeLabels(kRows, kCols, 18, testing::Stripes::kDiagonals); }},
    {"Discs5000", true, [] { return testing::discLabels(kRows, kCols, 5000, 1); }},
    {"Rings2px", true, [] { return testing::ringLabels(kRows, kCols, 2); }},
    {"PixelEach2000x1500", false, [] { return testing::pixelLabels(1500, 2000); }},
    {"OppositeCorners", false, [] { return testing::oppositeCornerLabels(kRows, kCols); }},
    {"Stripes1px", false,
     [] { return testing::stripeLabels(kRows, kCols, 1, testing::Stripes::kDiagonals); }},
    {"Checkerboard", false, [] { return testing::checkerboardLabels(kRows, kCols); }},
    {"Spiral", false, [] { return testing::spiralLabels(kRows, kCols); }},
    {"NestedRings", false, [] { return testing::nestedRingLabels(kRows, kCols); }},
};

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : kCases) {
        const std::string name = c.name;
        const auto make = c.make;
        if (c.compared) {
            benchmark::RegisterBenchmark(
                ("PerLabel/" + name).c_str(),
                [name, make](benchmark::State& state) { run(state, image(name, make), true); })
                ->Arg(0)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(
            ("OnePass/" + name).c_str(),
            [name, make](benchmark::State& state) { run(state, image(name, make), false); })
            ->Arg(c.compared ? 1 : 0)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
