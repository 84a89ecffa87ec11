// Every program answers --help and --version on standard output with status 0 and does nothing
// else: no file in its working directory, nothing on standard error, whatever else is on the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programs/kit/every_program.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::Program;

enum class Answer { kHelp, kVersion };

struct Row {
    const char* name;
    std::vector<std::string> args;
    Answer answer;
};

class ProgramHelpAndVersion : public ::testing::TestWithParam<Row> {};

TEST_P(ProgramHelpAndVersion, AnswersOnStandardOutputAndDoesNothingElse) {
    const Row& row = GetParam();
    for (const Program& program : testing::everyProgram()) {
        SCOPED_TRACE(program.name);
        const testing::TempDir work;
        testing::ProcessOptions options;
        options.workingDirectory = work.path().string();
        const testing::ProcessResult run = testing::runProcess(program.path, row.args, options);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        if (row.answer == Answer::kVersion) {
            EXPECT_EQ(run.out, std::string(program.name) + " " SALIENT_VERSION "\n");
        } else {
            const std::string usage = std::string("Usage: ") + program.name;
            EXPECT_TRUE(run.out.starts_with(usage + " ") || run.out.starts_with(usage + "\n"))
                << run.out;
            EXPECT_TRUE(run.out.ends_with(".\n")) << run.out;
        }
        EXPECT_TRUE(std::filesystem::is_empty(work.path()));
    }
}

// The other arguments name files in the working directory that do not exist, or would be
// written: none is opened.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramHelpAndVersion,
    ::testing::Values(Row{"HelpAlone", {"--help"}, Answer::kHelp},
                      Row{"VersionAlone", {"--version"}, Answer::kVersion},
                      Row{"HelpAmongArguments", {"in", "out", "--help", "2", "1"}, Answer::kHelp},
                      Row{"VersionLast", {"in", "out", "base", "--version"}, Answer::kVersion},
                      Row{"HelpWinsOverVersion", {"--version", "--help"}, Answer::kHelp}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
