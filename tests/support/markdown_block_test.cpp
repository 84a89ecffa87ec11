// The one reader of the documented blocks that tests run: a block is found by its marker alone,
// and every way a marked block can go missing or wrong is named with the file and the marker, in
// process and through markdown-block, the executable the shell and Python tests call.
#include "support/markdown_block.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.hpp"

namespace salient::testing {
namespace {

constexpr const char* kDoc =
    "# Tools\n"
    "\n"
    "```sh\n"
    "echo unmarked\n"
    "```\n"
    "<!-- label-polygons-geojson: a test runs this block as written -->\n"
    "```sh\n"
    "echo geojson\n"
    "```\n"
    "<!-- two-lines: a test runs this block as written -->\n"
    "```sh\n"
    "echo one\n"
    "\n"
    "echo two\n"
    "```\n"
    "<!-- script: a test runs this block as written -->\n"
    "```bash\n"
    "#!/bin/bash\n"
    "```\n";

struct Found {
    const char* name;
    const char* marker;
    const char* language;
    const char* block;
};

class MarkdownBlockFound : public ::testing::TestWithParam<Found> {};

TEST_P(MarkdownBlockFound, IsTheMarkedBlockWithoutItsFences) {
    const TempDir dir;
    writeFile(dir.file("doc.md"), kDoc);
    const Result<std::string> block =
        readMarkdownBlock(dir.file("doc.md"), GetParam().marker, GetParam().language);
    ASSERT_TRUE(block.ok()) << block.message();
    EXPECT_EQ(GetParam().block, block.value());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MarkdownBlockFound,
    ::testing::Values(Found{"OneLine", "label-polygons-geojson", "", "echo geojson\n"},
                      Found{"BlankLinesKept", "two-lines", "sh", "echo one\n\necho two\n"},
                      Found{"LanguageAsAsked", "script", "bash", "#!/bin/bash\n"}),
    [](const ::testing::TestParamInfo<Found>& row) { return std::string(row.param.name); });

struct Fault {
    const char* name;
    const char* text;
    const char* marker;
    const char* language;
    const char* message;  // after "<path>"
};

class MarkdownBlockFault : public ::testing::TestWithParam<Fault> {};

TEST_P(MarkdownBlockFault, IsNamedWithTheFileAndTheMarker) {
    const TempDir dir;
    const std::string path = dir.file("doc.md");
    writeFile(path, GetParam().text);
    const Result<std::string> block =
        readMarkdownBlock(path, GetParam().marker, GetParam().language);
    ASSERT_FALSE(block.ok());
    EXPECT_EQ(path + GetParam().message, block.message());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MarkdownBlockFault,
    ::testing::Values(
        Fault{"Missing", kDoc, "pages", "",
              " has no block marked <!-- pages: ... --> (a test runs it as written)"},
        // A marker is a whole name: label-polygons is not label-polygons-geojson.
        Fault{"PrefixOfAnotherMarker", kDoc, "label-polygons", "",
              " has no block marked <!-- label-polygons: ... --> (a test runs it as written)"},
        Fault{"MarkedTwice", "<!-- x: a -->\n```sh\na\n```\n<!-- x: b -->\n```sh\nb\n```\n", "x",
              "", ": the block marked <!-- x: ... --> is marked twice, on lines 1 and 5"},
        Fault{"BlankLineBeforeTheFence", "<!-- x: a -->\n\n```sh\na\n```\n", "x", "",
              ": the block marked <!-- x: ... --> (line 1) is not right above an opening fence "
              "such as ```sh"},
        Fault{"MarkerOnTheLastLine", "text\n<!-- x: a -->\n", "x", "",
              ": the block marked <!-- x: ... --> (line 2) is not right above an opening fence "
              "such as ```sh"},
        Fault{"OtherLanguage", kDoc, "script", "sh",
              ": the block marked <!-- script: ... --> (line 16) is a bash block, where a sh "
              "block is run"},
        Fault{"NeverClosed", "<!-- x: a -->\n```sh\na\n", "x", "",
              ": the block marked <!-- x: ... --> (line 1) has no closing fence"}),
    [](const ::testing::TestParamInfo<Fault>& row) { return std::string(row.param.name); });

TEST(MarkdownBlock, UnreadableFileIsNamed) {
    const TempDir dir;
    const Result<std::string> block = readMarkdownBlock(dir.file("none.md"), "x");
    ASSERT_FALSE(block.ok());
    EXPECT_EQ("Cannot read file " + dir.file("none.md"), block.message());
}

// The executable the shell and Python tests call: the block on standard output and status 0, or
// the reader's line on standard error and status 1, with nothing on standard output.
TEST(MarkdownBlockProgram, PrintsTheBlockOrNamesWhatIsMissing) {
    const TempDir dir;
    writeFile(dir.file("doc.md"), kDoc);
    const ProcessResult found =
        runProcess(MARKDOWN_BLOCK_EXE, {dir.file("doc.md"), "two-lines", "sh"});
    EXPECT_EQ(0, found.exitStatus);
    EXPECT_EQ("echo one\n\necho two\n", found.out);
    EXPECT_EQ("", found.err);

    const ProcessResult missing = runProcess(MARKDOWN_BLOCK_EXE, {dir.file("doc.md"), "pages"});
    EXPECT_EQ(1, missing.exitStatus);
    EXPECT_EQ("", missing.out);
    EXPECT_EQ("markdown-block: " + dir.file("doc.md") +
                  " has no block marked <!-- pages: ... --> (a test runs it as written)\n",
              missing.err);
}

}  // namespace
}  // namespace salient::testing
