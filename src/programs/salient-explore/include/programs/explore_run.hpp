// The salient-explore tool: what a Douglas-Peucker precision keeps of a contour text file, as a
// sweep table, a bisection for a number of points, a precision relative to the contour's length,
// or an SVG picture; or the SVG picture of every region of a region file. Usage in exploreHelp().
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "kit/option_table.hpp"

namespace salient {

// The command line as the run reads it (explore_run.cpp).
struct ExploreLine;

// salient-explore's --help and its options besides --help (-h) and --version; the run answers
// those two itself, after refusing a line with a fault.
extern const ProgramDefinition<ExploreLine> kExploreProgram;

// The --help text, as printed, made from kExploreProgram.
[[nodiscard]] const std::string& exploreHelp();

// The tool's whole run in-process. `args` is the argument vector as main receives it. Results and
// --help go to `out`; every error goes to `err` as "salient-explore: <message>" lines, memory
// that runs out included (the line says what could not be held). Returns 0 on success and 1 on
// any error; a console that fails its writes changes neither.
[[nodiscard]] int runSalientExplore(std::span<const char* const> args, std::ostream& out,
                                    std::ostream& err);

}  // namespace salient
