// The programs' option parser.
#include "kit/command_line.hpp"

#include <algorithm>

namespace salient {
namespace {

using Kind = CommandLineItem::Kind;

// Splits an argument vector into labelled items in one pass from left to right. parseCommandLine
// tries the help alias, then the two words below, then the program's own rules through findRule,
// and last the shape of the word through isOptionWord; what matches nothing stays positional. The
// remaining functions only read the finished items. Items hold pointers and views into the
// argument strings, which must therefore outlive them.
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersion = "--version";

bool isOptionWord(std::string_view arg, OptionWords words) {
    switch (words) {
        case OptionWords::kNamedOnly:
            return false;
        case OptionWords::kDoubleDash:
            return arg.starts_with("--");
        case OptionWords::kAnyDash:
            // The minimum of two characters keeps a lone "-" positional. A negative number such as
            // "-5" does count as an option word, so it has to follow "--" to be positional.
            return arg.size() >= 2 && arg[0] == '-';
    }
    return false;
}

const OptionRule* findRule(const CommandLineRules& rules, std::string_view name) {
    const auto found = std::find_if(rules.options.begin(), rules.options.end(),
                                    [&](const OptionRule& rule) { return rule.name == name; });
    // The pointer leads into the caller's rule array, so it is valid as long as that array is. Of
    // two rules with the same name, the first is found.
    return found == rules.options.end() ? nullptr : &*found;
}

}  // namespace

std::vector<CommandLineItem> parseCommandLine(std::span<const char* const> args,
                                              const CommandLineRules& rules) {
    std::vector<CommandLineItem> items;
    items.reserve(args.size());
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        CommandLineItem item{.kind = Kind::kPositional, .text = args[i], .index = i};
        if (optionsEnded) {
            items.push_back(item);
            continue;
        }
        // The "--" itself yields no item. Under kDoubleDash it does not end the options but falls
        // through to become an unknown option.
        if (arg == "--" && rules.words == OptionWords::kAnyDash) {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Without '=' the length is npos and the name is the whole word. The split is at the first
        // '=', so "--name=a=b" has the value "a=b".
        const std::string_view name = arg.substr(0, equals);
        const bool hasValue = equals != std::string_view::npos;
        if (!rules.helpAlias.empty() && arg == rules.helpAlias) {
            item.kind = Kind::kHelp;
        } else if ((name == kHelp || name == kVersion) && !hasValue) {
            // The null rule in the next branch stops "--help=x" from matching even a program's
            // rule of that name. It ends as an unknown option, or as a positional under
            // kNamedOnly.
            item.kind = name == kHelp ? Kind::kHelp : Kind::kVersion;
        } else if (const OptionRule* rule = hasValue && (name == kHelp || name == kVersion)
                                                ? nullptr
                                                : findRule(rules, name)) {
            if (!rule->takesValue) {
                item.kind = hasValue ? Kind::kUnexpectedValue : Kind::kOption;
            } else if (hasValue) {
                item.kind = Kind::kOption;
                item.value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                item.kind = Kind::kOption;
                // Moving i past the value keeps the loop from reading it again as an argument of
                // its own; item.index still points at the option.
                item.value = args[++i];
            } else {
                item.kind = Kind::kMissingValue;
            }
        } else if (isOptionWord(arg, rules.words)) {
            item.kind = Kind::kUnknownOption;
        }
        if (item.kind != Kind::kPositional) item.name = item.kind == Kind::kHelp ? arg : name;
        items.push_back(item);
    }
    return items;
}

bool asksForHelp(std::span<const CommandLineItem> items) {
    return std::any_of(items.begin(), items.end(),
                       [](const CommandLineItem& item) { return item.kind == Kind::kHelp; });
}

bool asksForVersion(std::span<const CommandLineItem> items) {
    return std::any_of(items.begin(), items.end(),
                       [](const CommandLineItem& item) { return item.kind == Kind::kVersion; });
}

}  // namespace salient
