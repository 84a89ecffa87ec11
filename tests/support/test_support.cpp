// Test helpers. Child output goes to files in a temporary folder rather than pipes, so a chatty
// child can never block on a full pipe.
#include "support/test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace salient::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "salient-test-XXXXXX").string();
    // mkdtemp overwrites the X characters in place with a unique ending, so it needs a writable
    // string, and the path is known only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads report failures here instead of throwing, since an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    // Folders a test made unreadable must not stop the clean-up.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers both the
    // open and the write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::map<std::string, std::string> snapshotFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string bytes = "(unreadable)";
        // An unreadable file is recorded by a placeholder, because readFile would throw and lose
        // the whole snapshot.
        if (::access(entry.path().c_str(), R_OK) == 0) bytes = readFile(entry.path().string());
        files[entry.path().string()] = bytes;
    }
    return files;
}

std::string replaceAll(std::string text,
                       const std::vector<std::pair<std::string, std::string>>& placeholders) {
    // Pairs are applied in order, so a later pair also sees text that an earlier one put in.
    // Stepping over the inserted text keeps a replacement that contains its own placeholder from
    // being replaced again without end.
    for (const auto& [from, to] : placeholders) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

std::string lastLine(const std::string& text) {
    if (text.empty() || text.back() != '\n') return "";
    // The search starts before the closing newline: "a\nbc\n" finds index 1 and returns "bc". For
    // "\n" alone, size() - 2 wraps round to npos, the search finds index 0, and the result is
    // empty.
    const std::size_t start = text.find_last_of('\n', text.size() - 2);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, text.size() - 1 - from);
}

ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they were added. Standard input is opened
    // before the change of folder, so a relative stdinPath is resolved against the caller's
    // folder.
    posix_spawn_file_actions_addopen(&actions, 0, options.stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    // The array borrows the characters of executable and args, so both must stay unchanged until
    // the spawn returns.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    // A given environment replaces the inherited one entirely, and an empty list starts the child
    // with no variables; without one, the child gets this process's own.
    if (options.environment) {
        for (const std::string& entry : *options.environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
    }

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(),
                                      options.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than setting errno.
    if (spawned != 0) throw std::runtime_error("cannot start " + executable);

    int status = 0;
    // A signal can interrupt the wait, so it is tried again.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    ProcessResult result;
    // An exit status keeps only eight bits, so a program that returns -1 shows up as 255. For a
    // child ended by a signal, exitStatus keeps its initial value.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // The files are complete once the child has ended, and must be read before capture's
    // destructor removes them on return.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace salient::testing
