// readContourText over contour texts in memory, on every path this processor supports. Each
// benchmark ContourText/NAME runs, per iteration, one read on every path in a rotating order, so
// each round sees the same load; counters give each path's median nanoseconds per point and MB/s.
// Every read's points are compared with the scalar path's: any difference ends the benchmark with
// an error. A summary table follows the run.
// contour_text_bench [--rounds=N] [benchmark flags]: N rounds (iterations) per text, 11 by
// default. The texts are made in memory from fixed seeds, in the written form ("%d\n", then
// "%d %d " per pair):
//   blob-5000000        boundaries of blobs about 5,000 pixels across, traced one after another
//   signed-blob-5000000 the same, centred on the origin (about half the numbers negative)
//   wide-5000000        the bench set's blob of 5,000,000 points (numbers of up to 7 digits)
//   int32-1000000       coordinates drawn uniformly from the whole 32-bit range
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_contours.hpp"
#include "contour/contour_text.hpp"
#include "contour/contour_text_writer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

int rounds = 11;

std::vector<salient::ContourTextKernel> supportedPaths() {
    std::vector<salient::ContourTextKernel> paths;
    for (const salient::ContourTextKernel path :
         {salient::ContourTextKernel::kScalar, salient::ContourTextKernel::kWord,
          salient::ContourTextKernel::kAvx2}) {
        if (salient::isKernelSupported(path)) paths.push_back(path);
    }
    return paths;
}

constexpr std::size_t kPoints = 5'000'000;

// Blobs of about 14,000 points (a radius of about 2,500 pixels) from consecutive seeds, each
// walked once round, until `kPoints` points are reached.
salient::Contour smallBlobs() {
    salient::Contour contour;
    contour.reserve(kPoints);
    for (std::uint32_t seed = 1; contour.size() < kPoints; ++seed) {
        const salient::Contour blob = salient::bench::tracedBlob(14'000, seed);
        contour.insert(contour.end(), blob.begin(),
                       blob.begin() + static_cast<std::ptrdiff_t>(
                                          std::min(blob.size(), kPoints - contour.size())));
    }
    return contour;
}

salient::Contour benchText(const std::string& name) {
    if (name == "blob-5000000") return smallBlobs();
    if (name == "signed-blob-5000000") {
        salient::Contour contour = smallBlobs();
        for (salient::Point& p : contour) p = {p.x - 2'500, p.y - 2'500};
        return contour;
    }
    if (name == "wide-5000000") return salient::bench::makeBenchContour("blob-5000000");
    std::mt19937 random(20261221);
    std::uniform_int_distribution<std::int32_t> coordinate(INT32_MIN, INT32_MAX);
    salient::Contour contour(1'000'000);
    for (salient::Point& p : contour) p = {coordinate(random), coordinate(random)};
    return contour;
}

const char* const kTexts[] = {"blob-5000000", "signed-blob-5000000", "wide-5000000",
                              "int32-1000000"};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct SummaryRow {
    std::string name;
    std::size_t points = 0;
    std::size_t bytes = 0;
    std::vector<double> nsPerPoint;  // per supported path
};

std::vector<SummaryRow> summary;

void BM_ContourText(benchmark::State& state, const std::string& name) {
    const salient::Contour contour = benchText(name);
    const std::string text = salient::formatContourText(contour);
    const std::vector<salient::ContourTextKernel> paths = supportedPaths();
    std::vector<std::vector<double>> seconds(paths.size());
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::size_t p = (first + i) % paths.size();
            const auto start = Clock::now();
            salient::Result<salient::ContourText> read =
                salient::readContourText(text, name, salient::kContourTextBlockSize, paths[p]);
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            benchmark::DoNotOptimize(read.ok() ? read.value().contour.data() : nullptr);
            if (!read.ok() || read.value().contour != contour) {
                const std::string message = std::string(salient::kernelName(paths[p])) +
                                            ": the points differ from the text's (" +
                                            read.message() + ")";
                std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
                state.SkipWithError(message.c_str());
                return;
            }
            seconds[p].push_back(elapsed);
        }
        first = (first + 1) % paths.size();
    }
    SummaryRow row{name, contour.size(), text.size(), {}};
    for (std::size_t p = 0; p < paths.size(); ++p) {
        const std::string pathName(salient::kernelName(paths[p]));
        const double s = median(seconds[p]);
        row.nsPerPoint.push_back(1e9 * s / static_cast<double>(contour.size()));
        state.counters[pathName + "_ns/pt"] = row.nsPerPoint.back();
        state.counters[pathName + "_MB/s"] = static_cast<double>(text.size()) / s / 1e6;
    }
    summary.push_back(std::move(row));
}

void printSummary() {
    if (summary.empty()) return;
    const std::vector<salient::ContourTextKernel> paths = supportedPaths();
    std::printf(
        "\nreadContourText over memory: medians of %d alternating rounds, ns per point (MB/s); "
        "points identical on every path; auto runs %s\n\n",
        rounds,
        std::string(salient::kernelName(salient::resolveKernel(salient::ContourTextKernel::kAuto)))
            .c_str());
    std::printf("| text | points | MB |");
    for (const auto path : paths) {
        std::printf(" %s |", std::string(salient::kernelName(path)).c_str());
    }
    std::printf("\n|---|---:|---:|");
    for (std::size_t i = 0; i < paths.size(); ++i) std::printf("---:|");
    std::printf("\n");
    for (const SummaryRow& row : summary) {
        std::printf("| %s | %zu | %.1f |", row.name.c_str(), row.points,
                    static_cast<double>(row.bytes) / 1e6);
        for (const double ns : row.nsPerPoint) {
            const double mbPerSecond =
                static_cast<double>(row.bytes) / (ns * static_cast<double>(row.points)) * 1e3;
            std::printf(" %.2f (%.0f) |", ns, mbPerSecond);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            ++i;
            continue;
        }
        std::memmove(argv + i, argv + i + 1, sizeof(char*) * static_cast<std::size_t>(argc - i));
        --argc;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const char* name : kTexts) {
        benchmark::RegisterBenchmark(("ContourText/" + std::string(name)).c_str(), BM_ContourText,
                                     std::string(name))
            ->Iterations(rounds)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
