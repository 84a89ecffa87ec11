// The print-regions program's run: a region file (describe/region_format.hpp) as CSV, one row per
// point, "label,piece,point,x,y", or one of its regions as contour text, the form salient-points
// reads.
#pragma once

#include <iosfwd>
#include <span>

#include "kit/option_table.hpp"

namespace salient {

// The usage line, printed for no region file or more than one output.
inline constexpr const char* kPrintRegionsUsageLine =
    "Usage: print-regions regions.region [--region K] [output]";

// What print-regions' command line asks for (print_regions_run.cpp).
struct PrintRegionsRequest;

// print-regions' --help and its one option, --region, which takes a value; every other argument
// that begins with "--" is an unknown option. What main and runPrintRegions both read.
extern const ProgramDefinition<PrintRegionsRequest> kPrintRegionsProgram;

// `args` is the argument vector as main receives it: args[0] the program name, then the region
// file, optionally "--region K" anywhere, and optionally the output; no output, or "-", is
// standard output. Without --region, writes the header row "label,piece,point,x,y" and one row
// per point of every region in file order: piece is the region's number among the regions of its
// label so far, from 0 (a region of no points takes its number too), point its index in the
// region from 0. With --region K (a whole number from 0, counted in file order) writes region K's
// points as contour text, "0\n" for a region of pointCount zero or less; the regions after K are
// not read. One region is held at a time. Returns 0 once the output is written and closed.
//
// Otherwise one line and -1. The lines go to `console`, or to `errorConsole` when the output is
// standard output (by no output argument, "-" or any name of it), so that the data stays whole:
//   - the usage line; "Unknown option X"; "--region needs a whole number of at least 0 (got X)";
//   - "Cannot open file F for reading"; the region reader's line for a cut or inconsistent file,
//     naming the region;
//   - "Region file F holds N regions, so --region takes 0 to N-1 (got K)" (or "holds no region,
//     so --region names none");
//   - "Cannot write file OUT: it is the input file F", found once the output is opened and before
//     it is emptied; the writer's line;
//   - printRegionShortage's line when memory runs out.
// The output is opened after the region count is read (and, with --region, after region K), so a
// run that fails before leaves it as it was; any later failure leaves a regular output empty,
// while standard output keeps the rows of the regions before the fault. Never waits for input.
[[nodiscard]] int runPrintRegions(std::span<const char* const> args, std::ostream& console,
                                  std::ostream& errorConsole);

}  // namespace salient
