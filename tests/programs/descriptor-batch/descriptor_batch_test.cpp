// descriptor-batch as a process, with a stand-in "Korvelane.exe" first on PATH that records the
// arguments of every run and says on the shared standard output that it ran.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

using salient::testing::ProcessOptions;
using salient::testing::ProcessResult;
using salient::testing::readFile;
using salient::testing::RunningProcess;
using salient::testing::runProcess;
using salient::testing::TempDir;
using salient::testing::writeFile;

class DescriptorBatch : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(toolDir());
        std::filesystem::create_directory(workDir());
        // Builtins only, so the log holds exactly what the tool received: "argc=N", then one
        // "[argument]" line per argument.
        const std::string tool = toolDir() + "/Korvelane.exe";
        const std::string script =
            "#!/bin/sh\n"
            "{ printf 'argc=%s\\n' \"$#\"\n"
            "  for arg in \"$@\"; do printf '[%s]\\n' \"$arg\"; done; } >> '@LOG@'\n"
            "printf 'ran %s\\n' \"$3\"\n";
        std::string text = script;
        text.replace(text.find("@LOG@"), 5, logPath());
        writeFile(tool, text);
        ::chmod(tool.c_str(), 0755);
    }

    // Replaces the stand-in with a script of `body` after its "#!/bin/sh" line.
    void writeTool(const std::string& body) const {
        const std::string tool = toolDir() + "/Korvelane.exe";
        writeFile(tool, "#!/bin/sh\n" + body);
        ::chmod(tool.c_str(), 0755);
    }

    [[nodiscard]] std::string toolDir() const { return dir_.file("bin"); }
    [[nodiscard]] std::string workDir() const { return dir_.file("work"); }
    [[nodiscard]] std::string logPath() const { return dir_.file("runs.log"); }
    [[nodiscard]] std::string listPath() const { return dir_.file("list.txt"); }

    [[nodiscard]] std::string runLog() const {
        return std::filesystem::exists(logPath()) ? readFile(logPath()) : std::string();
    }

    // Runs the batch in workDir() with `path` as the whole environment's PATH.
    [[nodiscard]] ProcessOptions batchOptions(const std::string& path) const {
        ProcessOptions options;
        options.workingDirectory = workDir();
        options.environment = std::vector<std::string>{"PATH=" + path};
        return options;
    }
    [[nodiscard]] ProcessResult runBatch(const std::vector<std::string>& args,
                                         const std::string& path) const {
        return runProcess(DESCRIPTOR_BATCH_EXE, args, batchOptions(path));
    }
    [[nodiscard]] ProcessResult runBatch(const std::vector<std::string>& args) const {
        return runBatch(args, toolDir() + ":/usr/bin:/bin");
    }

    TempDir dir_;
};

// What the console and the stand-in's log must hold after one run per name.
struct Expected {
    std::string console;
    std::string log;
};
Expected expectRuns(const std::string& first, const std::string& second,
                    const std::vector<std::string>& names) {
    Expected expected;
    for (const std::string& name : names) {
        expected.console += "Korvelane.exe " + first + ' ' + second + ' ' + name + '\n';
        expected.console += "ran " + name + '\n';
        expected.log += "argc=3\n[" + first + "]\n[" + second + "]\n[" + name + "]\n";
    }
    expected.console += "done\n";
    return expected;
}

struct ListCase {
    const char* label;
    std::string list;
    std::vector<std::string> names;
};

TEST_F(DescriptorBatch, RunsTheToolOncePerNameInListOrder) {
    const std::string longName(5000, 'n');
    const ListCase cases[] = {
        {"trailing line break", "alpha\n", {"alpha"}},
        {"no trailing line break", "alpha", {"alpha"}},
        {"empty list", "", {}},
        {"white space only", " \t\n\r\n\v\f  \n", {}},
        {"two names on one line", "alpha beta", {"alpha", "beta"}},
        {"two names on two lines", "alpha\nbeta\n", {"alpha", "beta"}},
        {"tabs, CR LF and blank lines",
         "\talpha\r\n\r\n \t beta\t\r\ngamma",
         {"alpha", "beta", "gamma"}},
        {"repeated name", "alpha alpha", {"alpha", "alpha"}},
        {"name longer than any fixed buffer", longName + "\n", {longName}},
    };
    // The first pass-through string holds a blank and must still arrive as one argument.
    const std::string first = "first pass";
    const std::string second = "second";
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(logPath());
        writeFile(listPath(), c.list);
        const ProcessResult result = runBatch({listPath(), first, second});
        const Expected expected = expectRuns(first, second, c.names);
        EXPECT_EQ(result.exitStatus, 0);
        // Each echo line comes before its run's output, and "done" after the last run.
        EXPECT_EQ(result.out, expected.console);
        EXPECT_EQ(runLog(), expected.log);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(DescriptorBatch, ShellCharactersReachTheToolAsPlainCharacters) {
    const std::vector<std::string> names = {
        "a;touch${IFS}pwned1",
        "$(touch${IFS}pwned2)",
        "`touch${IFS}pwned3`",
        "'q'\"d\"\\",
        "|&<>*?~#!",
        "-x",
        "%s%n",
    };
    std::string list;
    for (const std::string& name : names) list += name + ' ';
    writeFile(listPath(), list);
    const std::string first = "one; touch pwned4 && echo $(touch pwned5)";
    const std::string second = "'two' \"three\" > pwned6 *";

    const ProcessResult result = runBatch({listPath(), first, second});
    const Expected expected = expectRuns(first, second, names);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, expected.console);
    EXPECT_EQ(runLog(), expected.log);
    // Nothing was interpreted by a shell, so nothing was created where the runs took place.
    EXPECT_TRUE(std::filesystem::is_empty(workDir()));
}

TEST_F(DescriptorBatch, MissingToolStillEndsWithDone) {
    const std::string emptyDir = dir_.file("empty");
    std::filesystem::create_directory(emptyDir);
    writeFile(listPath(), "alpha\nbeta\n");

    const ProcessResult result = runBatch({listPath(), "first", "second"}, emptyDir);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out,
              "Korvelane.exe first second alpha\n"
              "Cannot start Korvelane.exe: No such file or directory\n"
              "Korvelane.exe first second beta\n"
              "Cannot start Korvelane.exe: No such file or directory\n"
              "done\n");
    EXPECT_EQ(runLog(), "");
}

TEST_F(DescriptorBatch, BadArgumentsOrListAreReportedAndNothingRuns) {
    writeFile(listPath(), "alpha\n");
    const std::string usage = "Not enough arguments: list_filename firstArgument secondArgument\n";
    const std::string missing = dir_.file("missing.txt");
    struct ErrorCase {
        const char* label;
        std::vector<std::string> args;
        std::string console;
    };
    const ErrorCase cases[] = {
        {"no arguments", {}, usage},
        {"list only", {listPath()}, usage},
        {"list and one string", {listPath(), "first"}, usage},
        {"missing list",
         {missing, "first", "second"},
         "Cannot open file " + missing + " for reading\n"},
        {"list is a directory",
         {toolDir(), "first", "second"},
         "Cannot open file " + toolDir() + " for reading\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ProcessResult result = runBatch(c.args);
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_EQ(result.out, c.console);
        EXPECT_EQ(runLog(), "");
    }
}

// The hexadecimal mask that follows `field` ("SigIgn:", say) in a /proc/PID/status text.
std::uint64_t statusMask(const std::string& status, const std::string& field) {
    const std::size_t at = status.find(field);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << field << " in\n" << status;
        return 0;
    }
    return std::stoull(status.substr(at + field.size()), nullptr, 16);
}

TEST_F(DescriptorBatch, ToolStartsWithDefaultSignalsAndNoneBlocked) {
    // The batch ignores SIGPIPE itself and blocks SIGTERM and SIGINT while it starts a run; the
    // other signals here are ones a batch is commonly started ignoring (nohup, a background job,
    // a careless parent).
    const std::vector<int> ignored = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM, SIGCHLD};
    writeFile(listPath(), "alpha\n");
    ProcessOptions options = batchOptions(toolDir() + ":/usr/bin:/bin");
    options.conditions.ignoredSignals = ignored;
    // cat takes the tool's place, and an exec keeps what is ignored and blocked.
    writeTool("exec cat /proc/self/status > '" + logPath() + "'\n");
    const ProcessResult result =
        runProcess(DESCRIPTOR_BATCH_EXE, {listPath(), "first", "second"}, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "Korvelane.exe first second alpha\ndone\n");

    const std::string status = runLog();
    EXPECT_EQ(statusMask(status, "SigBlk:"), 0U) << status;
    // Every signal a program can name is at its default. The C library's posix_spawn itself sets
    // the two it keeps for its own threads (never in a full sigset_t) to ignored.
    const std::uint64_t ignoredByTool = statusMask(status, "SigIgn:");
    sigset_t nameable;
    sigfillset(&nameable);
    for (int signal = 1; signal <= 64; ++signal) {
        if (sigismember(&nameable, signal) != 1) continue;
        EXPECT_EQ((ignoredByTool >> (signal - 1)) & 1U, 0U) << "signal " << signal << " ignored";
    }
}

// A stand-in that writes its process number to pid.txt, says "waiting" and then stays until a
// signal ends it. With `trapping`, it catches SIGTERM and SIGINT, says "caught" and exits 3.
std::string waitingTool(const std::string& pidPath, bool trapping) {
    if (!trapping) {
        // exec: the process that stays is the one whose number was written; its output goes to
        // /dev/null so that a sleep left behind could not hold the test's console pipe open.
        return "echo $$ > '" + pidPath + "'\necho waiting\nexec sleep 60 > /dev/null\n";
    }
    return "sleep 60 > /dev/null &\n"
           "sleeper=$!\n"
           "trap 'kill $sleeper; echo caught; exit 3' TERM INT\n"
           "echo $$ > '" +
           pidPath +
           "'\n"
           "echo waiting\n"
           "wait $sleeper\n";
}

TEST_F(DescriptorBatch, StopSignalIsPassedOnAndEndsTheBatchOnceTheToolHasEnded) {
    struct StopCase {
        const char* label;
        int signal;
        bool trapping;
        std::string toolSays;  // after "waiting", before the batch ends
    };
    const StopCase cases[] = {
        {.label = "SIGTERM", .signal = SIGTERM, .trapping = false, .toolSays = ""},
        {.label = "SIGINT", .signal = SIGINT, .trapping = false, .toolSays = ""},
        // A tool that handles the signal and exits on its own: the batch still ends by it.
        {.label = "SIGTERM to a tool that catches it",
         .signal = SIGTERM,
         .trapping = true,
         .toolSays = "caught\n"},
        {.label = "SIGINT to a tool that catches it",
         .signal = SIGINT,
         .trapping = true,
         .toolSays = "caught\n"},
    };
    const std::string pidPath = dir_.file("pid.txt");
    writeFile(listPath(), "alpha\nbeta\n");
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(pidPath);
        writeTool(waitingTool(pidPath, c.trapping));
        RunningProcess batch(DESCRIPTOR_BATCH_EXE, {listPath(), "first", "second"},
                             batchOptions(toolDir() + ":/usr/bin:/bin"));
        ASSERT_EQ(batch.readLine(), "Korvelane.exe first second alpha");
        // The stand-in shares the batch's console: once it says so, it runs.
        ASSERT_EQ(batch.readLine(), "waiting");
        const pid_t tool = std::stoi(readFile(pidPath));
        batch.sendSignal(c.signal);
        const ProcessResult result = batch.finish();

        EXPECT_EQ(result.signal, c.signal);
        // Nothing after the tool's own last words: no report, no next run, no "done".
        EXPECT_EQ(result.out, "Korvelane.exe first second alpha\nwaiting\n" + c.toolSays);
        EXPECT_EQ(result.err, "");
        // The batch waited for its child, so the number no longer belongs to any process.
        const bool gone = ::kill(tool, 0) == -1 && errno == ESRCH;
        EXPECT_TRUE(gone) << "the tool " << tool << " outlived the batch";
        if (!gone) ::kill(tool, SIGKILL);
    }
}

}  // namespace
