// The whole-console check on top of the shared process check.
#include "support/console_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace salient::testing {

namespace {

// Files up to this size are shown whole when they differ; larger ones by the first difference.
constexpr std::size_t kShownBytes = 1024;

}  // namespace

// Checks a run's whole standard output and the files it leaves by reducing the row to a
// ProcessCase for the shared process check. That check runs the executable and calls back the
// lambda below, which compares the full output, then each left file, then runs the caller's own
// check. The row's folder still exists at that point, so the files can be read.
void PrintTo(const ConsoleCase& row, std::ostream* os) { *os << row.name; }

std::string lastLineOf(const std::string& console, bool continues) {
    std::string body = console;
    // At most one break is dropped: "a\nb\n" gives "b", while "a\n\n" gives an empty last line.
    if (!continues && !body.empty() && body.back() == '\n') body.pop_back();
    const std::size_t lastBreak = body.rfind('\n');
    return lastBreak == std::string::npos ? body : body.substr(lastBreak + 1);
}

ProcessCase ConsoleCase::processCase() const {
    return ProcessCase{
        .name = name,
        .input = input,
        .args = args,
        .status = status,
        .lastLine = lastLineOf(console, consoleContinues),
        .prepare = prepare,
        .skipAsRoot = skipAsRoot,
        .lineContinues = consoleContinues,
        .conditions = conditions,
    };
}

void expectConsole(const std::string& expected, bool continues, const std::string& out) {
    if (!continues) {
        EXPECT_EQ(expected, out);
        return;
    }
    EXPECT_EQ(expected, out.substr(0, expected.size())) << out;
    // The first break after the expected start must be the final byte: for "a: " and "a: x\n" both
    // sides are 4.
    EXPECT_EQ(out.size() - 1, out.find('\n', expected.size())) << out;
}

void expectFileHolds(const std::string& path, const std::optional<std::string>& expected) {
    if (!expected) {
        EXPECT_FALSE(std::filesystem::is_regular_file(path)) << path;
        return;
    }
    // A failed assertion leaves only this function, so the caller still checks its remaining
    // files.
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    const std::string bytes = readFile(path);
    if (expected->size() <= kShownBytes && bytes.size() <= kShownBytes) {
        EXPECT_EQ(*expected, bytes) << path;
        return;
    }
    EXPECT_EQ(expected->size(), bytes.size()) << path;
    // Bounding both ranges stops at the shorter one: 1500 bytes that match the start of 2000
    // expected ones are reported as differing at byte 1500.
    const auto differ =
        std::mismatch(expected->begin(), expected->end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(*expected == bytes) << path << " differs from the expected bytes at byte "
                                    << (differ.first - expected->begin());
}

void expectPrintsItsConsoleAndTouchesNothingElse(
    const ProcessLayout& layout, const ConsoleCase& row,
    const std::function<void(const TempDir&, const ProcessResult&)>& alsoCheck) {
    expectEndsWithItsLineAndTouchesNothingElse(
        layout, row.processCase(), [&](const TempDir& dir, const ProcessResult& result) {
            expectConsole(substitute(layout, row.console, dir), row.consoleContinues, result.out);
            for (const auto& [path, bytes] : row.leaves) expectFileHolds(dir.file(path), bytes);
            if (alsoCheck) alsoCheck(dir, result);
        });
}

}  // namespace salient::testing
