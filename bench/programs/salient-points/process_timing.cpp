// Timing of whole runs: fork, exec and wait4, whose rusage gives the child's peak memory.
#include "process_timing.hpp"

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

namespace salient::bench {

RunFigures runOnce(const std::vector<std::string>& argv, const std::string& consoleFile,
                   int expectedStatus) {
    // execv needs a null-terminated array of char*. The pointers borrow argv's strings, which
    // outlive the call, and building the array before the fork leaves the child nothing to
    // allocate.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The clock runs from before the fork until wait4 has returned, so the time includes process
    // creation, loading and exit.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    // Redirection happens in the child only, so the parent keeps its own output. If execv returns,
    // _exit ends the child with 127 without flushing stdio buffers copied from the parent.
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        const int console = consoleFile.empty()
                                ? null
                                : ::open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(console, 1);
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
    // WEXITSTATUS means something only after a normal exit, hence the order. The message shows the
    // raw wait status: exit code 1 appears as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus) {
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
        std::exit(1);
    }
    return {std::chrono::duration<double>(stop - start).count(), usage.ru_maxrss};
}

// Sorts its own copy and needs at least one value. {4, 1, 3, 2} gives 0.5 * (2 + 3) = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace salient::bench
