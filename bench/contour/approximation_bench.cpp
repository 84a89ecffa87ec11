// approximatePolyline on every path this processor supports next to cv::approxPolyDP (open curve,
// the contour viewed without a copy as an n x 1 CV_32SC2 Mat), on the large bench contours at
// precisions 0.5, 2.5 and 10. Each benchmark Approximation/NAME/PRECISION runs, per iteration, one
// call of every variant in a rotating order, so each round sees the same load; counters give each
// variant's median milliseconds and, per path, the median of the rounds' cv / path ratios. Every
// call's vertices are compared with OpenCV's, and each path's positions with the contour: any
// difference ends the benchmark with an error. A summary table with the targets follows the run.
// approximation_bench [--bench_dir=DIR] [--rounds=N] [benchmark flags]: reads DIR/NAME.txt as
// generate_bench_contours writes them (default: makes the contours in memory); N rounds
// (iterations) per benchmark, 11 by default.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench_contours.hpp"
#include "contour/contour_text.hpp"
#include "contour/douglas_peucker.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string benchDir;
int rounds = 11;

const char* const kContours[] = {"blob-5000000", "blob-1000000", "spiral-1000000"};
const double kPrecisions[] = {0.5, 2.5, 10.0};

// cv / ours at least this much, judged on the path the tool runs (kAuto); 0 where none is set.
double targetRatio(const std::string& name, double precision) {
    // Comparing doubles with == works here because the precisions come unchanged from kPrecisions
    // and 0.5, 2.5 and 10 are exact in binary.
    if (precision == 2.5) {
        if (name == "blob-5000000" || name == "spiral-1000000") return 3.0;
        if (name == "blob-1000000") return 2.5;
    }
    if (name == "blob-5000000" && (precision == 0.5 || precision == 10.0)) return 2.0;
    return 0.0;
}

// The order is part of the contract: kAuto comes last, and printSummary takes the last ratio of a
// row as the one to judge. Results are stored by index into this list, so the benchmark and the
// table must both use it.
std::vector<salient::ApproximationKernel> supportedPaths() {
    std::vector<salient::ApproximationKernel> paths;
    for (const salient::ApproximationKernel path :
         {salient::ApproximationKernel::kPortable, salient::ApproximationKernel::kAvx2Wide,
          salient::ApproximationKernel::kAvx2Narrow, salient::ApproximationKernel::kAuto}) {
        if (salient::isKernelSupported(path)) paths.push_back(path);
    }
    return paths;
}

// Loads or makes each contour once and keeps it for all precisions. A std::map never moves its
// elements on insertion, so a returned reference stays valid while other contours are added.
const salient::Contour& benchContour(const std::string& name) {
    static std::map<std::string, salient::Contour> contours;
    auto found = contours.find(name);
    if (found != contours.end()) return found->second;
    salient::Contour contour;
    if (benchDir.empty()) {
        contour = salient::bench::makeBenchContour(name);
    } else {
        const std::string path = benchDir + "/" + name + ".txt";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        salient::Result<salient::ContourText> read = salient::readContourText(fd, path);
        if (fd >= 0) ::close(fd);
        if (fd < 0 || !read.ok()) {
            std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), read.message().c_str());
            // An unreadable contour file ends the whole process, so the remaining benchmarks do
            // not run and no summary appears.
            std::exit(1);
        }
        contour = std::move(read).value().contour;
    }
    return contours.emplace(name, std::move(contour)).first->second;
}

// Takes a copy, so sorting leaves the caller's samples in round order. An even count averages the
// middle two: {4, 1, 3, 2} gives 2.5. No samples give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

bool sameVertices(const std::vector<cv::Point>& reference, const salient::Contour& ours) {
    if (reference.size() != ours.size()) return false;
    for (std::size_t k = 0; k < ours.size(); ++k) {
        if (reference[k].x != ours[k].x || reference[k].y != ours[k].y) return false;
    }
    return true;
}

// Each position must be an index into the contour whose point equals the vertex. The negative test
// comes before the cast to size_t, and the range test before the access.
bool positionsMatch(const salient::Contour& contour, const salient::Approximation& result) {
    if (result.positions.size() != result.vertices.size()) return false;
    for (std::size_t k = 0; k < result.vertices.size(); ++k) {
        const std::int32_t at = result.positions[k];
        if (at < 0 || static_cast<std::size_t>(at) >= contour.size() ||
            contour[static_cast<std::size_t>(at)] != result.vertices[k]) {
            return false;
        }
    }
    return true;
}

// One benchmark's results. Both vectors follow the order of supportedPaths(), so index p means the
// same path in each.
struct SummaryRow {
    std::string name;
    double precision = 0;
    std::size_t vertices = 0;
    double cvMs = 0;
    std::vector<double> pathMs;     // per supported path
    std::vector<double> cvPerPath;  // median of per-round ratios, per supported path
};

// Filled as benchmarks finish and read by printSummary after the run. A benchmark that stops with
// an error adds no row.
std::vector<SummaryRow> summary;

// Google Benchmark's own time column covers a whole iteration, meaning every variant plus the
// comparisons. The separate timings are in the counters, taken from the clock around each call.
void BM_Approximation(benchmark::State& state, const std::string& name, double precision) {
    const salient::Contour& contour = benchContour(name);
    const std::vector<salient::ApproximationKernel> paths = supportedPaths();
    const std::size_t variants = paths.size() + 1;  // variant 0 is OpenCV
    // The Mat points into the contour's memory, so the contour must outlive it and Point must be
    // laid out as two 32-bit integers, x then y. The const_cast is needed because the constructor
    // takes a void*; approxPolyDP only reads its input.
    const cv::Mat curve(static_cast<int>(contour.size()), 1, CV_32SC2,
                        const_cast<salient::Point*>(contour.data()));
    std::vector<cv::Point> reference;
    std::vector<salient::Approximation> ours(paths.size());
    salient::ApproximationWorkspace workspace;
    std::vector<std::vector<double>> seconds(variants);
    std::vector<std::vector<double>> ratios(paths.size());
    std::vector<double> round(variants);
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < variants; ++i) {
            // With five variants and first = 1 the order is 1, 2, 3, 4, 0, so OpenCV runs last in
            // that round.
            const std::size_t v = (first + i) % variants;
            const auto start = Clock::now();
            if (v == 0) {
                cv::approxPolyDP(curve, reference, precision, false);
                benchmark::DoNotOptimize(reference.data());
            } else {
                const salient::ApproximationOptions options{false, paths[v - 1]};
                if (salient::approximatePolyline(contour, precision, options, ours[v - 1],
                                                 workspace) != salient::ApproximationStatus::kOk) {
                    // SkipWithError does not leave the function, so the return is needed to stop
                    // here and keep the row out of the summary.
                    state.SkipWithError("approximatePolyline did not return kOk");
                    return;
                }
                benchmark::DoNotOptimize(ours[v - 1].vertices.data());
            }
            // Stored by variant, not by turn, so the ratios below pair the right times whatever
            // the rotation was.
            round[v] = std::chrono::duration<double>(Clock::now() - start).count();
        }
        first = (first + 1) % variants;
        // Checking waits until the whole round is done: in a rotated round a path can run before
        // OpenCV has filled reference for that round. It also keeps the comparisons out of the
        // timed spans.
        for (std::size_t p = 0; p < paths.size(); ++p) {
            if (!sameVertices(reference, ours[p].vertices)) {
                const std::string message = std::string(salient::kernelName(paths[p])) +
                                            ": vertices differ from cv::approxPolyDP's";
                std::fprintf(stderr, "%s/%g: %s (%zu against %zu vertices)\n", name.c_str(),
                             precision, message.c_str(), ours[p].vertices.size(), reference.size());
                state.SkipWithError(message.c_str());
                return;
            }
            if (!positionsMatch(contour, ours[p])) {
                const std::string message = std::string(salient::kernelName(paths[p])) +
                                            ": a position does not hold its vertex";
                std::fprintf(stderr, "%s/%g: %s\n", name.c_str(), precision, message.c_str());
                state.SkipWithError(message.c_str());
                return;
            }
            // Both times come from the same round, so a load that slows the whole round largely
            // cancels: 30 / 10 ms and 60 / 20 ms both give 3. Above 1 the path is faster than
            // OpenCV.
            ratios[p].push_back(round[0] / round[p + 1]);
        }
        for (std::size_t v = 0; v < variants; ++v) seconds[v].push_back(round[v]);
    }
    SummaryRow row{name, precision, reference.size(), 1e3 * median(seconds[0]), {}, {}};
    state.counters["vertices"] = static_cast<double>(reference.size());
    state.counters["cv_ms"] = row.cvMs;
    for (std::size_t p = 0; p < paths.size(); ++p) {
        const std::string pathName = salient::kernelName(paths[p]);
        // The offset of one skips variant 0, OpenCV, which has no entry in paths or ratios.
        row.pathMs.push_back(1e3 * median(seconds[p + 1]));
        row.cvPerPath.push_back(median(ratios[p]));
        state.counters[pathName + "_ms"] = row.pathMs.back();
        state.counters["cv/" + pathName] = row.cvPerPath.back();
    }
    summary.push_back(std::move(row));
}

void printSummary() {
    if (summary.empty()) return;
    const std::vector<salient::ApproximationKernel> paths = supportedPaths();
    std::printf(
        "\ncv::approxPolyDP against approximatePolyline: medians of %d alternating rounds; "
        "cv / path is the median of the rounds' ratios; vertices identical on every call\n\n",
        rounds);
    std::printf("| contour | precision | vertices | cv ms |");
    for (const auto path : paths) std::printf(" %s ms |", salient::kernelName(path));
    for (const auto path : paths) std::printf(" cv / %s |", salient::kernelName(path));
    std::printf(" target (cv / auto) |\n|---|---:|---:|---:|");
    // Two columns per path, milliseconds and ratio, must match the header cells above; the four
    // leading columns and the target are written separately.
    for (std::size_t i = 0; i < 2 * paths.size(); ++i) std::printf("---:|");
    std::printf("---|\n");
    for (const SummaryRow& row : summary) {
        std::printf("| %s | %g | %zu | %.2f |", row.name.c_str(), row.precision, row.vertices,
                    row.cvMs);
        for (const double ms : row.pathMs) std::printf(" %.2f |", ms);
        for (const double ratio : row.cvPerPath) std::printf(" %.2f |", ratio);
        const double target = targetRatio(row.name, row.precision);
        // A target of 0 leaves the cell blank, as for blob-1000000 at precision 0.5.
        if (target == 0 || row.cvPerPath.empty()) {
            std::printf(" |\n");
        } else {
            // The unrounded ratio is judged, so 2.996 against a target of 3 prints as 3.00 and
            // still counts as not met.
            const bool met = row.cvPerPath.back() >= target;  // kAuto is registered last
            std::printf(" >= %g: %s |\n", target, met ? "met" : "NOT MET");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own flags are taken out of argv before the library parses it, since
    // ReportUnrecognizedArguments would reject them. After a removal i stays put, because the next
    // argument has moved into its slot.
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--bench_dir=", 12) == 0) {
            benchDir = argv[i] + 12;
        } else if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            // atoi gives 0 for text that is not a number, so such values, zero and negatives all
            // become one round.
            rounds = std::max(1, std::atoi(argv[i] + 9));
        } else {
            ++i;
            continue;
        }
        // Moves the later arguments down together with the null pointer that ends argv: with argc
        // = 4 and i = 1, three pointers move. The ranges overlap, hence memmove.
        std::memmove(argv + i, argv + i + 1, sizeof(char*) * static_cast<std::size_t>(argc - i));
        --argc;
    }
    // Turns off OpenCV's own threading, so its calls run on the calling thread.
    cv::setNumThreads(0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const char* name : kContours) {
        for (const double precision : kPrecisions) {
            char label[96];
            std::snprintf(label, sizeof label, "Approximation/%s/%g", name, precision);
            // The fixed iteration count makes one iteration one round and stops the library from
            // choosing its own number, so rounds must be parsed before this point.
            benchmark::RegisterBenchmark(label, BM_Approximation, std::string(name), precision)
                ->Iterations(rounds)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
