// Test helpers: a temporary folder, whole-file reads and writes, and an executable run as a child
// process with standard input from /dev/null.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace salient::testing {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string file(const std::string& name) const {
        return (path_ / name).string();
    }

private:
    std::filesystem::path path_;
};

void writeFile(const std::string& path, const std::string& bytes);

// The block that the Markdown file at `path` marks with `marker` (support/markdown_block.hpp), a
// documented command a test runs as written. A failure of the test that names the file and the
// marker, and "", when it is missing or malformed.
[[nodiscard]] std::string markdownBlock(const std::string& path, const std::string& marker,
                                        const std::string& language = "");
[[nodiscard]] std::string readFile(const std::string& path);

// Every regular file below `folder`, by path, with its bytes ("(unreadable)" for one the test may
// not read): compare two snapshots to see that a run left other files alone.
[[nodiscard]] std::map<std::string, std::string> snapshotFiles(const std::filesystem::path& folder);

// A contour text file that announces the largest count, 2147483647, and is 9 GiB long, sparse
// past the count: the reader's size check passes, so that holding the contour is what fails under
// a memory limit. It lies in a folder of its own (a row's snapshot would read it whole), kept for
// as long as the test program runs. The path is fixed by the first call; the file is made by
// makeMaximalCountContourFile (a row's prepare step), so that listing the tests writes nothing.
[[nodiscard]] const std::string& maximalCountContourFile();
void makeMaximalCountContourFile();

// The path of `program` on PATH, as a shell finds it, or "" when no folder of PATH holds it.
[[nodiscard]] std::string findOnPath(const std::string& program);

// `text` with every occurrence of each placeholder replaced by its value, in the order given.
[[nodiscard]] std::string replaceAll(
    std::string text, const std::vector<std::pair<std::string, std::string>>& placeholders);

// The last line of `text` without its line break; empty unless `text` ends in one.
[[nodiscard]] std::string lastLine(const std::string& text);

// The lines of `text`, each without its line break.
[[nodiscard]] std::vector<std::string> linesOf(const std::string& text);

struct ProcessResult {
    int exitStatus = -1;  // 0..255 when the child exited
    int signal = 0;       // the signal that ended the child, 0 when it exited
    std::string out;      // all of its standard output
    std::string err;      // all of its standard error
};

// The hostile parts of a child's environment, set up in the child just before it starts.
struct ProcessConditions {
    // setrlimit(resource, {value, value}) for each, e.g. {RLIMIT_AS, 200 << 20}.
    std::vector<std::pair<int, unsigned long long>> limits = {};
    std::vector<int> ignoredSignals = {};     // set to SIG_IGN, e.g. SIGXFSZ for a file-size limit
    std::vector<int> closedDescriptors = {};  // of 0, 1 and 2: closed, as cron may start a program
    bool consoleReaderGone = false;  // standard output is a pipe whose reader has already closed
};

struct ProcessOptions {
    std::string workingDirectory;                         // empty: the test's own
    std::optional<std::vector<std::string>> environment;  // "NAME=value" entries; none: inherited
    std::string stdinPath = "/dev/null";
    ProcessConditions conditions = {};
};

// Runs `executable` with `args` (argv[1] on) directly, without a shell, and waits for it.
[[nodiscard]] ProcessResult runProcess(const std::string& executable,
                                       const std::vector<std::string>& args,
                                       const ProcessOptions& options = {});

// `script` run by bash -ec in `workingDirectory`, as a user runs a documented block once the
// programs are installed: PATH holds the folders of `executables` first, then /usr/bin and /bin.
[[nodiscard]] ProcessResult runScriptWithPrograms(const std::string& script,
                                                  const std::string& workingDirectory,
                                                  const std::vector<std::string>& executables);

// runProcess with standard error on a pseudo-terminal (openpty): `err` holds every byte the
// terminal received, as written (the terminal does not translate output), while the child runs
// and after.
[[nodiscard]] ProcessResult runProcessWithTerminalError(const std::string& executable,
                                                        const std::vector<std::string>& args,
                                                        const ProcessOptions& options = {});

// A stream that holds a description run's progress line, and its console where both share it,
// taken apart. Each "\r" starts a draw ("\r", the text, "\033[K", the text not empty) or a clear
// ("\r\033[K"). `fault` says what first breaks the rules, empty when nothing does: a console
// byte while a line is shown, a clear with no line shown, a draw without its "\033[K", a line
// still shown at the end.
struct ProgressOutput {
    std::string console;             // every byte outside the draws and clears
    std::vector<std::string> drawn;  // the text of each draw, in order
    std::string fault;
};
[[nodiscard]] ProgressOutput splitProgressOutput(const std::string& bytes);

// A child that runs while the test acts on it: its standard output is a pipe the test reads line
// by line, so a test waits on what the run says (an event) rather than on a sleep. Standard error
// is kept as runProcess keeps it; a descriptor in options.conditions.closedDescriptors other than
// 1 is closed as there. The destructor kills and reaps a child that was not finished.
class RunningProcess {
public:
    RunningProcess(const std::string& executable, const std::vector<std::string>& args,
                   const ProcessOptions& options = {});
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    [[nodiscard]] int pid() const { return pid_; }
    // The next line of standard output without its line break; std::nullopt once it has ended.
    [[nodiscard]] std::optional<std::string> readLine();
    void sendSignal(int signal) const;
    // Reads the rest of standard output, waits for the child and returns all it wrote; `out`
    // holds every line, those readLine gave included.
    [[nodiscard]] ProcessResult finish();

private:
    std::unique_ptr<TempDir> capture_;
    int pid_ = -1;
    int out_ = -1;
    std::string seen_;
    std::size_t given_ = 0;
    bool ended_ = false;
};

}  // namespace salient::testing
