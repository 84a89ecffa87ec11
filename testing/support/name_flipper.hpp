// A run raced by a second thread that keeps switching one output name between a plain file and a
// symbolic link to an input: the attack on a guard that looks at the name and then opens it. Each
// switch is a rename over the name, so the name always exists and is one or the other.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/test_support.hpp"

namespace salient::testing {

// What the raced runs came to.
struct RacedRuns {
    int runs = 0;
    int refused = 0;         // ended with status 255
    bool inputLost = false;  // the input no longer held its bytes after some run
};

// Runs `run` again and again for `duration` while `outputName` is switched between a plain file
// and a link to `inputPath` (an absolute path), checking after each run that `inputPath` still
// holds `inputBytes` (restored, and the loss remembered, when it does not). Every run must exit
// with status 0 or 255, never by a signal.
inline RacedRuns raceOutputAgainstInput(const std::string& outputName, const std::string& inputPath,
                                        const std::string& inputBytes,
                                        const std::function<ProcessResult()>& run,
                                        std::chrono::milliseconds duration) {
    namespace fs = std::filesystem;
    std::atomic<bool> stop{false};
    const std::string plain = outputName + ".plain";
    const std::string link = outputName + ".link";
    std::thread flipper([&] {
        while (!stop.load()) {
            std::error_code ignored;
            writeFile(plain, "plain");
            fs::rename(plain, outputName, ignored);
            fs::remove(link, ignored);
            fs::create_symlink(inputPath, link, ignored);
            fs::rename(link, outputName, ignored);
        }
    });
    RacedRuns raced;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        const ProcessResult result = run();
        ++raced.runs;
        EXPECT_EQ(result.signal, 0) << result.out << result.err;
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 255)
            << result.exitStatus << ": " << result.out << result.err;
        if (result.exitStatus == 255) ++raced.refused;
        if (readFile(inputPath) != inputBytes) {
            raced.inputLost = true;
            break;
        }
    }
    stop.store(true);
    flipper.join();
    return raced;
}

}  // namespace salient::testing
