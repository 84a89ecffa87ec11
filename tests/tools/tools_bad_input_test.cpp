// descriptor-batch and write-test-sequence on inputs and working directories that are wrong in
// every way a script can get them wrong: each run ends with its one clear line (or, for a
// successful write-test-sequence, none) and status 0 or 255, never a signal, and leaves every file
// as it was but the one output write-test-sequence is documented to replace.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/process_case.hpp"

namespace {

namespace fs = std::filesystem;
using salient::testing::TempDir;
using salient::testing::writeFile;

using BadInput = salient::testing::ProcessCase;
using salient::testing::ProcessLayout;

// Each run starts in {dir}/work with {dir}/bin as its only PATH, so no tool is found and none
// runs; a row's list is {dir}/list.txt. `outputs` are the files the run may create or replace.
ProcessLayout layoutFor(const char* executable, std::vector<std::string> outputs) {
    // An empty `outputs`, as descriptor-batch passes, means that no file may change;
    // work/other.txt is there as a bystander in the folder where the program runs.
    return ProcessLayout{
        .executable = executable,
        .inputFile = "list.txt",
        .folders = {"work", "bin"},
        .files = {{"work/other.txt", "unrelated"}},
        .outputs = std::move(outputs),
        .workingDirectory = "work",
        .environment = std::vector<std::string>{"PATH={dir}/bin"},
    };
}

// Longer than Linux allows for a file name (255 bytes) or a whole path (4096), so opening it
// fails, yet far below the limit for a single argument, so the process still starts.
const std::string kLongName(5000, 'a');

class DescriptorBatchBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(DescriptorBatchBadInput, EndsWithOneClearLineAndTouchesNothing) {
    salient::testing::expectEndsWithItsLineAndTouchesNothingElse(
        layoutFor(DESCRIPTOR_BATCH_EXE, {}), GetParam());
}

// Each row gives a name, the bytes of list.txt, the arguments, the exit status and the last line,
// then optionally a step that prepares the folder and a flag. The flag is set just where the
// failure comes from permission bits, which root bypasses. BinaryGarbage passes its length, 8 + 4
// + 4 + 1 = 17, because a string built from the literal alone would stop at the first zero byte,
// after 8. CutList lacks a final line break. A directory must be reported as an open failure,
// while /proc/self/mem opens and fails on reading, hence the other message.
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

// A failed write leaves a regular file empty, and a row run with closed standard streams writes
// the very file of a run without them.
TEST_P(WriteTestSequenceBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    // The lambda below captures `row` by reference, which holds because the parameter outlives the
    // test body.
    const BadInput& row = GetParam();
    salient::testing::expectEndsWithItsLineAndTouchesNothingElse(
        layoutFor(WRITE_TEST_SEQUENCE_EXE, {"work/sequence_test.txt"}), row,
        [&row](const TempDir& dir, const salient::testing::ProcessResult&) {
            const std::string output = dir.file("work/sequence_test.txt");
            // `is_regular_file` follows links, so the full-disk row, whose output leads to
            // /dev/full, is left out: reading that device yields zero bytes without end, and
            // `readFile` would not return.
            if (row.lastLine == "Cannot write file sequence_test.txt" &&
                fs::is_regular_file(output)) {
                // Reached by the file-size row: the limit of 1024 bytes lets the start of the file
                // through, and with SIGXFSZ ignored the next write fails instead of killing the
                // process. Those first bytes must be gone afterwards.
                EXPECT_EQ("", salient::testing::readFile(output));
            }
            // With descriptors 0 and 1 closed, the next files opened take those numbers, so the
            // output file itself may become standard input or output and anything printed would
            // land in it. Comparing with an ordinary run shows such stray bytes.
            if (row.conditions.closedDescriptors.empty()) return;
            // A second folder, so that the ordinary run does not overwrite the file it is compared
            // with.
            TempDir plain;
            fs::create_directory(plain.file("work"));
            salient::testing::ProcessOptions options;
            options.workingDirectory = plain.file("work");
            const salient::testing::ProcessResult result =
                salient::testing::runProcess(WRITE_TEST_SEQUENCE_EXE, {}, options);
            // Without a successful reference run the comparison below would mean nothing.
            ASSERT_EQ(0, result.exitStatus) << result.out;
            EXPECT_EQ(salient::testing::readFile(plain.file("work/sequence_test.txt")),
                      salient::testing::readFile(output));
        });
}

// list.txt is empty in these rows, as the program reads no list, and a status of 0 goes with an
// empty last line because success prints nothing. The failures split by stage: a path that cannot
// be opened says "Cannot open", while one that opens and then refuses data says "Cannot write".
// The two rows that set the flag rely on permissions: 0444 blocks opening the existing file, and
// 0555 on the folder blocks creating a new one.
INSTANTIATE_TEST_SUITE_P(
    Rows, WriteTestSequenceBadInput,
    ::testing::Values(BadInput{"OutputIsADirectory",
                               "",
                               {},
                               255,
                               "Cannot open file sequence_test.txt for writing",
                               [](const TempDir& dir) {
                                   // Takes the output's name with something that is not a file; it
                                   // fails for root as well, so the flag stays unset.
                                   fs::create_directory(dir.file("work/sequence_test.txt"));
                               }},
                      BadInput{"OutputOnAFullDisk",
                               "",
                               {},
                               255,
                               "Cannot write file sequence_test.txt",
                               [](const TempDir& dir) {
                                   // The link is followed on opening, so the program writes to the
                                   // device under its usual file name.
                                   fs::create_symlink("/dev/full",
                                                      dir.file("work/sequence_test.txt"));
                               }},
                      BadInput{"OutputLinkedIntoAMissingFolder",
                               "",
                               {},
                               255,
                               "Cannot open file sequence_test.txt for writing",
                               [](const TempDir& dir) {
                                   // Opening for writing through a dangling link would create the
                                   // target, but it cannot create the missing folder "none", so
                                   // the open fails although the working directory is writable.
                                   fs::create_symlink(dir.file("none/sequence_test.txt"),
                                                      dir.file("work/sequence_test.txt"));
                               }},
                      BadInput{"ReadOnlyOutput",
                               "",
                               {},
                               255,
                               "Cannot open file sequence_test.txt for writing",
                               [](const TempDir& dir) {
                                   // The content has to be written before the mode is set, since
                                   // 0444 would block this write too.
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
                                   // 16 + 100000 = 100016 bytes, far more than the roughly 1.6 KB
                                   // the program writes. The explicit 16 keeps the zero bytes in
                                   // the middle of the literal from ending the string early.
                                   writeFile(dir.file("work/sequence_test.txt"),
                                             std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) +
                                                 std::string(100000, '\xff'));
                               }},
                      BadInput{"StrayArguments", "", {"{dir}/list.txt", kLongName}, 0, ""},
                      // Started as cron may start it.
                      salient::testing::under(
                          BadInput{"StandardInputAndOutputClosed", "", {}, 0, ""},
                          {.closedDescriptors = {0, 1}}),
                      // The file (about 1.6 KB) takes its first KiB, then refuses the rest: no
                      // valid-looking start of the contour stays.
                      salient::testing::under(BadInput{"OutputPastAFileSizeLimit",
                                                       "",
                                                       {},
                                                       255,
                                                       "Cannot write file sequence_test.txt"},
                                              {.limits = {{RLIMIT_FSIZE, 1024}},
                                               .ignoredSignals = {SIGXFSZ}})),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
