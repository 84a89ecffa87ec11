// A program's options declared once, in one table: each option's word, its value, its help line and
// what it sets. The kit both parses the command line and writes the options part of --help from
// that table, so the help cannot drift from what is parsed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/status.hpp"
#include "kit/command_line.hpp"

namespace salient {

// One row of a program's table. Make rows with flagOption and valueOption.
template <typename Settings>
struct Option {
    std::string_view name;       // with its dashes: "--threads", "--closed"
    std::string_view valueName;  // the value's name in --help ("N"); empty: the option takes none
    std::string_view help;       // its help, lines apart by '\n', each written at the help column
    bool Settings::*flag;        // without a value: the flag it sets; else null
    // With a value: reads it into the settings, or hands back the run's line (kUsage); else null.
    Status (*read)(Settings& settings, std::string_view value);
};

// An option without a value: the word sets `flag`.
template <typename Settings>
constexpr Option<Settings> flagOption(std::string_view name, bool Settings::*flag,
                                      std::string_view help) {
    return {.name = name, .valueName = {}, .help = help, .flag = flag, .read = nullptr};
}

// An option with a value (the next argument, or the text after "="): `read` takes it in.
template <typename Settings>
constexpr Option<Settings> valueOption(std::string_view name, std::string_view valueName,
                                       Status (*read)(Settings&, std::string_view),
                                       std::string_view help) {
    return {.name = name, .valueName = valueName, .help = help, .flag = nullptr, .read = read};
}

// Who answers --help and --version.
enum class HelpAnswer {
    kByEntry,  // programMain, before the run, whatever else the line holds
    kByRun,    // the run, once it has checked the line
};

// What a program's --help and --version say, and how its command line is split.
template <typename Settings>
struct ProgramDefinition {
    std::string_view name;  // the executable's name: the version line is "<name> <version>"
    // The help before the options: the usage lines and what the program does, ending in a line
    // break (a blank line, or a heading such as "Options:").
    std::string_view usage;
    std::span<const Option<Settings>> options;
    // The help after the options, from its first (blank) line on, ending in a line break.
    std::string_view closing;
    OptionWords words = OptionWords::kNamedOnly;
    std::string_view helpAlias{};  // another name of --help ("-h"), listed before it; or empty
    bool listsVersion = true;      // whether the options end with the --version line
    // The width of the option column; 0: the longest option's. A longer option stands on a line
    // of its own, its help on the next lines at the column.
    std::size_t optionWidth = 0;
    HelpAnswer helpAnswer = HelpAnswer::kByEntry;
};

// The settings of a program that takes no option but --help and --version.
struct NoSettings {};

// One line of the options part of --help, as helpText lists it.
struct OptionHelpLine {
    std::string label;  // "--threads N"
    std::string_view help;
};

// usage, then per line "  <label>" padded to the column (two spaces past the widest label, or
// past `optionWidth`) and its help, each further help line indented to the column; then closing.
[[nodiscard]] std::string helpText(std::string_view usage, std::span<const OptionHelpLine> lines,
                                   std::string_view closing, std::size_t optionWidth);

// The whole --help text of `program`: its options in table order, then --help (with its alias)
// and, unless left out, --version.
template <typename Settings>
[[nodiscard]] std::string helpText(const ProgramDefinition<Settings>& program) {
    std::vector<OptionHelpLine> lines;
    lines.reserve(program.options.size() + 2);
    for (const Option<Settings>& option : program.options) {
        std::string label(option.name);
        if (!option.valueName.empty()) label.append(" ").append(option.valueName);
        lines.push_back({.label = std::move(label), .help = option.help});
    }
    std::string help = "--help";
    if (!program.helpAlias.empty()) help = std::string(program.helpAlias) + ", " + help;
    lines.push_back({.label = std::move(help), .help = "print this help and exit"});
    if (program.listsVersion) {
        lines.push_back({.label = "--version", .help = "print the version and exit"});
    }
    return helpText(program.usage, lines, program.closing, program.optionWidth);
}

// The items of `args` (parseCommandLine) under the rules of `program`'s table.
template <typename Settings>
[[nodiscard]] std::vector<CommandLineItem> parseCommandLine(
    std::span<const char* const> args, const ProgramDefinition<Settings>& program) {
    std::vector<OptionRule> rules;
    rules.reserve(program.options.size());
    for (const Option<Settings>& option : program.options) {
        rules.push_back({.name = option.name, .takesValue = !option.valueName.empty()});
    }
    return parseCommandLine(
        args,
        CommandLineRules{.options = rules, .words = program.words, .helpAlias = program.helpAlias});
}

// Sets what the row of `item` (a kOption, or a kMissingValue read as an empty value) sets in
// `settings`: its flag, or its value through the row's reader, whose line comes back when it
// refuses the value. An item of another kind, or of no row, changes nothing.
template <typename Settings>
[[nodiscard]] Status applyOption(std::span<const Option<Settings>> options,
                                 const CommandLineItem& item, Settings& settings) {
    const auto row =
        std::find_if(options.begin(), options.end(),
                     [&](const Option<Settings>& option) { return option.name == item.name; });
    if (row == options.end()) return Status();
    if (item.kind == CommandLineItem::Kind::kOption && row->flag != nullptr) {
        settings.*(row->flag) = true;
        return Status();
    }
    if ((item.kind == CommandLineItem::Kind::kOption ||
         item.kind == CommandLineItem::Kind::kMissingValue) &&
        row->read != nullptr) {
        return row->read(settings, item.value);
    }
    return Status();
}

}  // namespace salient
