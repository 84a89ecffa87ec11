// The programs' option parser: each argument vector's items under each program's rules.
#include "kit/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace salient {
namespace {

using Kind = CommandLineItem::Kind;

// An item as "kind:name=value" (or "arg:text" for a positional), so a row compares as text.
std::string shown(const CommandLineItem& item) {
    switch (item.kind) {
        case Kind::kPositional:
            return "arg:" + std::string(item.text);
        case Kind::kOption:
            return "option:" + std::string(item.name) + "=" + std::string(item.value);
        case Kind::kHelp:
            return "help:" + std::string(item.name);
        case Kind::kVersion:
            return "version";
        case Kind::kUnknownOption:
            return "unknown:" + std::string(item.name) + " (" + item.text + ")";
        case Kind::kMissingValue:
            return "missing:" + std::string(item.name);
        case Kind::kUnexpectedValue:
            return "unexpected:" + std::string(item.name) + " (" + item.text + ")";
    }
    return "?";
}

constexpr OptionRule kThreads[] = {{.name = "--threads", .takesValue = true}};
constexpr OptionRule kExploreLike[] = {{.name = "--csv", .takesValue = false},
                                       {.name = "--svg", .takesValue = true}};

struct Row {
    const char* name;
    CommandLineRules rules;
    std::vector<const char*> args;  // after the program name
    std::vector<std::string> items;
};

class CommandLineParser : public ::testing::TestWithParam<Row> {};

TEST_P(CommandLineParser, SplitsTheArgumentsByTheProgramsRules) {
    const Row& row = GetParam();
    std::vector<const char*> args = {"program"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const std::vector<CommandLineItem> items = parseCommandLine(args, row.rules);
    std::vector<std::string> got;
    for (const CommandLineItem& item : items) {
        got.push_back(shown(item));
        EXPECT_STREQ(item.text, args[item.index]) << got.back();
    }
    EXPECT_EQ(got, row.items);
}

const CommandLineRules kNamed{.options = kThreads, .words = OptionWords::kNamedOnly};
const CommandLineRules kDouble{.options = kExploreLike, .words = OptionWords::kDoubleDash};
const CommandLineRules kAny{
    .options = kExploreLike, .words = OptionWords::kAnyDash, .helpAlias = "-h"};

INSTANTIATE_TEST_SUITE_P(
    Rows, CommandLineParser,
    ::testing::Values(
        Row{"NamedOnlyValueInBothForms",
            kNamed,
            {"a", "--threads", "4", "--threads=", "b"},
            {"arg:a", "option:--threads=4", "option:--threads=", "arg:b"}},
        Row{"NamedOnlyTakesTheNextArgumentWhateverItIs",
            kNamed,
            {"--threads", "--help"},
            {"option:--threads=--help"}},
        Row{"NamedOnlyValueMissingAtTheEnd",
            kNamed,
            {"a", "--threads"},
            {"arg:a", "missing:--threads"}},
        Row{"NamedOnlyOtherWordsArePositional",
            kNamed,
            {"--threadsX", "--other", "-", "-x", "--", "--help=1"},
            {"arg:--threadsX", "arg:--other", "arg:-", "arg:-x", "arg:--", "arg:--help=1"}},
        Row{"NamedOnlyHelpAndVersionAnywhere",
            kNamed,
            {"a", "--version", "--help", "b"},
            {"arg:a", "version", "help:--help", "arg:b"}},
        Row{"DoubleDashWordsAreOptions",
            kDouble,
            {"--bogus", "--csv=1", "--", "-", "-x", "--help=1", "--svg=f"},
            {"unknown:--bogus (--bogus)", "unexpected:--csv (--csv=1)", "unknown:-- (--)", "arg:-",
             "arg:-x", "unknown:--help (--help=1)", "option:--svg=f"}},
        Row{"AnyDashShortWordsAndTheEndOfOptions",
            kAny,
            {"-x=3", "-h", "-", "--svg", "pic", "--", "--help", "-h"},
            {"unknown:-x (-x=3)", "help:-h", "arg:-", "option:--svg=pic", "arg:--help", "arg:-h"}},
        Row{"AnyDashValueMissing", kAny, {"f", "--svg"}, {"arg:f", "missing:--svg"}},
        Row{"NoRulesEveryArgumentPositionalButHelpAndVersion",
            CommandLineRules{},
            {"--threads", "4", "--version"},
            {"arg:--threads", "arg:4", "version"}}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace salient
