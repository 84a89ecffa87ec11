// One row of a console test and the check every bad-input table makes: run the executable as a
// process (standard input from /dev/null), compare the status and the console's last line, and
// expect every file but the run's documented outputs to be left as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.hpp"

namespace salient::testing {

// A row. Its strings may hold "{dir}" (the row's temporary folder) and the suite's placeholders.
struct ProcessCase {
    const char* name;
    std::string input;              // the bytes of the suite's input file, when it has one
    std::vector<std::string> args;  // argv[1] on, placeholders replaced
    int status;                     // the expected exit status
    std::string lastLine;           // the console's last line, without its line break; "": silent
    std::function<void(const TempDir&)> prepare = nullptr;  // more set-up, when needed
    bool skipAsRoot = false;                                // permissions do not bind root
    bool lineContinues = false;         // lastLine is only the start of the line (a detail follows)
    ProcessConditions conditions = {};  // limits, ignored signals, closed standard streams
};

// `row` run under `conditions`, for the rows of a table that set the environment up.
[[nodiscard]] ProcessCase under(ProcessCase row, ProcessConditions conditions);

void PrintTo(const ProcessCase& row, std::ostream* os);

// What a suite's rows share. Relative paths are below the row's folder; absolute ones stay.
struct ProcessLayout {
    std::string executable = {};
    std::string inputFile = {};                                   // gets row.input; "": none
    std::vector<std::string> folders = {};                        // made first, in order
    std::vector<std::pair<std::string, std::string>> files = {};  // unrelated files and their bytes
    std::vector<std::pair<std::string, std::string>> placeholders = {};  // "{in}" -> "in.txt"
    std::vector<std::string> outputs = {};      // files the run may create or replace
    bool outputsEmptyOnFailure = false;         // a failed run leaves each output absent or empty
    std::vector<std::string> alsoWatched = {};  // folders outside the row's folder to snapshot
    std::string workingDirectory = {};          // "": the test's own
    std::optional<std::vector<std::string>> environment = {};  // placeholders replaced
    // When set, a failing run prints nothing on standard output and its line, after this prefix,
    // on standard error, optionally followed by `failureHint`. Otherwise every line goes to
    // standard output and standard error stays empty.
    std::optional<std::string> failurePrefix = {};
    std::string failureHint = {};
};

// `text` with the layout's placeholders and "{dir}" replaced for the folder `dir`.
[[nodiscard]] std::string substitute(const ProcessLayout& layout, const std::string& text,
                                     const TempDir& dir);

// Lays out the row in a fresh folder, runs it, and checks that it ends with its line and status,
// never a signal, and touches nothing but the layout's outputs. `alsoCheck`, when given, runs
// before the folder goes, for what else a suite knows about the run. Skips the test for a
// skipAsRoot row run as root.
void expectEndsWithItsLineAndTouchesNothingElse(
    const ProcessLayout& layout, const ProcessCase& row,
    const std::function<void(const TempDir&, const ProcessResult&)>& alsoCheck = nullptr);

}  // namespace salient::testing
