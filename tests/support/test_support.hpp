// Test helpers: a temporary folder, whole-file reads and writes, and an executable run as a child
// process with standard input from /dev/null.
#pragma once

#include <filesystem>
#include <map>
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
[[nodiscard]] std::string readFile(const std::string& path);

// Every regular file below `folder`, by path, with its bytes ("(unreadable)" for one the test may
// not read): compare two snapshots to see that a run left other files alone.
[[nodiscard]] std::map<std::string, std::string> snapshotFiles(const std::filesystem::path& folder);

// `text` with every occurrence of each placeholder replaced by its value, in the order given.
[[nodiscard]] std::string replaceAll(
    std::string text, const std::vector<std::pair<std::string, std::string>>& placeholders);

// The last line of `text` without its line break; empty unless `text` ends in one.
[[nodiscard]] std::string lastLine(const std::string& text);

struct ProcessResult {
    int exitStatus = -1;  // 0..255 when the child exited
    int signal = 0;       // the signal that ended the child, 0 when it exited
    std::string out;      // all of its standard output
    std::string err;      // all of its standard error
};

struct ProcessOptions {
    std::string workingDirectory;                         // empty: the test's own
    std::optional<std::vector<std::string>> environment;  // "NAME=value" entries; none: inherited
    std::string stdinPath = "/dev/null";
};

// Runs `executable` with `args` (argv[1] on) directly, without a shell, and waits for it.
[[nodiscard]] ProcessResult runProcess(const std::string& executable,
                                       const std::vector<std::string>& args,
                                       const ProcessOptions& options = {});

}  // namespace salient::testing
