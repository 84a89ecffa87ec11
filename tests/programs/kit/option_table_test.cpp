// The option table: the --help lines the kit lays out from it, and what a parsed option sets.
#include "kit/option_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "io/status.hpp"

namespace salient {
namespace {

// What the options write into. The count in reads lets a test tell that the reader ran even when
// it refused the value and left file as it was.
struct Settings {
    bool closed = false;
    std::string file;
    int reads = 0;
};

// Counts the call before it looks at the value, so a refused call counts too. An empty value
// returns the usage error and keeps the earlier name; any other is copied into file, which then
// does not depend on the argument's text.
Status readFile(Settings& settings, std::string_view value) {
    ++settings.reads;
    if (value.empty()) return Status::error(StatusKind::kUsage, "--file needs a name");
    settings.file = value;
    return Status();
}

// The order matters: a help row below takes a span of the first entry alone and expects only
// --closed from it. The label "--connectivity N", at 16 characters, is the widest, and the line
// breaks in the texts exercise the continuation lines.
constexpr Option<Settings> kOptions[] = {
    flagOption<Settings>("--closed", &Settings::closed, "a closed curve"),
    valueOption<Settings>("--file", "NAME", &readFile, "the file to write,\ncreated or emptied"),
    valueOption<Settings>("--connectivity", "N", &readFile, "a long word\non two lines"),
};

// Help texts start after two spaces, the label width and two more spaces. The widest label, 16
// characters, gives column 2 + 16 + 2 = 20; a set width of 11 gives 15, where "--file NAME" just
// fits and the longer "--connectivity N" takes a line of its own. The lines for help and version
// count as labels too: "-h, --help" sets the width to 10 in the alias row, "--version" to 9 where
// there are no options.
TEST(OptionTableHelp, LaysTheOptionsOutAtOneColumn) {
    const struct {
        const char* name;
        ProgramDefinition<Settings> program;
        std::string expected;
    } rows[] = {
        {"WidestLabel",
         {.name = "p", .usage = "Usage: p\n\n", .options = kOptions, .closing = "\nEnd.\n"},
         "Usage: p\n\n"
         "  --closed          a closed curve\n"
         "  --file NAME       the file to write,\n"
         "                    created or emptied\n"
         "  --connectivity N  a long word\n"
         "                    on two lines\n"
         "  --help            print this help and exit\n"
         "  --version         print the version and exit\n"
         "\nEnd.\n"},
        {"NarrowerColumn",
         {.name = "p", .usage = "U\n", .options = kOptions, .closing = "", .optionWidth = 11},
         "U\n"
         "  --closed     a closed curve\n"
         "  --file NAME  the file to write,\n"
         "               created or emptied\n"
         "  --connectivity N\n"
         "               a long word\n"
         "               on two lines\n"
         "  --help       print this help and exit\n"
         "  --version    print the version and exit\n"},
        {"AliasAndNoVersion",
         {.name = "p",
          .usage = "U\n",
          .options = std::span<const Option<Settings>>(kOptions, 1),
          .closing = "",
          .helpAlias = "-h",
          .listsVersion = false},
         "U\n"
         "  --closed    a closed curve\n"
         "  -h, --help  print this help and exit\n"},
        {"NoOptions",
         {.name = "p", .usage = "U\n\n", .options = {}, .closing = "\nE\n"},
         "U\n\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\nE\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(helpText(row.program), row.expected);
    }
}

TEST(OptionTableParse, EachRowSetsWhatItSays) {
    constexpr ProgramDefinition<Settings> program{
        .name = "p", .usage = {}, .options = kOptions, .closing = {}};
    // The program's name yields no item, and the first --file takes the argument after it, so the
    // five remaining arguments make four items.
    const std::vector<const char*> args = {"p", "--file", "--closed", "in", "--closed", "--file"};
    const std::vector<CommandLineItem> items = parseCommandLine(args, program);
    ASSERT_EQ(items.size(), 4U);  // "--closed" after --file is its value
    Settings settings;
    EXPECT_TRUE(applyOption(program.options, items[0], settings).ok());
    EXPECT_EQ(settings.file, "--closed");
    EXPECT_FALSE(settings.closed);
    EXPECT_TRUE(applyOption(program.options, items[1], settings).ok());  // "in": no row
    EXPECT_TRUE(applyOption(program.options, items[2], settings).ok());
    EXPECT_TRUE(settings.closed);
    // The last --file has no value: its reader sees an empty one, and its refusal comes back.
    ASSERT_EQ(items[3].kind, CommandLineItem::Kind::kMissingValue);
    const Status missing = applyOption(program.options, items[3], settings);
    EXPECT_EQ(missing.message(), "--file needs a name");
    // One read for each --file, the refused one included; --closed sets its field without the
    // reader.
    EXPECT_EQ(settings.reads, 2);
}

}  // namespace
}  // namespace salient
