// What the tool's whole-run timings share: a program run as its own process and timed with its
// peak memory, the median of a list of times, and a file's bytes.
#pragma once

#include <string>
#include <vector>

namespace salient::bench {

struct RunFigures {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs argv with standard error on /dev/null and standard output on `consoleFile` (/dev/null when
// empty); exits the timing on any failure to start or wait, and on an exit status other than
// `expectedStatus`.
RunFigures runOnce(const std::vector<std::string>& argv, const std::string& consoleFile = "",
                   int expectedStatus = 0);

[[nodiscard]] double median(std::vector<double> values);

[[nodiscard]] std::string slurp(const std::string& path);

}  // namespace salient::bench
