// descriptor-batch and write-test-sequence on inputs and working directories that are wrong in
// every way a script can get them wrong: each run ends with its one clear line (or, for a
// successful write-test-sequence, none) and status 0 or 255, never a signal, and leaves every file
// as it was but the one output write-test-sequence is documented to replace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using salient::testing::ProcessOptions;
using salient::testing::ProcessResult;
using salient::testing::readFile;
using salient::testing::runProcess;
using salient::testing::TempDir;
using salient::testing::writeFile;

struct BadInput {
    const char* name;
    std::string input;              // the bytes of {dir}/list.txt
    std::vector<std::string> args;  // "{dir}" is replaced
    int status;                     // 0 or 255
    std::string lastLine;           // the console's last line, "{dir}" replaced; "": no output
    std::function<void(const TempDir&)> prepare = nullptr;  // more set-up, when needed
    bool skipAsRoot = false;                                // permissions do not bind root
};

void PrintTo(const BadInput& row, std::ostream* os) { *os << row.name; }

std::string substitute(const std::string& text, const TempDir& dir) {
    return salient::testing::replaceAll(text, {{"{dir}", dir.path().string()}});
}

// Runs `executable` in {dir}/work for `row` and checks what every row must hold. `output` is the
// one file the run may create or replace ("" for none).
void runRow(const char* executable, const BadInput& row, const std::string& output) {
    if (row.skipAsRoot && ::geteuid() == 0) GTEST_SKIP() << "root reads and writes any file";
    TempDir dir;
    fs::create_directory(dir.path() / "work");
    fs::create_directory(dir.path() / "bin");  // PATH: no tool is found, so none runs
    writeFile(dir.file("list.txt"), row.input);
    writeFile(dir.file("work/other.txt"), "unrelated");
    if (row.prepare) row.prepare(dir);
    std::map<std::string, std::string> before = salient::testing::snapshotFiles(dir.path());
    if (!output.empty()) before.erase(dir.file(output));

    std::vector<std::string> args;
    for (const std::string& arg : row.args) args.push_back(substitute(arg, dir));
    ProcessOptions options;
    options.workingDirectory = dir.file("work");
    options.environment = std::vector<std::string>{"PATH=" + dir.file("bin")};
    const ProcessResult result = runProcess(executable, args, options);
    fs::permissions(dir.file("work"), fs::perms::owner_all);  // so that it can be removed

    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(row.status, result.exitStatus);
    EXPECT_EQ("", result.err);
    if (row.lastLine.empty()) {
        EXPECT_EQ("", result.out);
    } else {
        ASSERT_FALSE(result.out.empty());
        ASSERT_EQ('\n', result.out.back());
        EXPECT_EQ(substitute(row.lastLine, dir), salient::testing::lastLine(result.out));
    }

    std::map<std::string, std::string> after = salient::testing::snapshotFiles(dir.path());
    if (!output.empty()) after.erase(dir.file(output));
    EXPECT_EQ(before, after);
}

const std::string kLongName(5000, 'a');

class DescriptorBatchBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(DescriptorBatchBadInput, EndsWithOneClearLineAndTouchesNothing) {
    runRow(DESCRIPTOR_BATCH_EXE, GetParam(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DescriptorBatchBadInput,
    ::testing::Values(
        BadInput{"EmptyList", "", {"{dir}/list.txt", "first", "second"}, 0, "done"},
        BadInput{"BinaryGarbage",
                 std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 17),
                 {"{dir}/list.txt", "first", "second"},
                 0,
                 "done"},
        BadInput{"CutList", "alpha\nbet", {"{dir}/list.txt", "first", "second"}, 0, "done"},
        BadInput{"DirectoryAsList",
                 "",
                 {"{dir}/work", "first", "second"},
                 255,
                 "Cannot open file {dir}/work for reading"},
        BadInput{"MissingList",
                 "",
                 {"{dir}/missing.txt", "first", "second"},
                 255,
                 "Cannot open file {dir}/missing.txt for reading"},
        BadInput{"ListPathOf5000Characters",
                 "",
                 {"{dir}/" + kLongName, "first", "second"},
                 255,
                 "Cannot open file {dir}/" + kLongName + " for reading"},
        BadInput{"ArgumentsOf5000Characters",
                 "alpha",
                 {"{dir}/list.txt", kLongName, kLongName},
                 0,
                 "done"},
        BadInput{"UnreadableList",
                 "alpha",
                 {"{dir}/list.txt", "first", "second"},
                 255,
                 "Cannot open file {dir}/list.txt for reading",
                 [](const TempDir& dir) { ::chmod(dir.file("list.txt").c_str(), 0); },
                 true},
        BadInput{"EmptyDeviceAsList", "", {"/dev/null", "first", "second"}, 0, "done"},
        // Opens, but every read of it fails.
        BadInput{"ListWhoseReadFails",
                 "",
                 {"/proc/self/mem", "first", "second"},
                 255,
                 "Cannot read file /proc/self/mem"},
        BadInput{"TooFewArguments",
                 "",
                 {"{dir}/list.txt", "first"},
                 255,
                 "Not enough arguments: list_filename firstArgument secondArgument"}),
    [](const auto& row) { return std::string(row.param.name); });

class WriteTestSequenceBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(WriteTestSequenceBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    runRow(WRITE_TEST_SEQUENCE_EXE, GetParam(), "work/sequence_test.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WriteTestSequenceBadInput,
    ::testing::Values(BadInput{"OutputIsADirectory",
                               "",
                               {},
                               255,
                               "Cannot open file sequence_test.txt for writing",
                               [](const TempDir& dir) {
                                   fs::create_directory(dir.file("work/sequence_test.txt"));
                               }},
                      BadInput{"OutputOnAFullDisk",
                               "",
                               {},
                               255,
                               "Cannot write file sequence_test.txt",
                               [](const TempDir& dir) {
                                   fs::create_symlink("/dev/full",
                                                      dir.file("work/sequence_test.txt"));
                               }},
                      BadInput{"OutputLinkedIntoAMissingFolder",
                               "",
                               {},
                               255,
                               "Cannot open file sequence_test.txt for writing",
                               [](const TempDir& dir) {
                                   fs::create_symlink(dir.file("none/sequence_test.txt"),
                                                      dir.file("work/sequence_test.txt"));
                               }},
                      BadInput{"ReadOnlyOutput",
                               "",
                               {},
                               255,
                               "Cannot open file sequence_test.txt for writing",
                               [](const TempDir& dir) {
                                   writeFile(dir.file("work/sequence_test.txt"), "kept");
                                   ::chmod(dir.file("work/sequence_test.txt").c_str(), 0444);
                               },
                               true},
                      BadInput{"ReadOnlyWorkingDirectory",
                               "",
                               {},
                               255,
                               "Cannot open file sequence_test.txt for writing",
                               [](const TempDir& dir) { ::chmod(dir.file("work").c_str(), 0555); },
                               true},
                      BadInput{"EarlierFileOfBinaryGarbage",
                               "",
                               {},
                               0,
                               "",
                               [](const TempDir& dir) {
                                   writeFile(dir.file("work/sequence_test.txt"),
                                             std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) +
                                                 std::string(100000, '\xff'));
                               }},
                      BadInput{"StrayArguments", "", {"{dir}/list.txt", kLongName}, 0, ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
