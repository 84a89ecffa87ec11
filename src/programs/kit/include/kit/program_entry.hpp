// What every program's entry shares: --help and --version, the end of a failed run, and the one
// place where memory that runs out becomes the program's line.
#pragma once

#include <cstddef>
#include <iostream>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/command_line.hpp"
#include "kit/option_table.hpp"
#include "kit/standard_streams.hpp"

namespace salient {

// The project's version, as the build sets it ("0.1.0").
[[nodiscard]] const char* programVersion() noexcept;

// What --help and --version print for one program.
struct ProgramText {
    std::string_view name;  // the executable's name: the version line is "<name> <version>"
    std::string_view help;  // the whole --help text, ending in a line break
};

// When `items` hold --help (it wins) or --version: prints the help text or the line
// "<name> <version>" on `out` and returns true; the program then ends with status 0 and does
// nothing else. Otherwise prints nothing and returns false.
[[nodiscard]] bool answerHelpOrVersion(std::span<const CommandLineItem> items,
                                       const ProgramText& program, std::ostream& out);

// answerHelpOrVersion with `program`'s help, made from its table only when it is asked for.
template <typename Settings>
[[nodiscard]] bool answerHelpOrVersion(std::span<const CommandLineItem> items,
                                       const ProgramDefinition<Settings>& program,
                                       std::ostream& out) {
    if (!asksForHelp(items) && !asksForVersion(items)) return false;
    const std::string help = helpText(program);
    return answerHelpOrVersion(items, ProgramText{.name = program.name, .help = help}, out);
}

// The whole of a program's main: prepares the standard streams, answers --help (the text made
// from `program`'s table) or --version on standard output with status 0 when the line holds one,
// and otherwise returns run(args), the program's run over its argument vector. With kByRun the
// run answers them itself (salient-explore first refuses a line with a fault).
template <typename Settings, typename Run>
[[nodiscard]] int programMain(int argc, char** argv, const ProgramDefinition<Settings>& program,
                              Run&& run) {
    prepareStandardStreams();
    const std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
    if (program.helpAnswer == HelpAnswer::kByEntry &&
        answerHelpOrVersion(parseCommandLine(args, program), program, std::cout)) {
        return 0;
    }
    return run(args);
}

// How a program ends a failed run once its line is printed.
enum class FailedRunEnd {
    kAtOnce,             // status -1 straight away
    kAfterOneCharacter,  // the console flushed, one character read from the input, then -1
};

// Ends a failed run by the program's rule and returns -1, the status of every failed run. A
// console that cannot be written and an input that has ended change nothing.
int endFailedRun(FailedRunEnd rule, std::ostream& console, std::istream& input);

// Prints `line`, a failed run's one line, on `console`, flushes it and returns -1: the whole end of
// a run whose rule is kAtOnce.
int failAtOnce(std::ostream& console, std::string_view line);

// run(), or, when it runs out of memory, onShortage(shortage): the program's line about what could
// not be held (a library may throw a std::bad_alloc of its own kind that says more), and its
// status. Either returns the status of the run. The one place where a program catches
// std::bad_alloc; libraries let it pass. What onShortage reads must live outside run: run's own
// locals are gone by the time it is called.
template <typename Run, typename Shortage>
[[nodiscard]] int runReportingShortage(Run&& run, Shortage&& onShortage) {
    try {
        return run();
    } catch (const std::bad_alloc& shortage) {
        return onShortage(shortage);
    }
}

}  // namespace salient
