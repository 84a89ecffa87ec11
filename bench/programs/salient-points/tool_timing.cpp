// tool_timing DIR ROUNDS PRECISION SALIENT BASELINE FLOOR OPENCV_STARTUP READER: for each bench
// contour file DIR/NAME.txt, runs the five programs one after another, ROUNDS times over (A B C D E
// A B C D E ...; five times as many rounds for contours under 1,000,000 points, whose runs take a
// few milliseconds and are the noisiest), each as its own process with its output discarded, and
// prints per program the median wall time and the median and largest peak resident memory of its
// own runs (wait4's rusage), then the median ratios and the two targets: salient-points within 1.5
// times the start-up floor at 1,000 points, and at most 0.2 of the literal baseline's time at
// 5,000,000 points. SALIENT and BASELINE run in index mode at PRECISION; their output files must be
// byte for byte the same, or the timing stops with status 1. FLOOR and OPENCV_STARTUP take no
// arguments; READER takes the file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_contours.hpp"
#include "process_timing.hpp"

using salient::bench::median;
using salient::bench::RunFigures;
using salient::bench::runOnce;
using salient::bench::slurp;

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fprintf(stderr,
                     "usage: tool_timing DIR ROUNDS PRECISION SALIENT BASELINE FLOOR "
                     "OPENCV_STARTUP READER\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int baseRounds = std::max(1, std::atoi(argv[2]));
    const std::string precision = argv[3];
    const char* labels[] = {"salient-points", "literal baseline", "start-up floor",
                            "OpenCV start-up", "read only"};
    constexpr int kPrograms = 5;
    constexpr int kBaseline = 1;
    constexpr int kFloor = 2;
    constexpr int kOpenCv = 3;
    constexpr int kReader = 4;

    std::printf(
        "%d rounds per file (%d under 1,000,000 points), programs alternating; precision %s, "
        "index mode\n\n",
        baseRounds, 5 * baseRounds, precision.c_str());
    std::printf("| contour | points | MB | program | median ms | peak RSS MiB (median / max) |\n");
    std::printf("|---|---:|---:|---|---:|---:|\n");
    std::vector<std::string> ratioLines;
    std::vector<std::string> targetLines;
    for (const std::string& name : salient::bench::benchContourNames()) {
        const std::string input = dir + "/" + name + ".txt";
        const std::string toolOut = dir + "/" + name + ".tool.out";
        const std::string baseOut = dir + "/" + name + ".baseline.out";
        const std::vector<std::string> commands[kPrograms] = {
            {argv[4], input, toolOut, precision, "1"},
            {argv[5], input, baseOut, precision, "1"},
            {argv[6]},
            {argv[7]},
            {argv[8], input},
        };
        runOnce(commands[kReader]);  // the file into the page cache before anything is timed
        // Only the count line and the size: a forked child's peak RSS includes what this process
        // holds until the exec, so the timing keeps no file in memory while it runs programs.
        std::string points;
        std::getline(std::ifstream(input), points);
        const auto bytes = static_cast<double>(std::filesystem::file_size(input));
        const int rounds = std::stol(points) < 1000000 ? 5 * baseRounds : baseRounds;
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
        for (int p = 0; p < kPrograms; ++p) {
            std::printf("| %s | %s | %.1f | %s | %.2f | %.1f / %.1f |\n", name.c_str(),
                        points.c_str(), bytes / 1e6, labels[p], 1e3 * median(seconds[p]),
                        median(peak[p]), *std::max_element(peak[p].begin(), peak[p].end()));
        }
        const double tool = median(seconds[0]);
        char line[256];
        std::snprintf(line, sizeof line, "| %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f |",
                      name.c_str(), tool / median(seconds[kBaseline]), median(ratio[kBaseline]),
                      tool / median(seconds[kFloor]), median(ratio[kFloor]),
                      tool / median(seconds[kOpenCv]), tool / median(seconds[kReader]));
        ratioLines.emplace_back(line);
        // The per-round ratio is the one judged: both programs of a round see the same load.
        if (name == "blob-1000") {
            const double got = median(ratio[kFloor]);
            std::snprintf(line, sizeof line,
                          "%s: salient-points / start-up floor %.3f (target at most 1.5): %s",
                          name.c_str(), got, got <= 1.5 ? "met" : "NOT MET");
            targetLines.emplace_back(line);
        } else if (name == "blob-5000000") {
            const double got = median(ratio[kBaseline]);
            std::snprintf(line, sizeof line,
                          "%s: salient-points / literal baseline %.3f (target at most 0.2): %s",
                          name.c_str(), got, got <= 0.2 ? "met" : "NOT MET");
            targetLines.emplace_back(line);
        }
    }
    std::printf(
        "\nRatios of salient-points' time: of the medians, and the median of per-round "
        "ratios\n\n");
    std::printf(
        "| contour | / baseline | (per round) | / start-up floor | (per round) | / OpenCV start-up "
        "| / read only |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const std::string& line : ratioLines) std::printf("%s\n", line.c_str());
    std::printf("\nTargets\n\n");
    for (const std::string& line : targetLines) std::printf("%s\n", line.c_str());
    return 0;
}
