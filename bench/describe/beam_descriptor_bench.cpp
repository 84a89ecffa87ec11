// Describing pixel-traced contours, timed per turning angle, next to the floor every turning
// angle pays: two std::atan2 calls over the same (dy, dx) arguments, precomputed (and, for
// reference, the same plus the weight's exp); the kernels that describe whole contours on the
// description bench's 500 traced regions, per turning angle; and the whole run over many small
// regions, with the process's peak memory, which must not grow with their number.
//   beam_descriptor_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "description_bench_support.hpp"
#include "programs/describe_regions_run.hpp"
#include "support/traced_shapes.hpp"

namespace {

using salient::Contour;

// A traced blob of exactly `points` points: the tracer's length only follows its request roughly,
// so requests and shapes are tried until one fits.
Contour tracedContour(int points) {
    for (std::uint32_t seed = 1; seed < 50; ++seed) {
        for (int approx = points / 2; approx <= points; ++approx) {
            salient::testing::TracedShape shape;
            shape.approxPoints = approx;
            shape.seed = seed;
            Contour contour = salient::testing::traceShape(shape);
            if (contour.size() == static_cast<std::size_t>(points)) return contour;
            if (contour.size() > static_cast<std::size_t>(points)) break;
        }
    }
    return {};
}

// Turning angles that describing every point of `contour` takes.
double turningAngles(const Contour& contour) {
    const auto n = static_cast<std::int32_t>(contour.size());
    return static_cast<double>(n) * (salient::descriptorWindowCount(n) - 1);
}

void setCounters(benchmark::State& state, const Contour& contour) {
    state.counters["points"] = static_cast<double>(contour.size());
    // Seconds per turning angle, shown in the time column's units.
    state.counters["per_angle"] =
        benchmark::Counter(turningAngles(contour), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_DescribeContour(benchmark::State& state) {
    const Contour contour = tracedContour(static_cast<int>(state.range(0)));
    if (contour.empty()) {
        state.SkipWithError("no traced shape of that length");
        return;
    }
    const auto n = static_cast<std::int32_t>(contour.size());
    const std::int32_t windowCount = salient::descriptorWindowCount(n);
    std::vector<double> values(contour.size() * salient::kNumBins);
    for (auto _ : state) {
        for (std::int32_t j = 0; j < n; ++j) {
            salient::computeBeamDescriptor(
                contour, j, windowCount,
                std::span<double>(values.data() + static_cast<std::size_t>(j) * salient::kNumBins,
                                  salient::kNumBins));
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, contour);
}

// The libm arguments of the turning angles of points [first, last), five per turning angle: the
// forward (dy, dx), the backward (dy, dx), and the weight's exponent 0.3 * (i - h).
constexpr std::size_t kArgumentsPerAngle = 5;

void gatherArguments(const Contour& contour, std::int32_t first, std::int32_t last,
                     std::int32_t windowCount, std::vector<double>& arguments) {
    const auto n = static_cast<std::int64_t>(contour.size());
    arguments.clear();
    for (std::int32_t j = first; j < last; ++j) {
        const salient::Point p = contour[static_cast<std::size_t>(j)];
        for (std::int32_t i = 1; i < windowCount; ++i) {
            const salient::Point f = contour[static_cast<std::size_t>((j + std::int64_t{i}) % n)];
            const salient::Point b =
                contour[static_cast<std::size_t>((j - std::int64_t{i} + n) % n)];
            arguments.push_back(static_cast<double>(f.y - p.y));
            arguments.push_back(static_cast<double>(f.x - p.x));
            arguments.push_back(static_cast<double>(b.y - p.y));
            arguments.push_back(static_cast<double>(b.x - p.x));
            arguments.push_back(0.3 * static_cast<double>(i - windowCount / 2));
        }
    }
}

// Two atan2 per turning angle over precomputed arguments; with `withExp`, also the weight's exp.
template <bool withExp>
void libmBaseline(benchmark::State& state) {
    const Contour contour = tracedContour(static_cast<int>(state.range(0)));
    if (contour.empty()) {
        state.SkipWithError("no traced shape of that length");
        return;
    }
    const auto n = static_cast<std::int32_t>(contour.size());
    const std::int32_t windowCount = salient::descriptorWindowCount(n);
    // The arguments of all points would take over a gigabyte at 8,000 points; they are gathered a
    // block of points at a time with the clock stopped.
    constexpr std::int32_t kBlock = 64;
    std::vector<double> arguments;
    arguments.reserve(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(windowCount) *
                      kArgumentsPerAngle);
    for (auto _ : state) {
        for (std::int32_t first = 0; first < n; first += kBlock) {
            state.PauseTiming();
            gatherArguments(contour, first, std::min(first + kBlock, n), windowCount, arguments);
            state.ResumeTiming();
            for (std::size_t k = 0; k < arguments.size(); k += kArgumentsPerAngle) {
                double forward = std::atan2(arguments[k], arguments[k + 1]);
                double backward = std::atan2(arguments[k + 2], arguments[k + 3]);
                benchmark::DoNotOptimize(forward);
                benchmark::DoNotOptimize(backward);
                if constexpr (withExp) {
                    double e = std::exp(arguments[k + 4]);
                    benchmark::DoNotOptimize(e);
                }
            }
        }
    }
    setCounters(state, contour);
}

// The baseline: the two atan2 every turning angle takes.
void BM_TwoAtan2Baseline(benchmark::State& state) { libmBaseline<false>(state); }
// For reference: the same with the weight's exp, the whole libm work the descriptor must do.
void BM_TwoAtan2ExpReference(benchmark::State& state) { libmBaseline<true>(state); }

BENCHMARK(BM_DescribeContour)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoAtan2Baseline)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoAtan2ExpReference)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// computeBeamDescriptors on one thread over the 500 traced regions of 200 to 3,000 points that
// bench/programs/description/run-describe-bench.sh describes, on the kernel numbered by the
// argument (DescriptorKernel's order: 2 portable, 3 AVX2, 4 AVX-512). per_angle is the kernel's
// time per turning angle taken.
void BM_DescribeTracedRegions(benchmark::State& state) {
    const auto path = static_cast<salient::DescriptorKernel>(state.range(0));
    if (!salient::isKernelSupported(path)) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    static const std::vector<Contour> regions = salient::bench::tracedRegions(500, 200, 3000);
    std::size_t largest = 0;
    double angles = 0;
    for (const Contour& contour : regions) {
        largest = std::max(largest, contour.size());
        angles += turningAngles(contour);
    }
    std::vector<double> values(largest * salient::kNumBins);
    for (auto _ : state) {
        for (const Contour& contour : regions) {
            salient::computeBeamDescriptors(
                contour, std::span<double>(values.data(), contour.size() * salient::kNumBins),
                path);
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(salient::kernelName(path));
    state.counters["per_angle"] = benchmark::Counter(
        angles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DescribeTracedRegions)
    ->Arg(static_cast<int>(salient::DescriptorKernel::kPortable))
    ->Arg(static_cast<int>(salient::DescriptorKernel::kAvx2))
    ->Arg(static_cast<int>(salient::DescriptorKernel::kAvx512))
    ->Unit(benchmark::kMillisecond);

// A stream that throws away what it is given: the run prints one line per short region.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A region file of `count` regions of 20 points each, written once per size.
std::string regionFile(std::int64_t count) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("beam_bench_" + std::to_string(count) + ".region"))
                                 .string();
    salient::Result<salient::BinaryWriter> created = salient::BinaryWriter::create(path);
    if (!created.ok()) return {};
    salient::BinaryWriter out = std::move(created).value();
    out.writeInt32(static_cast<std::int32_t>(count));
    for (std::int64_t r = 0; r < count; ++r) {
        out.writeInt32(static_cast<std::int32_t>(r));
        out.writeInt32(20);
        for (int i = 0; i < 20; ++i) {
            out.writeInt32(static_cast<std::int32_t>(r % 1000) + (i < 10 ? i : 20 - i));
            out.writeInt32(i < 10 ? 0 : 3);
        }
        out.writeInt32(0);
    }
    if (!out.close().ok()) return {};
    return path;
}

void BM_DescribeRegionsRun(benchmark::State& state) {
    const std::string path = regionFile(state.range(0));
    if (path.empty()) {
        state.SkipWithError("cannot write the region file");
        return;
    }
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const std::string base = std::filesystem::path(path).stem().string();
    const char* args[] = {"describe-regions", dir.c_str(), dir.c_str(), base.c_str()};
    NullBuffer nothing;
    std::ostream console(&nothing);
    std::istringstream input;
    for (auto _ : state) {
        if (salient::runDescribeRegions(args, input, console) != 0) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    state.counters["peak_rss_kB"] = static_cast<double>(peakResidentKilobytes());
    std::filesystem::remove(path);
    std::filesystem::remove(dir + "/" + base + ".beam_desc");
}

// The smaller file first: the peak memory after the larger one must stay where it was.
BENCHMARK(BM_DescribeRegionsRun)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
