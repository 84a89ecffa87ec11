// Test helpers. Child output goes to files in a temporary folder rather than pipes, so a chatty
// child can never block on a full pipe (RunningProcess, which the test reads as it goes, aside).
#include "support/test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "support/markdown_block.hpp"

// Gives tests temporary folders, whole-file reads and writes, text splitting and child processes.
// Every process start takes the same path: planChild builds the argument and environment arrays,
// fork splits off the child, and startChild sets it up and calls execve. The parent collects the
// output, and waitFor and endedAs turn the wait status into a ProcessResult. RunningProcess
// spreads that path over several calls, with readLine and finish sharing one buffer of the output
// received so far.
extern char** environ;

namespace salient::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "salient-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X's in place, so `pattern` now holds the real name.
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads keep a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    // Folders a test made unreadable must not stop the clean-up.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// A bad block is a non-fatal test failure: the test goes on with an empty string.
std::string markdownBlock(const std::string& path, const std::string& marker,
                          const std::string& language) {
    Result<std::string> block = readMarkdownBlock(path, marker, language);
    if (!block.ok()) {
        ADD_FAILURE() << block.message();
        return "";
    }
    return std::move(block).value();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open too, since a stream that did not open stays failed through the write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // An empty file sets the failbit of `bytes` here, but str() still returns the empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

// Keys are full paths. Folders are not recorded, so an added empty folder does not show, while a
// link to a regular file appears with its target's bytes.
std::map<std::string, std::string> snapshotFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string bytes = "(unreadable)";
        // Asked first because readFile throws; an unreadable file still gets an entry, so its
        // removal shows.
        if (::access(entry.path().c_str(), R_OK) == 0) bytes = readFile(entry.path().string());
        files[entry.path().string()] = bytes;
    }
    return files;
}

const std::string& maximalCountContourFile() {
    // Made on the first call and kept until the program ends, when its destructor removes the
    // file. `path` is built from it and must come second.
    static const TempDir folder;
    static const std::string path = folder.file("maximal-count.txt");
    return path;
}

void makeMaximalCountContourFile() {
    const std::string& file = maximalCountContourFile();
    writeFile(file, "2147483647 ");
    // Extends the 11 bytes written to 9 GiB that read as zeros, normally without using the disk
    // space. The 64-bit operand keeps the shift from overflowing an int.
    if (::truncate(file.c_str(), std::int64_t{9} << 30) != 0) {
        throw std::runtime_error("cannot extend " + file);
    }
}

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        // The last entry has no colon, so npos is cut to the length. For "/a:/b" the first pass
        // takes "/a" and drops 3 characters, the second takes "/b" and drops 2, never more than
        // are left.
        const std::size_t colon = std::min(folders.find(':'), folders.size());
        const std::string folder(folders.substr(0, colon));
        folders.remove_prefix(std::min(colon + 1, folders.size()));
        // An empty entry would stand for the current folder; it is skipped here.
        if (folder.empty()) continue;
        const std::string candidate = (std::filesystem::path(folder) / program).string();
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Pairs apply in order, so a later one also sees text put in by an earlier one. Each `from` must
// be non-empty, or the search would not end.
std::string replaceAll(std::string text,
                       const std::vector<std::pair<std::string, std::string>>& placeholders) {
    for (const auto& [from, to] : placeholders) {
        // Moving past the inserted text keeps a replacement that contains its own placeholder from
        // being replaced again.
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

std::string lastLine(const std::string& text) {
    if (text.empty() || text.back() != '\n') return "";
    // Starts before the final break: in "a\nb\n" it finds index 1, and the result is "b". For "\n"
    // alone the position wraps to npos, the break itself is found, and the result is empty.
    const std::size_t start = text.find_last_of('\n', text.size() - 2);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, text.size() - 1 - from);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits console bytes from a progress line drawn as \r, text and the erase sequence, where an
// empty text clears it. "\r50%\033[K\r\033[Kdone\n" gives one drawn text, "50%", and the console
// "done\n". Parsing stops at the first fault, so the output then covers only the bytes up to it.
ProgressOutput splitProgressOutput(const std::string& bytes) {
    constexpr std::string_view kErase = "\033[K";
    ProgressOutput output;
    bool shown = false;
    for (std::size_t at = 0; at < bytes.size() && output.fault.empty();) {
        if (bytes[at] != '\r') {
            if (shown) output.fault = "console byte " + std::to_string(at) + " over the line";
            output.console += bytes[at++];
            continue;
        }
        const std::size_t end = bytes.find(kErase, at);
        if (end == std::string::npos) {
            output.fault = "the \\r at byte " + std::to_string(at) + " ends no line";
            break;
        }
        const std::string text = bytes.substr(at + 1, end - at - 1);
        // The search for the erase sequence runs over any later \r, so an unfinished line followed
        // by a finished one is caught here.
        if (text.find('\r') != std::string::npos || text.find('\n') != std::string::npos) {
            output.fault = "the line at byte " + std::to_string(at) + " breaks";
        } else if (text.empty() && !shown) {
            output.fault = "a clear at byte " + std::to_string(at) + " with no line shown";
        } else if (!text.empty()) {
            output.drawn.push_back(text);
        }
        shown = !text.empty();
        at = end + kErase.size();
    }
    if (output.fault.empty() && shown) output.fault = "the line is still shown at the end";
    return output;
}

namespace {

// Everything the child needs, made before fork so that the child only makes system calls.
struct ChildPlan {
    // Both arrays point into the caller's strings, which must live until the fork.
    std::vector<char*> argv;
    std::vector<char*> envp;
    // Either the test's own environment or this plan's `envp`. Moving the plan keeps that pointer
    // good; a copy would still point into the original.
    char** environment = nullptr;
};

ChildPlan planChild(const std::string& executable, const std::vector<std::string>& args,
                    const ProcessOptions& options) {
    ChildPlan plan;
    plan.argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& arg : args) plan.argv.push_back(const_cast<char*>(arg.c_str()));
    plan.argv.push_back(nullptr);
    plan.environment = environ;
    // A list that is set but empty gives the child no variables at all; an unset one passes on the
    // test's environment.
    if (options.environment) {
        for (const std::string& entry : *options.environment) {
            plan.envp.push_back(const_cast<char*>(entry.c_str()));
        }
        plan.envp.push_back(nullptr);
        plan.environment = plan.envp.data();
    }
    return plan;
}

// _exit skips exit handlers and the flushing of buffers copied from the parent, which would repeat
// the test's own output. So a status of 127 can mean that the set-up or the exec failed.
[[noreturn]] void failInChild() { ::_exit(127); }

// A negative `from` is an open that failed. The copy dup2 makes does not carry close-on-exec, so
// it outlives the exec.
void moveTo(int from, int to) {
    if (from < 0) failInChild();
    if (from != to) {
        if (::dup2(from, to) < 0) failInChild();
        ::close(from);
    }
}

// In the child: standard streams, working directory, limits, signals, then exec. `out` is the
// descriptor for standard output, already open; `err` the one for standard error, or -1 to create
// the file at `errPath` for it.
[[noreturn]] void startChild(const std::string& executable, const ChildPlan& plan,
                             const ProcessOptions& options, int out, const std::string& errPath,
                             int err = -1) {
    // The test process may ignore or block signals; the child starts as a shell would start it.
    sigset_t none;
    // A signal mask and ignored signals both pass through fork and exec, so they have to be reset
    // here.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);

    moveTo(::open(options.stdinPath.c_str(), O_RDONLY), 0);
    moveTo(out, 1);
    moveTo(err >= 0 ? err : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    // Comes after the streams are opened, so a relative stdinPath is taken from the test's folder,
    // but a relative executable from the new one.
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
        failInChild();
    }
    const ProcessConditions& conditions = options.conditions;
    // Set after the files are open, so that a tight limit cannot stop those opens. Soft and hard
    // limit are equal, which keeps an unprivileged child from raising it.
    for (const auto& [resource, value] : conditions.limits) {
        const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
        if (::setrlimit(resource, &limit) != 0) failInChild();
    }
    for (const int signal : conditions.ignoredSignals) ::signal(signal, SIG_IGN);
    // Comes last because it may close the standard streams set up above.
    for (const int fd : conditions.closedDescriptors) ::close(fd);
    ::execve(executable.c_str(), plan.argv.data(), plan.environment);
    // Reached only when execve failed, as it does not return otherwise.
    failInChild();
}

ProcessResult endedAs(int status) {
    ProcessResult result;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// Reaps the child, so it works once per pid: a second wait would fail and throw.
int waitFor(int pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return status;
}

}  // namespace

ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");
    const ChildPlan plan = planChild(executable, args, options);

    int out = -1;
    if (options.conditions.consoleReaderGone) {
        // A pipe whose reading end is closed before the fork makes the child's writes fail with
        // EPIPE, or end it by SIGPIPE.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        ::close(ends[0]);
        out = ends[1];
    } else {
        out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) throw std::runtime_error("cannot create " + outPath);
    }
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + executable);
    // startChild never returns, so the child does not run the destructor of `capture` and delete
    // the folder under the parent.
    if (pid == 0) startChild(executable, plan, options, out, errPath);
    ::close(out);

    ProcessResult result = endedAs(waitFor(pid));
    // With the pipe no output file was created, and readFile would throw.
    if (!options.conditions.consoleReaderGone) result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

// The programs' folders come before the system ones, so "/b/x/tool" gives PATH=/b/x:/usr/bin:/bin.
// PATH is the only variable passed, and -e ends the script at the first failing command.
ProcessResult runScriptWithPrograms(const std::string& script, const std::string& workingDirectory,
                                    const std::vector<std::string>& executables) {
    std::string path;
    for (const std::string& exe : executables) {
        path += std::filesystem::path(exe).parent_path().string() + ":";
    }
    ProcessOptions options;
    options.workingDirectory = workingDirectory;
    options.environment = std::vector<std::string>{"PATH=" + path + "/usr/bin:/bin"};
    return runProcess("/bin/bash", {"-ec", script}, options);
}

ProcessResult runProcessWithTerminalError(const std::string& executable,
                                          const std::vector<std::string>& args,
                                          const ProcessOptions& options) {
    TempDir capture;
    const std::string outPath = capture.file("stdout");
    const ChildPlan plan = planChild(executable, args, options);
    int terminal = -1;
    int child = -1;
    if (::openpty(&terminal, &child, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // Bytes as the child wrote them: no line-break translation on the way out.
    termios modes{};
    if (::tcgetattr(child, &modes) == 0) {
        // With output processing on, the terminal would turn each \n into \r\n.
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        (void)::tcsetattr(child, TCSANOW, &modes);
    }
    (void)::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error("cannot create " + outPath);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + executable);
    // After this the parent closes its own copy of the child's end; while that stayed open, the
    // read loop below would never end.
    if (pid == 0) startChild(executable, plan, options, out, "", child);
    ::close(out);
    ::close(child);

    // Read while the child runs, so that a full terminal buffer never stops it; the read fails
    // (EIO) once the child's end is closed everywhere.
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(terminal);
    // Waits only after the loop has drained the terminal; the other way round, a child stopped by
    // a full buffer would never end.
    ProcessResult result = endedAs(waitFor(pid));
    result.out = readFile(outPath);
    result.err = std::move(received);
    return result;
}

RunningProcess::RunningProcess(const std::string& executable, const std::vector<std::string>& args,
                               const ProcessOptions& options)
    : capture_(std::make_unique<TempDir>()) {
    const ChildPlan plan = planChild(executable, args, options);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string errPath = capture_->file("stderr");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start " + executable);
    if (pid_ == 0) {
        ::close(ends[0]);
        startChild(executable, plan, options, ends[1], errPath);
    }
    ::close(ends[1]);
    // The parent's writing end is closed by now, so reads reach end of file once the child's side
    // is gone.
    out_ = ends[0];
}

RunningProcess::~RunningProcess() {
    // Kills and reaps a child that finish() did not collect. After finish() the pid may belong to
    // another process, and a pid of 0 or less would signal a whole group.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
}

// Blocks until a full line is there. `given_` marks where the next line starts: with "ab\ncd"
// received, "ab" is returned and `given_` becomes 3. An unfinished last line gives nullopt but
// stays in `seen_` for finish().
std::optional<std::string> RunningProcess::readLine() {
    for (;;) {
        const std::size_t end = seen_.find('\n', given_);
        if (end != std::string::npos) {
            std::string line = seen_.substr(given_, end - given_);
            given_ = end + 1;
            return line;
        }
        char buffer[4096];
        const ssize_t got = ::read(out_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        seen_.append(buffer, static_cast<std::size_t>(got));
    }
}

// Meant for the time before finish(), while the pid is still this child's.
void RunningProcess::sendSignal(int signal) const { ::kill(pid_, signal); }

// Reads to the end before waiting, so a child blocked on a full pipe can go on. A child that does
// not stop by itself needs a signal first, and a second call would throw in waitFor.
ProcessResult RunningProcess::finish() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(out_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        seen_.append(buffer, static_cast<std::size_t>(got));
    }
    ProcessResult result = endedAs(waitFor(pid_));
    ended_ = true;
    // The whole output, including the lines readLine already gave out.
    result.out = seen_;
    result.err = readFile(capture_->file("stderr"));
    return result;
}

}  // namespace salient::testing
