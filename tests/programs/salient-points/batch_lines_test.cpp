// README's lines for running salient-points over a folder of contour files (xargs, GNU parallel and
// a Slurm job array), taken from README itself and run over a few hundred generated contours of
// which one is malformed: every good file gets its output, and the failure is reported as README
// says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "contour/contour_text_writer.hpp"
#include "programs/salient_points_run.hpp"
#include "support/test_support.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

constexpr int kContours = 300;
const std::string kBadFile = "contours/c137.txt";

// The documented batch lines, found by their markers in docs/programs.md.
std::string documentedBlock(const std::string& marker, const std::string& language = "sh") {
    return testing::markdownBlock(SALIENT_SOURCE_DIR "/docs/programs.md", marker, language);
}

// The lines of a documented block, each without its line break.
std::vector<std::string> documentedLines(const std::string& marker) {
    std::istringstream block(documentedBlock(marker));
    std::vector<std::string> lines;
    for (std::string line; std::getline(block, line);) lines.push_back(line);
    return lines;
}

// A folder "contours" of generated contour files with the outputs a lone run gives each; the one
// malformed file gets none.
class ContourFolder {
public:
    ContourFolder() {
        fs::create_directories(dir_.path() / "contours");
        for (int i = 0; i < kContours; ++i) {
            const std::string name = "contours/c" + std::to_string(i) + ".txt";
            const std::string path = dir_.file(name);
            if (name == kBadFile) {
                testing::writeFile(path, "3\n0 0 1 x 2 2\n");
                continue;
            }
            testing::TracedShape shape;
            shape.approxPoints = 20 + 7 * i;
            shape.seed = static_cast<std::uint32_t>(i + 1);
            testing::writeFile(path, formatContourText(testing::traceShape(shape)));
            const std::string reference = dir_.file("reference" + std::to_string(i));
            const char* args[] = {"salient-points", path.c_str(), reference.c_str(), "2.5", "1"};
            std::ostringstream console;
            EXPECT_EQ(0, runSalientPoints(args, console));
            expected_[name.substr(0, name.size() - 4) + ".salient"] = readFile(reference);
            fs::remove(reference);
        }
    }

    // Runs `script` with bash in the folder, the built salient-points first on PATH.
    [[nodiscard]] testing::ProcessResult run(const std::string& script,
                                             std::vector<std::string> environment = {}) const {
        testing::ProcessOptions options;
        options.workingDirectory = dir_.path().string();
        environment.push_back("PATH=" + fs::path(SALIENT_POINTS_EXE).parent_path().string() +
                              ":/usr/local/bin:/usr/bin:/bin");
        environment.push_back("HOME=" + dir_.path().string());
        options.environment = environment;
        return testing::runProcess("/bin/bash", {"-c", script}, options);
    }

    // Every good file's output as a lone run writes it, and an empty one for the malformed file,
    // whose log ends with the line that says what is wrong.
    void expectEveryOutput() const {
        for (const auto& [output, bytes] : expected_) {
            ASSERT_TRUE(fs::exists(dir_.file(output))) << output << " was never written";
            EXPECT_EQ(bytes, readFile(dir_.file(output))) << output;
        }
        const std::string bad = kBadFile.substr(0, kBadFile.size() - 4);
        EXPECT_EQ("", readFile(dir_.file(bad + ".salient")));
        EXPECT_EQ("Bad contour file " + kBadFile + ": point 1: y is not an integer (found \"x\")",
                  testing::lastLine(readFile(dir_.file(bad + ".log"))));
    }

    [[nodiscard]] const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::map<std::string, std::string> expected_;
};

TEST(BatchLines, XargsRunsEveryFileAndNamesTheFailedOne) {
    const ContourFolder folder;
    const testing::ProcessResult result = folder.run(documentedBlock("contour-batch-xargs"));
    EXPECT_EQ(123, result.exitStatus) << result.err;
    EXPECT_EQ("failed: " + kBadFile + "\n", result.out);
    folder.expectEveryOutput();
}

TEST(BatchLines, ParallelRunsEveryFileAndItsJobLogNamesTheFailedOne) {
    if (!fs::exists("/usr/bin/parallel"))
        FAIL() << "GNU parallel is missing (the test command installs it)";
    const std::vector<std::string> lines = documentedLines("contour-batch-parallel");
    ASSERT_EQ(2U, lines.size());
    const ContourFolder folder;
    const testing::ProcessResult result = folder.run(lines[0]);
    EXPECT_EQ(1, result.exitStatus) << result.err;
    folder.expectEveryOutput();

    const testing::ProcessResult failed = folder.run(lines[1]);
    EXPECT_EQ(0, failed.exitStatus) << failed.err;
    const std::string bad = kBadFile.substr(0, kBadFile.size() - 4);
    EXPECT_EQ("salient-points " + kBadFile + " " + bad + ".salient 2.5 1 > " + bad + ".log\n",
              failed.out);
}

TEST(BatchLines, SlurmArrayTasksShareTheListAndTheOneWithTheFailedFileFails) {
    const ContourFolder folder;
    const std::string script = documentedBlock("contour-batch-slurm", "bash");
    testing::writeFile(folder.dir().file("salient.sbatch"), script);
    const testing::ProcessResult listed =
        folder.run("find contours -name '*.txt' | sort > contours.list");
    ASSERT_EQ(0, listed.exitStatus) << listed.err;

    std::string failures;
    int failedTasks = 0;
    for (int task = 0; task < 100; ++task) {
        const testing::ProcessResult result =
            folder.run("bash salient.sbatch", {"SLURM_ARRAY_TASK_ID=" + std::to_string(task)});
        EXPECT_EQ("", result.err);
        if (result.exitStatus != 0) {
            EXPECT_EQ(1, result.exitStatus);
            ++failedTasks;
        }
        failures += result.out;
    }
    EXPECT_EQ(1, failedTasks);
    EXPECT_EQ("failed: " + kBadFile + "\n", failures);
    folder.expectEveryOutput();
}

}  // namespace
}  // namespace salient
