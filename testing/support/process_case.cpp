// The bad-input check shared by the console suites.
#include "support/process_case.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <ostream>

namespace salient::testing {

namespace fs = std::filesystem;

// Runs one table row as a process in a fresh folder and compares the files before and after. The
// layout's files and the row's own set-up come first, then a snapshot, the run, the checks of
// signal, status and console, and a second snapshot that must equal the first. Placeholders are
// replaced only once the folder exists, because their values are paths in it.
void PrintTo(const ProcessCase& row, std::ostream* os) { *os << row.name; }

ProcessCase under(ProcessCase row, ProcessConditions conditions) {
    row.conditions = std::move(conditions);
    return row;
}

std::string substitute(const ProcessLayout& layout, const std::string& text, const TempDir& dir) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto& [name, path] : layout.placeholders) values.emplace_back(name, dir.file(path));
    values.emplace_back("{dir}", dir.path().string());
    return replaceAll(text, values);
}

namespace {

std::map<std::string, std::string> snapshot(const ProcessLayout& layout, const TempDir& dir) {
    std::map<std::string, std::string> files = snapshotFiles(dir.path());
    // Watched folders are merged in before the outputs are erased, so an output is left out of the
    // comparison wherever its path lies.
    for (const std::string& folder : layout.alsoWatched) files.merge(snapshotFiles(folder));
    for (const std::string& output : layout.outputs) files.erase(dir.file(output));
    return files;
}

void expectConsole(const ProcessLayout& layout, const ProcessCase& row, const TempDir& dir,
                   const ProcessResult& result) {
    const std::string expected = substitute(layout, row.lastLine, dir);
    // With a prefix set, a failing run is judged on standard error alone and returns here; a
    // succeeding one falls through to the checks of standard output.
    if (layout.failurePrefix && row.status != 0) {
        EXPECT_EQ("", result.out);
        const std::string line = *layout.failurePrefix + expected + "\n";
        EXPECT_TRUE(result.err == line ||
                    (!layout.failureHint.empty() && result.err == line + layout.failureHint))
            << result.err;
        return;
    }
    EXPECT_EQ("", result.err);
    if (row.lastLine.empty()) {
        EXPECT_EQ("", result.out);
        return;
    }
    // These assertions return from this helper, so back() is never called on an empty string; the
    // caller goes on to its remaining checks.
    ASSERT_FALSE(result.out.empty());
    ASSERT_EQ('\n', result.out.back()) << result.out;
    const std::string last = lastLine(result.out);
    if (row.lineContinues) {
        EXPECT_EQ(expected, last.substr(0, expected.size())) << result.out;
    } else {
        EXPECT_EQ(expected, last);
    }
}

}  // namespace

void expectEndsWithItsLineAndTouchesNothingElse(
    const ProcessLayout& layout, const ProcessCase& row,
    const std::function<void(const TempDir&, const ProcessResult&)>& alsoCheck) {
    // The skip returns before the folder is made or anything is run.
    if (row.skipAsRoot && ::geteuid() == 0) GTEST_SKIP() << "root reads and writes any file";
    TempDir dir;
    for (const std::string& folder : layout.folders) fs::create_directories(dir.path() / folder);
    if (!layout.inputFile.empty()) writeFile(dir.file(layout.inputFile), row.input);
    for (const auto& [path, bytes] : layout.files) writeFile(dir.file(path), bytes);
    // Runs after the files are written, so it can alter them, and before the snapshot, so its
    // changes count as the starting state.
    if (row.prepare) row.prepare(dir);
    const std::map<std::string, std::string> before = snapshot(layout, dir);

    std::vector<std::string> args;
    for (const std::string& arg : row.args) args.push_back(substitute(layout, arg, dir));
    ProcessOptions options;
    options.conditions = row.conditions;
    if (!layout.workingDirectory.empty())
        options.workingDirectory = dir.file(layout.workingDirectory);
    if (layout.environment) {
        // An environment given as an empty list stays distinct from one not given at all.
        options.environment.emplace();
        for (const std::string& entry : *layout.environment) {
            options.environment->push_back(substitute(layout, entry, dir));
        }
    }
    const ProcessResult result = runProcess(layout.executable, args, options);
    if (!options.workingDirectory.empty()) {
        // A row may have taken the working directory's permissions away; the clean-up needs them.
        fs::permissions(options.workingDirectory, fs::perms::owner_all, fs::perm_options::add);
    }

    EXPECT_EQ(0, result.signal);
    EXPECT_EQ(row.status, result.exitStatus);
    expectConsole(layout, row, dir, result);

    if (layout.outputsEmptyOnFailure && row.status != 0) {
        for (const std::string& output : layout.outputs) {
            const std::string path = dir.file(output);
            if (fs::is_regular_file(path)) {
                EXPECT_EQ("", readFile(path)) << "a failed run leaves " << path << " empty";
            }
        }
    }
    // Comparing whole maps catches a file that was added or removed as well as one whose entry
    // changed.
    EXPECT_EQ(before, snapshot(layout, dir));
    if (alsoCheck) alsoCheck(dir, result);
}

}  // namespace salient::testing
