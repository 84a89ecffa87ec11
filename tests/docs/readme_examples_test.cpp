// README's example of each program, run in order in one folder that holds a copy of the checkout's
// samples, with the built programs on PATH: every command ends with status 0 and prints exactly
// the lines README shows under it, and the files README describes hold what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.hpp"

namespace salient {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The programs, in README's order; each example block is marked "example-<program>".
constexpr const char* kPrograms[] = {
    "write-test-sequence",       "salient-points",    "salient-explore",     "make-region-file",
    "describe-regions",          "print-descriptors", "regions-from-labels", "print-regions",
    "describe-regions-contrast", "descriptor-batch"};

// A console block's commands ("$ " lines), each with the lines shown under it.
std::vector<std::pair<std::string, std::string>> consoleCommands(const std::string& block) {
    std::vector<std::pair<std::string, std::string>> commands;
    std::istringstream lines(block);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("$ ", 0) == 0) {
            commands.emplace_back(line.substr(2), "");
        } else if (!commands.empty()) {
            commands.back().second += line + "\n";
        } else {
            ADD_FAILURE() << "console block begins with output, not a command: " << line;
        }
    }
    return commands;
}

TEST(ReadmeExamples, EachProgramPrintsWhatReadmeShows) {
    const TempDir dir;
    fs::copy(SALIENT_SOURCE_DIR "/samples", dir.path() / "samples", fs::copy_options::recursive);
    std::string path;
    for (const char* exe :
         {WRITE_TEST_SEQUENCE_EXE, SALIENT_POINTS_EXE, SALIENT_EXPLORE_EXE, MAKE_REGION_FILE_EXE,
          DESCRIBE_REGIONS_EXE, PRINT_DESCRIPTORS_EXE, REGIONS_FROM_LABELS_EXE, PRINT_REGIONS_EXE,
          DESCRIBE_REGIONS_CONTRAST_EXE, DESCRIPTOR_BATCH_EXE}) {
        path += fs::path(exe).parent_path().string() + ":";
    }
    testing::ProcessOptions options;
    options.workingDirectory = dir.path().string();
    options.environment = std::vector<std::string>{"PATH=" + path + "/usr/bin:/bin"};

    for (const char* program : kPrograms) {
        const std::string block = testing::markdownBlock(
            SALIENT_SOURCE_DIR "/README.md", std::string("example-") + program, "console");
        ASSERT_FALSE(block.empty()) << program;
        for (const auto& [command, shown] : consoleCommands(block)) {
            SCOPED_TRACE(command);
            // Standard error joins standard output in the order written, as on a terminal.
            const testing::ProcessResult run = testing::runProcess(
                "/bin/bash", {"-c", "set -o pipefail\nexec 2>&1\n" + command}, options);
            EXPECT_EQ(0, run.exitStatus);
            EXPECT_EQ(shown, run.out);
        }
    }

    // What README says the examples wrote.
    EXPECT_EQ("13\n0 17 36 56 73 89 106 119 136 150 167 183 199 ",
              testing::readFile(dir.file("salient.txt")));
    EXPECT_EQ("4\n80 90 80 112 100 112 100 90 ", testing::readFile(dir.file("corners.txt")));
    const std::string csv = testing::readFile(dir.file("scene.csv"));
    EXPECT_EQ(1 + 443, std::count(csv.begin(), csv.end(), '\n'));
}

}  // namespace
}  // namespace salient
