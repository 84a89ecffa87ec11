// The one option parser of the programs: an argument vector split into positional arguments,
// options with their values, --help and --version, in the order given.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace salient {

// An option a program knows, besides --help and --version, which every program knows.
struct OptionRule {
    std::string_view name;  // with its dashes: "--threads", "--closed"
    bool takesValue = false;
};

// Which arguments are option words.
enum class OptionWords {
    // Only the program's options, --help and --version (each alone or as "--name=value"); any
    // other argument, whatever it begins with, is positional.
    kNamedOnly,
    // Every argument that begins with "--" ("--" alone included); one the program does not know is
    // an unknown option. "-" and "-x" are positional.
    kDoubleDash,
    // Every argument of two or more characters that begins with "-"; one the program does not know
    // is an unknown option. "--" alone ends the options: every later argument is positional.
    kAnyDash,
};

struct CommandLineRules {
    std::span<const OptionRule> options{};
    OptionWords words = OptionWords::kNamedOnly;
    // Another name of --help ("-h"), or empty.
    std::string_view helpAlias{};
};

// One argument, or an option with the argument that holds its value.
struct CommandLineItem {
    enum class Kind {
        kPositional,       // text: the argument
        kOption,           // one of the rules' options, with its value when it takes one
        kHelp,             // --help (or the alias)
        kVersion,          // --version
        kUnknownOption,    // an option word the program does not know; name: up to any '='
        kMissingValue,     // an option that takes a value, last on the line with none
        kUnexpectedValue,  // "--name=value" for an option that takes none
    };
    Kind kind = Kind::kPositional;
    const char* text = nullptr;  // the argument as given ("--threads=4", "--svg", "in.txt")
    std::string_view name{};     // the option's name without "=value"; empty for a positional
    std::string_view value{};    // the value: after '=', or the next argument whatever it is
    std::size_t index = 0;       // the argument's position in args
};

// The items of `args` after args[0] (the program name, never read), in order. An option that
// takes a value takes the text after "=" in "--name=value" (possibly empty), or else the next
// argument, whatever that is. --help and --version take no value: "--help=x" is an option word
// like any other, unknown.
[[nodiscard]] std::vector<CommandLineItem> parseCommandLine(std::span<const char* const> args,
                                                            const CommandLineRules& rules);

// Whether `items` hold a --help or a --version.
[[nodiscard]] bool asksForHelp(std::span<const CommandLineItem> items);
[[nodiscard]] bool asksForVersion(std::span<const CommandLineItem> items);

}  // namespace salient
