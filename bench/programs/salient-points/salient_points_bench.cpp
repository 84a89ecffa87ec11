// The salient-point tool's phases in-process, on the bench contours (the same bytes the timing
// script writes to files), single-threaded as the tool runs:
//   Parse/NAME       readContourText over the text in memory (bytes_per_second is the parse rate)
//   Read/NAME        readContourText from the file through its descriptor, as the tool reads it
//   Approximate/NAME approximateContour at precision 2.5
//   MapIndices/NAME  findSalientIndices
//   Write/NAME       the index-mode salient-point file through FileWriter
//   Run/NAME         the whole run through runSalientPoints, console discarded
//   Phases/NAME      one run phase by phase; counters give each phase's milliseconds and
//                    "rest_per_approx", the time of everything but the approximation over its time
// salient_points_bench [--bench_dir=DIR] [--warm_heap] [benchmark flags]: the files go to DIR
// (default: a fresh folder under /tmp, removed at exit). --warm_heap keeps freed memory in the
// process, so a repeated phase finds its arrays already mapped: the phase's own speed without the
// kernel's first-touch page faults, which a fresh process always pays.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "bench_contours.hpp"
#include "contour/contour.hpp"
#include "io/io.hpp"
#include "programs/salient_points_run.hpp"

namespace {

// Shared by the cached approximation and the timed ones, so that all of them work on the same
// vertices. BM_Run passes the same value as text, and the two must change together.
constexpr double kPrecision = 2.5;

// Set by main before the benchmarks run; benchInput and the output paths are built from it.
std::string benchDir;

// One contour in each form a phase starts from, so that a phase can be timed without running the
// ones before it.
struct BenchInput {
    std::string text;
    std::string path;  // the text as a file
    salient::Contour contour;
    salient::Contour approximation;
};

// Builds an input on first use and keeps it for the life of the process, so a filtered run
// prepares only the contours it needs. Callers fetch it before their timing loop. The returned
// reference stays valid as more inputs are added, because std::map does not move its elements.
const BenchInput& benchInput(const std::string& name) {
    static std::map<std::string, BenchInput> inputs;
    auto found = inputs.find(name);
    if (found != inputs.end()) return found->second;
    BenchInput input;
    input.contour = salient::bench::makeBenchContour(name);
    input.text = salient::formatContourText(input.contour);
    input.path = benchDir + "/" + name + ".txt";
    std::FILE* file = std::fopen(input.path.c_str(), "wb");
    // fclose comes last because buffered bytes may be written only then, so a full disk can show
    // up as late as the close. The file must be complete before a benchmark reads it back.
    if (file == nullptr ||
        std::fwrite(input.text.data(), 1, input.text.size(), file) != input.text.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", input.path.c_str());
        std::exit(1);
    }
    input.approximation = salient::approximateContour(input.contour, kPrecision);
    return inputs.emplace(name, std::move(input)).first->second;
}

// Opening and closing the file are part of what the callers time.
salient::Result<salient::ContourText> readFile(const BenchInput& input) {
    const int fd = ::open(input.path.c_str(), O_RDONLY | O_CLOEXEC);
    salient::Result<salient::ContourText> read = salient::readContourText(fd, input.path);
    ::close(fd);
    return read;
}

// Writes the vertex count on a line of its own, then the indices: vertices at contour positions 0,
// 5 and 9 give a count of 3 followed by 0 5 9. The index mapping is done here too, so its cost is
// part of the caller's time. The appends are not checked one by one; the status of close decides
// the result.
bool writeIndices(const std::string& path, const salient::Contour& contour,
                  const salient::Contour& approximation) {
    salient::Result<salient::FileWriter> opened = salient::FileWriter::create(path);
    if (!opened.ok()) return false;
    salient::FileWriter out = std::move(opened).value();
    out.appendNumber(static_cast<std::int32_t>(approximation.size()), '\n');
    for (const std::int32_t index : salient::findSalientIndices(contour, approximation)) {
        out.appendNumber(index, ' ');
    }
    return out.close().ok();
}

// SkipWithError marks the benchmark as failed but does not leave the calling function. A caller
// that would go on to use a failed result has to break out itself, as BM_Phases does.
void check(benchmark::State& state, bool ok, const char* what) {
    if (!ok) state.SkipWithError(what);
}

// The result is created and destroyed inside the loop, so allocating and freeing the contour count
// towards the time. DoNotOptimize keeps the compiler from dropping the work, and value() is
// touched only when the read succeeded.
void BM_Parse(benchmark::State& state, const std::string& name) {
    const BenchInput& input = benchInput(name);
    for (auto _ : state) {
        salient::Result<salient::ContourText> read = salient::readContourText(input.text, name);
        benchmark::DoNotOptimize(read.ok() ? read.value().contour.data() : nullptr);
        check(state, read.ok(), "parse failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.text.size()));
}

void BM_Read(benchmark::State& state, const std::string& name) {
    const BenchInput& input = benchInput(name);
    for (auto _ : state) {
        salient::Result<salient::ContourText> read = readFile(input);
        benchmark::DoNotOptimize(read.ok() ? read.value().contour.data() : nullptr);
        check(state, read.ok(), "read failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.text.size()));
}

void BM_Approximate(benchmark::State& state, const std::string& name) {
    const BenchInput& input = benchInput(name);
    for (auto _ : state) {
        salient::Contour approximation = salient::approximateContour(input.contour, kPrecision);
        benchmark::DoNotOptimize(approximation.data());
    }
    // Taken from the cached approximation, which has the same contour and precision as the timed
    // one, so nothing needs to be carried out of the loop.
    state.counters["vertices"] = static_cast<double>(input.approximation.size());
}

void BM_MapIndices(benchmark::State& state, const std::string& name) {
    const BenchInput& input = benchInput(name);
    for (auto _ : state) {
        salient::SalientIndices indices =
            salient::findSalientIndices(input.contour, input.approximation);
        benchmark::DoNotOptimize(indices.data());
    }
}

// The time includes findSalientIndices, called inside writeIndices; compare with MapIndices to
// judge the share of the file output.
void BM_Write(benchmark::State& state, const std::string& name) {
    const BenchInput& input = benchInput(name);
    const std::string out = benchDir + "/" + name + ".out";
    for (auto _ : state)
        check(state, writeIndices(out, input.contour, input.approximation), "write");
}

void BM_Run(benchmark::State& state, const std::string& name) {
    const BenchInput& input = benchInput(name);
    const std::string out = benchDir + "/" + name + ".out";
    const char* args[] = {"salient-points", input.path.c_str(), out.c_str(), "2.5", "1"};
    // A stream without a buffer starts in a failed state, so console output is dropped without
    // being formatted into anything.
    std::ostream discard(nullptr);
    for (auto _ : state) check(state, salient::runSalientPoints(args, discard) == 0, "run failed");
}

// The clock readings are shared between neighbouring phases, so the three times add up without
// gaps. The contours are freed at the end of each iteration, after t3: that cost is in the
// benchmark's own time but not in the counters.
void BM_Phases(benchmark::State& state, const std::string& name) {
    using Clock = std::chrono::steady_clock;
    const BenchInput& input = benchInput(name);
    const std::string out = benchDir + "/" + name + ".out";
    double readSeconds = 0;
    double approxSeconds = 0;
    double restSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        salient::Result<salient::ContourText> read = readFile(input);
        const auto t1 = Clock::now();
        // Leaves before value() is used, since a failed read holds no contour.
        if (!read.ok()) {
            check(state, false, "read failed");
            break;
        }
        const salient::Contour& contour = read.value().contour;
        const salient::Contour approximation = salient::approximateContour(contour, kPrecision);
        const auto t2 = Clock::now();
        check(state, writeIndices(out, contour, approximation), "write failed");
        const auto t3 = Clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        approxSeconds += std::chrono::duration<double>(t2 - t1).count();
        restSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    // The sums cover all iterations, so dividing by n gives the mean for one run.
    const auto n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = 1e3 * readSeconds / n;
    state.counters["approx_ms"] = 1e3 * approxSeconds / n;
    state.counters["map_write_ms"] = 1e3 * restSeconds / n;
    // Reading, mapping and writing together over the approximation: 2 ms of reading, 1 ms of
    // mapping and writing and 6 ms of approximation give 0.5.
    state.counters["rest_per_approx"] = (readSeconds + restSeconds) / approxSeconds;
    state.counters["read_MB/s"] = static_cast<double>(input.text.size()) * n / readSeconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    bool ownDir = true;
    // Takes this program's own flags out of argv before the benchmark library sees them, as it
    // would report them as unrecognized. The index advances only past arguments that stay.
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--bench_dir=", 12) == 0) {
            benchDir = argv[i] + 12;
            ownDir = false;
        } else if (std::strcmp(argv[i], "--warm_heap") == 0) {
            // Every block from the heap, none handed back to the system.
            mallopt(M_MMAP_MAX, 0);
            mallopt(M_TRIM_THRESHOLD, INT_MAX);
        } else {
            ++i;
            continue;
        }
        // Moves the later arguments down by one together with the closing null pointer: with argc
        // 4 and i 1, the three pointers argv[2] to argv[4]. Index i then holds the next argument,
        // so it is examined without a step forward.
        std::memmove(argv + i, argv + i + 1, sizeof(char*) * static_cast<std::size_t>(argc - i));
        --argc;
    }
    if (ownDir) {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/salient-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return 1;
        benchDir = pattern;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Registration only stores the function and the name; inputs are built when a benchmark first
    // runs, by which time benchDir is set.
    for (const std::string& name : salient::bench::benchContourNames()) {
        benchmark::RegisterBenchmark(("Parse/" + name).c_str(), BM_Parse, name);
        benchmark::RegisterBenchmark(("Read/" + name).c_str(), BM_Read, name);
        benchmark::RegisterBenchmark(("Approximate/" + name).c_str(), BM_Approximate, name);
        benchmark::RegisterBenchmark(("MapIndices/" + name).c_str(), BM_MapIndices, name);
        benchmark::RegisterBenchmark(("Write/" + name).c_str(), BM_Write, name);
        benchmark::RegisterBenchmark(("Run/" + name).c_str(), BM_Run, name);
        benchmark::RegisterBenchmark(("Phases/" + name).c_str(), BM_Phases, name)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only the folder made here is removed; one given with --bench_dir keeps its files.
    if (ownDir) std::filesystem::remove_all(benchDir);
    return 0;
}
