// A console row whose whole standard output and left files are known, on the shared process check:
// the last line and the untouched files as every bad-input table checks them, then all the rest.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process_case.hpp"

namespace salient::testing {

// A row as ProcessCase has it, with all of standard output in place of its last line, and the
// bytes of files the run leaves. Strings and paths follow the layout: placeholders and "{dir}" in
// `args` and `console`; relative paths below the row's folder. Under a layout with a failurePrefix
// only a row that succeeds fits: a failing one prints its line on standard error, a ProcessCase.
struct ConsoleCase {
    const char* name;
    std::string input;              // the bytes of the layout's input file, when it has one
    std::vector<std::string> args;  // argv[1] on
    int status;                     // the expected exit status
    // All of standard output; with consoleContinues only its start, which ends inside the last
    // line (a detail follows, up to the line break that ends the output).
    std::string console;
    // Each file's bytes after the run (taken as they are); std::nullopt: no regular file there.
    std::vector<std::pair<std::string, std::optional<std::string>>> leaves = {};
    std::function<void(const TempDir&)> prepare = nullptr;  // more set-up, when needed
    bool skipAsRoot = false;                                // permissions do not bind root
    bool consoleContinues = false;
    ProcessConditions conditions = {};

    // The same row for the shared check, its last line taken from `console`.
    [[nodiscard]] ProcessCase processCase() const;
};

void PrintTo(const ConsoleCase& row, std::ostream* os);

// The last line of `console` without its break; with `continues`, what follows its last break.
[[nodiscard]] std::string lastLineOf(const std::string& console, bool continues);

// Expects `out` to be `expected`, or with `continues` to start with it and end the line it leaves
// open with the one line break that ends `out`.
void expectConsole(const std::string& expected, bool continues, const std::string& out);

// Expects the file at `path` to hold `expected` (a large file: its size, then its bytes, naming the
// first that differs), or with std::nullopt to be no regular file.
void expectFileHolds(const std::string& path, const std::optional<std::string>& expected);

// expectEndsWithItsLineAndTouchesNothingElse for the row, then its whole console and the files it
// leaves, then `alsoCheck` when given, before the row's folder goes.
void expectPrintsItsConsoleAndTouchesNothingElse(
    const ProcessLayout& layout, const ConsoleCase& row,
    const std::function<void(const TempDir&, const ProcessResult&)>& alsoCheck = nullptr);

}  // namespace salient::testing
