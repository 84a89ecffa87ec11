// Every program's --help against its fixed text in tests/programs/kit/help/, so that a change to an
// option table or to the kit's layout shows as the lines it moves. The texts hold the configured
// directories and limits as @NAME@, filled in from the build.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "programs/kit/every_program.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::Program;

// `text` with each "@NAME@" of the build's values replaced.
std::string withBuildValues(std::string text) {
    const std::pair<std::string, std::string> values[] = {
        {"@CONTRAST_IMAGE_DIR@", SALIENT_TEST_CONTRAST_IMAGE_DIR},
        {"@CONTRAST_REGION_DIR@", SALIENT_TEST_CONTRAST_REGION_DIR},
        {"@CONTRAST_DESCRIPTOR_DIR@", SALIENT_TEST_CONTRAST_DESCRIPTOR_DIR},
        {"@CONTRAST_MAX_PIXELS@", SALIENT_TEST_CONTRAST_MAX_PIXELS},
        {"@SALIENT_BACKGROUND_SIZE_LIMIT@", SALIENT_TEST_BACKGROUND_SIZE_LIMIT},
    };
    for (const auto& [name, value] : values) {
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

TEST(ProgramHelpText, IsTheFixedTextOfEachProgram) {
    for (const Program& row : testing::everyProgram()) {
        SCOPED_TRACE(row.name);
        const std::string expected = withBuildValues(
            testing::readFile(std::string(SALIENT_HELP_TEXT_DIR) + "/" + row.name + ".txt"));
        ASSERT_FALSE(expected.empty());
        const testing::ProcessResult run = testing::runProcess(row.path, {"--help"});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace salient
