// thread_timing DIR ROUNDS PRECISION OLD NEW: for each bench contour file DIR/NAME.txt, runs the
// salient-points OLD (as built from an earlier commit, with its defaults) and NEW with --threads
// 1, 2, 4, 8 and 15, one after another, ROUNDS times over (five times as many under 1,000,000
// points), each as its own process in index mode at PRECISION with its console and output kept,
// and prints the median wall time of each, NEW's over OLD's on 8 threads, and the target on
// blob-5000000 (at most 0.4 of OLD's time on 8 threads). Every run's output file, and its console
// after the argc line, must be byte for byte OLD's, or the timing stops with status 1. Then the
// same with a bad token placed late in a copy of blob-5000000, which every run must refuse with
// OLD's line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_contours.hpp"
#include "process_timing.hpp"

namespace {

using salient::bench::median;
using salient::bench::runOnce;
using salient::bench::slurp;

constexpr const char* kThreads[] = {"1", "2", "4", "8", "15"};
constexpr int kCommands = 1 + static_cast<int>(std::size(kThreads));

// A console after its argc line, the output file's name as {out}.
std::string afterArgcLine(std::string console, const std::string& output) {
    for (std::size_t at = console.find(output); at != std::string::npos;
         at = console.find(output, at)) {
        console.replace(at, output.size(), "{out}");
    }
    const std::size_t end = console.find('\n');
    return end == std::string::npos ? std::string() : console.substr(end);
}

// Times the file `input` and checks every run against OLD's; false when some run differs.
bool timeFile(const std::string& name, const std::string& input, const std::string& work,
              int rounds, const std::string& precision, const std::string& oldTool,
              const std::string& newTool, int expectedStatus, double& ratioAt8) {
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> outputs;
    std::vector<std::string> consoles;
    const std::string stem = work + "/" + name;
    for (int c = 0; c < kCommands; ++c) {
        outputs.push_back(stem + ".out");
        outputs.back() += std::to_string(c);
        consoles.push_back(stem + ".console");
        consoles.back() += std::to_string(c);
        std::vector<std::string> command{c == 0 ? oldTool : newTool, input, outputs.back(),
                                         precision, "1"};
        if (c > 0) {
            command.emplace_back("--threads");
            command.emplace_back(kThreads[c - 1]);
        }
        commands.push_back(command);
    }
    std::vector<double> seconds[kCommands];
    for (int r = 0; r < rounds; ++r) {
        for (int c = 0; c < kCommands; ++c) {
            seconds[c].push_back(runOnce(commands[static_cast<std::size_t>(c)],
                                         consoles[static_cast<std::size_t>(c)], expectedStatus)
                                     .seconds);
        }
    }
    bool same = true;
    for (int c = 1; c < kCommands; ++c) {
        if (slurp(outputs[static_cast<std::size_t>(c)]) != slurp(outputs[0]) ||
            afterArgcLine(slurp(consoles[static_cast<std::size_t>(c)]),
                          outputs[static_cast<std::size_t>(c)]) !=
                afterArgcLine(slurp(consoles[0]), outputs[0])) {
            std::fprintf(stderr, "%s: --threads %s wrote or said other bytes than OLD\n",
                         name.c_str(), kThreads[c - 1]);
            same = false;
        }
    }
    std::printf("| %s | %.2f |", name.c_str(), 1e3 * median(seconds[0]));
    for (int c = 1; c < kCommands; ++c) std::printf(" %.2f |", 1e3 * median(seconds[c]));
    ratioAt8 = median(seconds[4]) / median(seconds[0]);
    std::printf(" %.3f | %.2f | %s |\n", ratioAt8, median(seconds[1]) / median(seconds[4]),
                same ? "yes" : "NO");
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: thread_timing DIR ROUNDS PRECISION OLD NEW\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int baseRounds = std::max(1, std::atoi(argv[2]));
    const std::string precision = argv[3];
    std::printf(
        "%d rounds per file (%d under 1,000,000 points), programs alternating; precision %s, "
        "index mode; median ms\n\n",
        baseRounds, 5 * baseRounds, precision.c_str());
    std::printf(
        "| contour | old | new, 1 thread | 2 | 4 | 8 | 15 | 8 threads / old | 1 thread / 8 "
        "threads | same bytes |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    bool same = true;
    std::vector<std::string> targets;
    for (const std::string& name : salient::bench::benchContourNames()) {
        std::string input = dir + "/";
        input += name;
        input += ".txt";
        std::string points;
        std::getline(std::ifstream(input), points);
        const int rounds = std::stol(points) < 1000000 ? 5 * baseRounds : baseRounds;
        double ratio = 0;
        same = timeFile(name, input, dir, rounds, precision, argv[4], argv[5], 0, ratio) && same;
        if (name == "blob-5000000") {
            char line[160];
            std::snprintf(line, sizeof line,
                          "%s: new on 8 threads / old %.3f (target at most 0.4): %s", name.c_str(),
                          ratio, ratio <= 0.4 ? "met" : "NOT MET");
            targets.emplace_back(line);
        }
    }
    // A bad token three quarters of the way in: the line must be the one OLD gives.
    std::string text = slurp(dir + "/blob-5000000.txt");
    std::size_t at = text.size() / 4 * 3;
    while (text[at] == ' ' || text[at] == '\n') ++at;
    text[at] = 'x';
    const std::string spoilt = dir + "/blob-5000000-bad.txt";
    std::ofstream(spoilt, std::ios::binary) << text;
    double ratio = 0;
    same = timeFile("blob-5000000-bad", spoilt, dir, baseRounds, precision, argv[4], argv[5], 255,
                    ratio) &&
           same;
    std::printf("\nTargets\n\n");
    for (const std::string& line : targets) std::printf("%s\n", line.c_str());
    return same ? 0 : 1;
}
