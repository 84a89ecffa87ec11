// descriptor-batch and write-test-sequence on inputs and working directories that are wrong in
// every way a script can get them wrong: each run ends with its one clear line (or, for a
// successful write-test-sequence, none) and status 0 or 255, never a signal, and leaves every file
// as it was but the one output write-test-sequence is documented to replace.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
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
using salient::testing::under;

// Each run starts in {dir}/work with {dir}/bin as its only PATH, so no tool is found and none
// runs; a row's list is {dir}/list.txt. `outputs` are the files the run may create or replace.
ProcessLayout layoutFor(const char* executable, std::vector<std::string> outputs) {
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

const std::string kLongName(5000, 'a');

class DescriptorBatchBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(DescriptorBatchBadInput, EndsWithOneClearLineAndTouchesNothing) {
    salient::testing::expectEndsWithItsLineAndTouchesNothingElse(
        layoutFor(DESCRIPTOR_BATCH_EXE, {}), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DescriptorBatchBadInput,
    ::testing::Values(
        BadInput{"EmptyList", "", {"{dir}/list.txt", "first", "second"}, 0, "done"},
        // The names before the first zero byte run (and, no tool being found, are reported).
        BadInput{"BinaryGarbage",
                 std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 17),
                 {"{dir}/list.txt", "first", "second"},
                 255,
                 "Bad list file {dir}/list.txt: a NUL byte at offset 8"},
        // Its second byte is a zero, so not even the first name runs.
        BadInput{"Utf16List",
                 std::string("a\0l\0p\0h\0a\0\n\0", 12),
                 {"{dir}/list.txt", "first", "second"},
                 255,
                 "Bad list file {dir}/list.txt: a NUL byte at offset 1"},
        BadInput{"Utf16ListWithByteOrderMark",
                 std::string("\xff\xfe"
                             "a\0\n\0",
                             6),
                 {"{dir}/list.txt", "first", "second"},
                 255,
                 "Bad list file {dir}/list.txt: a NUL byte at offset 3"},
        BadInput{"NulByteFirst",
                 std::string("\0alpha\n", 7),
                 {"{dir}/list.txt", "first", "second"},
                 255,
                 "Bad list file {dir}/list.txt: a NUL byte at offset 0"},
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

// A row whose runs of the tool fail, or stop at a zero byte: `console` is all the run prints.
// The stand-in tools are written to {dir}/bin by the row's set-up; they start with /bin/sh and use
// its builtins only, as PATH holds nothing else.
struct FailedRun {
    BadInput row;
    std::string console;
};

void PrintTo(const FailedRun& run, std::ostream* os) { *os << run.row.name; }

class DescriptorBatchFailedRuns : public ::testing::TestWithParam<FailedRun> {};

TEST_P(DescriptorBatchFailedRuns, ReportsEachRunThatFailed) {
    const ProcessLayout layout = layoutFor(DESCRIPTOR_BATCH_EXE, {});
    salient::testing::expectEndsWithItsLineAndTouchesNothingElse(
        layout, GetParam().row,
        [&](const TempDir& dir, const salient::testing::ProcessResult& result) {
            EXPECT_EQ(salient::testing::substitute(layout, GetParam().console, dir), result.out);
        });
}

std::function<void(const TempDir&)> toolOf(std::string bytes,
                                           fs::perms mode = fs::perms::owner_all) {
    return [bytes = std::move(bytes), mode](const TempDir& dir) {
        writeFile(dir.file("bin/Korvelane.exe"), bytes);
        fs::permissions(dir.file("bin/Korvelane.exe"), mode);
    };
}

// Prints "ran NAME".
const std::string kPlainTool = "#!/bin/sh\necho \"ran $3\"\n";
// Sends itself the signal FIRST names, then says it survived it.
const std::string kSelfKillingTool = "#!/bin/sh\nkill -s \"$1\" $$\necho \"$1 did not end it\"\n";

// One run of NAME whose line after the echo is `report`.
std::string oneRun(const std::string& first, const std::string& name, const std::string& report) {
    return "Korvelane.exe " + first + " second " + name + "\n" + report + "\n";
}

const std::string kNameOfTheArgumentLimit(131072 - 1, 'n');  // the terminating zero makes 131072
const std::string kNameBeyondTheArgumentLimit(131072, 'n');

INSTANTIATE_TEST_SUITE_P(
    Rows, DescriptorBatchFailedRuns,
    ::testing::Values(
        FailedRun{
            {"ToolMissing", "alpha beta", {"{dir}/list.txt", "first", "second"}, 0, "done"},
            oneRun("first", "alpha", "Cannot start Korvelane.exe: No such file or directory") +
                oneRun("first", "beta", "Cannot start Korvelane.exe: No such file or directory") +
                "done\n"},
        FailedRun{
            {"ToolNotExecutable",
             "alpha",
             {"{dir}/list.txt", "first", "second"},
             0,
             "done",
             toolOf(kPlainTool, fs::perms::owner_read | fs::perms::owner_write)},
            oneRun("first", "alpha", "Cannot start Korvelane.exe: Permission denied") + "done\n"},
        FailedRun{
            {"ToolIsADirectory",
             "alpha",
             {"{dir}/list.txt", "first", "second"},
             0,
             "done",
             [](const TempDir& dir) { fs::create_directory(dir.file("bin/Korvelane.exe")); }},
            oneRun("first", "alpha", "Cannot start Korvelane.exe: Permission denied") + "done\n"},
        // Never handed to a shell instead.
        FailedRun{
            {"ToolOfBinaryGarbage",
             "alpha",
             {"{dir}/list.txt", "first", "second"},
             0,
             "done",
             toolOf(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 17))},
            oneRun("first", "alpha", "Cannot start Korvelane.exe: Exec format error") + "done\n"},
        FailedRun{
            {"NameAtTheArgumentLimit",
             kNameOfTheArgumentLimit,
             {"{dir}/list.txt", "first", "second"},
             0,
             "done",
             toolOf(kPlainTool)},
            oneRun("first", kNameOfTheArgumentLimit, "ran " + kNameOfTheArgumentLimit) + "done\n"},
        // Too long for any argument: reported, and the next name still runs.
        FailedRun{{"NameBeyondTheArgumentLimit",
                   kNameBeyondTheArgumentLimit + "\nbeta",
                   {"{dir}/list.txt", "first", "second"},
                   0,
                   "done",
                   toolOf(kPlainTool)},
                  oneRun("first", kNameBeyondTheArgumentLimit,
                         "Cannot start Korvelane.exe: Argument list too long") +
                      oneRun("first", "beta", "ran beta") + "done\n"},
        // The batch ignores SIGPIPE itself; the tool must not inherit that.
        FailedRun{{"ToolEndedBySigpipe",
                   "alpha",
                   {"{dir}/list.txt", "PIPE", "second"},
                   0,
                   "done",
                   toolOf(kSelfKillingTool)},
                  oneRun("PIPE", "alpha", "Korvelane.exe ended by signal 13") + "done\n"},
        // Signals the batch was started ignoring (as nohup or a background job starts it) are
        // not ignored by the tool either.
        FailedRun{under({"ToolEndedBySighupTheBatchIgnores",
                         "alpha",
                         {"{dir}/list.txt", "HUP", "second"},
                         0,
                         "done",
                         toolOf(kSelfKillingTool)},
                        {.ignoredSignals = {SIGHUP}}),
                  oneRun("HUP", "alpha", "Korvelane.exe ended by signal 1") + "done\n"},
        FailedRun{under({"ToolEndedBySigintTheBatchIgnores",
                         "alpha",
                         {"{dir}/list.txt", "INT", "second"},
                         0,
                         "done",
                         toolOf(kSelfKillingTool)},
                        {.ignoredSignals = {SIGINT}}),
                  oneRun("INT", "alpha", "Korvelane.exe ended by signal 2") + "done\n"},
        // The batch holds SIGTERM and SIGINT blocked while it starts the tool; the tool gets
        // neither blocked.
        FailedRun{{"ToolEndedBySigterm",
                   "alpha",
                   {"{dir}/list.txt", "TERM", "second"},
                   0,
                   "done",
                   toolOf(kSelfKillingTool)},
                  oneRun("TERM", "alpha", "Korvelane.exe ended by signal 15") + "done\n"},
        // With SIGCHLD ignored the system would reap the tool before the batch could see how it
        // ended.
        FailedRun{under({"ToolKilledWhileTheBatchIgnoresSigchld",
                         "alpha beta",
                         {"{dir}/list.txt", "KILL", "second"},
                         0,
                         "done",
                         toolOf(kSelfKillingTool)},
                        {.ignoredSignals = {SIGCHLD}}),
                  oneRun("KILL", "alpha", "Korvelane.exe ended by signal 9") +
                      oneRun("KILL", "beta", "Korvelane.exe ended by signal 9") + "done\n"},
        // The names before the zero byte run; the name it cuts does not.
        FailedRun{{"NulByteCutsAName",
                   std::string("alpha beta\0gamma\n", 17),
                   {"{dir}/list.txt", "first", "second"},
                   255,
                   "Bad list file {dir}/list.txt: a NUL byte at offset 10",
                   toolOf(kPlainTool)},
                  oneRun("first", "alpha", "ran alpha") +
                      "Bad list file {dir}/list.txt: a NUL byte at offset 10\n"}),
    [](const auto& run) { return std::string(run.param.row.name); });

class WriteTestSequenceBadInput : public ::testing::TestWithParam<BadInput> {};

// A failed write leaves a regular file empty, and a row run with closed standard streams writes
// the very file of a run without them.
TEST_P(WriteTestSequenceBadInput, EndsWithOneClearLineAndTouchesNothingElse) {
    const BadInput& row = GetParam();
    salient::testing::expectEndsWithItsLineAndTouchesNothingElse(
        layoutFor(WRITE_TEST_SEQUENCE_EXE, {"work/sequence_test.txt"}), row,
        [&row](const TempDir& dir, const salient::testing::ProcessResult&) {
            const std::string output = dir.file("work/sequence_test.txt");
            if (row.lastLine == "Cannot write file sequence_test.txt" &&
                fs::is_regular_file(output)) {
                EXPECT_EQ("", salient::testing::readFile(output));
            }
            if (row.conditions.closedDescriptors.empty()) return;
            TempDir plain;
            fs::create_directory(plain.file("work"));
            salient::testing::ProcessOptions options;
            options.workingDirectory = plain.file("work");
            const salient::testing::ProcessResult result =
                salient::testing::runProcess(WRITE_TEST_SEQUENCE_EXE, {}, options);
            ASSERT_EQ(0, result.exitStatus) << result.out;
            EXPECT_EQ(salient::testing::readFile(plain.file("work/sequence_test.txt")),
                      salient::testing::readFile(output));
        });
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WriteTestSequenceBadInput,
    ::testing::Values(
        BadInput{
            "OutputIsADirectory",
            "",
            {},
            255,
            "Cannot open file sequence_test.txt for writing",
            [](const TempDir& dir) { fs::create_directory(dir.file("work/sequence_test.txt")); }},
        BadInput{"OutputOnAFullDisk",
                 "",
                 {},
                 255,
                 "Cannot write file sequence_test.txt",
                 [](const TempDir& dir) {
                     fs::create_symlink("/dev/full", dir.file("work/sequence_test.txt"));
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
        BadInput{"StrayArguments", "", {"{dir}/list.txt", kLongName}, 0, ""},
        // Started as cron may start it.
        salient::testing::under(BadInput{"StandardInputAndOutputClosed", "", {}, 0, ""},
                                {.closedDescriptors = {0, 1}}),
        // The file (about 1.6 KB) takes its first KiB, then refuses the rest: no
        // valid-looking start of the contour stays.
        salient::testing::under(
            BadInput{
                "OutputPastAFileSizeLimit", "", {}, 255, "Cannot write file sequence_test.txt"},
            {.limits = {{RLIMIT_FSIZE, 1024}}, .ignoredSignals = {SIGXFSZ}})),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
