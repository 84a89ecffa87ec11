// What the two description programs share beyond the kit: their --threads option and the line of
// a region that could not be held.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "describe/region_loop.hpp"
#include "io/status.hpp"
#include "kit/command_line.hpp"

namespace salient {

// The words of a description program's command line: --threads, which takes a value; what both
// programs' mains and parseDescriptionArguments read.
[[nodiscard]] CommandLineRules descriptionCommandLineRules() noexcept;

// A run's argument vector with its --threads options taken out.
struct DescriptionArguments {
    std::vector<const char*> rest;  // args[0] and every other argument, in their order
    std::int32_t threads = 0;       // the last --threads given; 0 when none is
};

// Takes every "--threads N" (the next argument its value, whatever it is) and "--threads=N" out of
// `args` with the kit's parser (args[0], the program name, is kept and never read as an option;
// every other argument, "--help" and "--version" among them, stays in `rest`). A value is a whole
// decimal number of digits alone, from 1 to 2147483647; anything else (a sign, a blank, a
// fraction, a larger number, nothing) is refused as kUsage with the run's line, "--threads needs a
// whole number of at least 1 (got X)", X the text given (empty when "--threads" ends the line).
[[nodiscard]] Result<DescriptionArguments> parseDescriptionArguments(
    std::span<const char* const> args);

// For the region `inHand` names (its regionIndex set): "Not enough memory for the N points of
// region R of <region file>", or "Not enough memory to read region R of <region file>" before its
// count is read (R from 1), streamed piece by piece: building it in a string could fail the same
// way.
void printRegionShortage(std::ostream& console, const RegionInHand& inHand,
                         const std::string& regionPath);

}  // namespace salient
