// The description programs' --threads option and shared lines.
#include "programs/description_run.hpp"

#include <cstdint>
#include <limits>
#include <ostream>
#include <string_view>

#include "kit/command_line.hpp"
#include "kit/option_table.hpp"

namespace salient {
namespace {

// The rules of parseDescriptionArguments: --threads alone, its help unread.
constexpr ProgramDefinition<DescriptionArguments> kThreadsLine =
    descriptionProgram({}, {}, DescribedFiles::kOne);

// The value of `text` when it is digits alone from 1 to INT32_MAX; 0 for anything else. std::stoi
// and strtol would take a sign and leading blanks, which the option refuses.
std::int32_t wholeNumberOfAtLeastOne(std::string_view text) {
    if (text.empty()) return 0;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the value multiplied next is at most 2147483647 and the
        // product fits 64 bits however long the text is. 2147483648 is refused at its tenth digit.
        if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    // "0" and "000" also end here as 0, the same result as a refusal, while "007" gives 7.
    return static_cast<std::int32_t>(value);
}

}  // namespace

Result<std::int32_t> readThreadsValue(std::string_view text) {
    const std::int32_t threads = wholeNumberOfAtLeastOne(text);
    if (threads == 0) {
        return Status::error(
            StatusKind::kUsage,
            "--threads needs a whole number of at least 1 (got " + std::string(text) + ")");
    }
    return threads;
}

Status readThreadsOption(DescriptionArguments& arguments, std::string_view text) {
    const Result<std::int32_t> threads = readThreadsValue(text);
    if (!threads.ok()) return threads.status();
    // Reached only for an accepted value, so a refused one leaves the earlier count in place; a
    // later accepted one replaces it.
    arguments.threads = threads.value();
    return Status();
}

Result<DescriptionArguments> parseDescriptionArguments(std::span<const char* const> args) {
    using Kind = CommandLineItem::Kind;
    DescriptionArguments taken;
    // The kept pointers are not copies of the text: the argument strings must outlive the result.
    taken.rest.reserve(args.size());
    if (!args.empty()) taken.rest.push_back(args[0]);
    for (const CommandLineItem& item : parseCommandLine(args, kThreadsLine)) {
        // With "prog a --threads 4 b --threads=2", rest becomes prog, a, b and threads ends as 2.
        if (item.kind != Kind::kOption && item.kind != Kind::kMissingValue) {
            taken.rest.push_back(item.text);
            continue;
        }
        // A --threads that ends the line takes this path too, so its missing value is refused as
        // an empty one instead of the option landing in rest as a directory.
        Status read = applyOption(kThreadsLine.options, item, taken);
        if (!read.ok()) return read;
    }
    return taken;
}

void printRegionShortage(std::ostream& console, const RegionInHand& inHand,
                         const std::string& regionPath) {
    // The index counts from 0 and the message from 1; the sum is made in 64 bits so that the
    // largest 32-bit index cannot overflow.
    const std::int64_t region = std::int64_t{inHand.regionIndex.value_or(0)} + 1;
    if (inHand.pointCount > 0) {
        console << "Not enough memory for the " << inHand.pointCount << " points of region "
                << region << " of " << regionPath << '\n';
    } else {
        console << "Not enough memory to read region " << region << " of " << regionPath << '\n';
    }
}

void printDescriptionShortage(std::ostream& console, const RegionInHand& inHand,
                              const std::string& regionPath) {
    // Tests whether an index is set, not its value, so index 0 still counts as a region in hand.
    if (inHand.regionIndex) {
        printRegionShortage(console, inHand, regionPath);
    } else {
        console << "Not enough memory to open the region file " << regionPath << '\n';
    }
}

}  // namespace salient
