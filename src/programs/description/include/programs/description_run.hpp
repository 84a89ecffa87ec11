// What the two description programs share beyond the kit: their --threads option, the end of
// their help and the lines of memory that runs out.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "describe/region_loop.hpp"
#include "io/status.hpp"
#include "kit/option_table.hpp"

namespace salient {

// A run's argument vector with its --threads options taken out.
struct DescriptionArguments {
    std::vector<const char*> rest;  // args[0] and every other argument, in their order
    std::int32_t threads = 0;       // the last --threads given; 0 when none is
};

// A --threads value: a whole decimal number of digits alone, from 1 to 2147483647; anything else
// (a sign, a blank, a fraction, a larger number, nothing) is refused as kUsage with the run's
// line, "--threads needs a whole number of at least 1 (got X)", X the text given.
[[nodiscard]] Result<std::int32_t> readThreadsValue(std::string_view text);

// --threads N into `arguments`: readThreadsValue's.
[[nodiscard]] Status readThreadsOption(DescriptionArguments& arguments, std::string_view text);

// What a description program writes, as its --threads help names it.
enum class DescribedFiles { kOne, kSeveral };

// The --threads row of a description program's table.
constexpr Option<DescriptionArguments> threadsOption(DescribedFiles files) {
    return valueOption<DescriptionArguments>(
        "--threads", "N", &readThreadsOption,
        files == DescribedFiles::kOne
            ? "compute the descriptors on N threads (default: every core this process\n"
              "may use); the file is the same bytes whatever N is"
            : "compute the descriptors on N threads (default: every core this process\n"
              "may use); the files are the same bytes whatever N is");
}

// The end of a description program's --help, after its options.
inline constexpr std::string_view kDescriptionHelpClosing =
    "\n"
    "Progress and errors go to standard output; after an error the program waits for one\n"
    "character on standard input. Exit status: 0 on success, 255 on any error.\n";

// The one-row option tables of the description programs, by what they write.
inline constexpr Option<DescriptionArguments> kOneFileOptions[] = {
    threadsOption(DescribedFiles::kOne)};
inline constexpr Option<DescriptionArguments> kSeveralFilesOptions[] = {
    threadsOption(DescribedFiles::kSeveral)};

// A description program's definition: `usage` (ending in a blank line), its --threads row and
// the shared end of its help.
constexpr ProgramDefinition<DescriptionArguments> descriptionProgram(std::string_view name,
                                                                     std::string_view usage,
                                                                     DescribedFiles files) {
    return {.name = name,
            .usage = usage,
            .options = files == DescribedFiles::kOne
                           ? std::span<const Option<DescriptionArguments>>(kOneFileOptions)
                           : std::span<const Option<DescriptionArguments>>(kSeveralFilesOptions),
            .closing = kDescriptionHelpClosing};
}

// Takes every "--threads N" (the next argument its value, whatever it is) and "--threads=N" out of
// `args` with the kit's parser (args[0], the program name, is kept and never read as an option;
// every other argument, "--help" and "--version" among them, stays in `rest`), each value read by
// readThreadsValue (empty when "--threads" ends the line); the first refused one's line is kUsage.
[[nodiscard]] Result<DescriptionArguments> parseDescriptionArguments(
    std::span<const char* const> args);

// For the region `inHand` names (its regionIndex set): "Not enough memory for the N points of
// region R of <region file>", or "Not enough memory to read region R of <region file>" before its
// count is read (R from 1), streamed piece by piece: building it in a string could fail the same
// way.
void printRegionShortage(std::ostream& console, const RegionInHand& inHand,
                         const std::string& regionPath);

// A description run's line when memory runs out over its regions: printRegionShortage's once a
// region is in hand, else "Not enough memory to open the region file <region file>".
void printDescriptionShortage(std::ostream& console, const RegionInHand& inHand,
                              const std::string& regionPath);

}  // namespace salient
