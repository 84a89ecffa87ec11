// tool_timing DIR ROUNDS PRECISION SALIENT BASELINE STARTUP READER: for each bench contour file
// DIR/NAME.txt, runs the four programs one after another, ROUNDS times over (A B C D A B C D ...),
// each as its own process with its output discarded, and prints per program the median wall time
// and the median and largest peak resident memory of its own runs (wait4's rusage), then the
// median ratios. SALIENT and BASELINE run in index mode at PRECISION; their output files must be
// byte for byte the same, or the timing stops with status 1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_contours.hpp"

namespace {

struct RunFigures {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs argv with standard output and error on /dev/null; exits the timing on any failure.
RunFigures runOnce(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        std::exit(1);
    }
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
        std::exit(1);
    }
    return {std::chrono::duration<double>(stop - start).count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: tool_timing DIR ROUNDS PRECISION SALIENT BASELINE STARTUP READER\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int rounds = std::max(1, std::atoi(argv[2]));
    const std::string precision = argv[3];
    const char* labels[] = {"salient-points", "literal baseline", "OpenCV start-up", "read only"};
    constexpr int kPrograms = 4;

    std::printf("%d rounds per file, programs alternating; precision %s, index mode\n\n", rounds,
                precision.c_str());
    std::printf("| contour | points | MB | program | median ms | peak RSS MiB (median / max) |\n");
    std::printf("|---|---:|---:|---|---:|---:|\n");
    std::vector<std::string> ratioLines;
    for (const std::string& name : salient::bench::benchContourNames()) {
        const std::string input = dir + "/" + name + ".txt";
        const std::string toolOut = dir + "/" + name + ".tool.out";
        const std::string baseOut = dir + "/" + name + ".baseline.out";
        const std::vector<std::string> commands[kPrograms] = {
            {argv[4], input, toolOut, precision, "1"},
            {argv[5], input, baseOut, precision, "1"},
            {argv[6]},
            {argv[7], input},
        };
        runOnce(commands[3]);  // the file into the page cache before anything is timed
        std::vector<double> seconds[kPrograms];
        std::vector<double> peak[kPrograms];
        // Per round, the tool's time over each other program's time in the same round.
        std::vector<double> ratio[kPrograms];
        for (int r = 0; r < rounds; ++r) {
            RunFigures got[kPrograms];
            for (int p = 0; p < kPrograms; ++p) {
                got[p] = runOnce(commands[p]);
                seconds[p].push_back(got[p].seconds);
                peak[p].push_back(static_cast<double>(got[p].peakKiB) / 1024.0);
            }
            for (int p = 1; p < kPrograms; ++p) ratio[p].push_back(got[0].seconds / got[p].seconds);
        }
        if (slurp(toolOut) != slurp(baseOut)) {
            std::fprintf(stderr, "%s: salient-points and the baseline wrote different files\n",
                         name.c_str());
            return 1;
        }
        const std::string text = slurp(input);
        const std::string points = text.substr(0, text.find('\n'));
        for (int p = 0; p < kPrograms; ++p) {
            std::printf("| %s | %s | %.1f | %s | %.2f | %.1f / %.1f |\n", name.c_str(),
                        points.c_str(), static_cast<double>(text.size()) / 1e6, labels[p],
                        1e3 * median(seconds[p]), median(peak[p]),
                        *std::max_element(peak[p].begin(), peak[p].end()));
        }
        char line[256];
        std::snprintf(line, sizeof line, "| %s | %.3f | %.3f | %.3f | %.3f | %.3f |", name.c_str(),
                      median(seconds[0]) / median(seconds[1]), median(ratio[1]),
                      median(seconds[0]) / median(seconds[2]), median(ratio[2]),
                      median(seconds[0]) / median(seconds[3]));
        ratioLines.emplace_back(line);
    }
    std::printf(
        "\nRatios of salient-points' time: of the medians, and the median of per-round "
        "ratios\n\n");
    std::printf(
        "| contour | / baseline | (per round) | / start-up | (per round) | / read only |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const std::string& line : ratioLines) std::printf("%s\n", line.c_str());
    return 0;
}
