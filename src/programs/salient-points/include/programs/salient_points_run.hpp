// The salient-point tool: contour text file in, salient-point file out, progress and errors on a
// console stream. Salient-point file: "m\n", then m indices ("%d " each) or m pairs ("%d %d ").
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "kit/option_table.hpp"

namespace salient {

// The tool's whole run in-process. `args` is the argument vector as main receives it: args[0] the
// program name, then the input file, the output file, the precision and 1 for indices or 2 for
// points, in that order, with options anywhere among them (every argument that begins with "--"):
//   --closed        the contour is approximated as a closed curve (ApproximationOptions::closed)
//   --kept-indices  index mode writes Approximation::positions instead of findSalientIndices;
//                   refused in point mode
//   --threads N     (or --threads=N) a large contour is read, approximated and mapped to its
//                   indices on N threads (default affinityCores()), with the same bytes and
//                   lines for every N; the value is read by readThreadsValue, and the first
//                   refused one prints its line after "argc: ..." (and after an unknown option's)
//   --help, --version  the text on `console`, nothing else done, 0 returned
// An input named "-" is standard input (descriptor 0, left open), an output named "-" standard
// output (written through a descriptor of its own; a failed write keeps what it took). Messages
// name them "-". The precision is readPrecisionArgument's.
// Every message goes to `console`, or to `errorConsole` when the output is standard output ("-",
// or any name of the file open as descriptor 1), so that the data stays whole. Returns 0 after a
// completed run and -1 after any error; a failed console write changes neither. A failed
// allocation is one of the errors: "Not enough memory for the <count> points of <input>", or "Not
// enough memory to read the contour file <input>" before the count is read. A failed run leaves
// a regular output file it opened by name empty.
[[nodiscard]] int runSalientPoints(std::span<const char* const> args, std::ostream& console,
                                   std::ostream& errorConsole);

// The same with every message on `console`.
[[nodiscard]] int runSalientPoints(std::span<const char* const> args, std::ostream& console);

// The command line as the run reads it (salient_points_run.cpp).
struct SalientPointsLine;

// salient-points' --help and its options besides --help and --version: --closed, --kept-indices
// and --threads N; what main and the run both read.
extern const ProgramDefinition<SalientPointsLine> kSalientPointsProgram;

// The text --help prints, made from kSalientPointsProgram.
[[nodiscard]] const std::string& salientPointsHelp();

// What the file holds, as the mode argument says: 1 the indices, 2 the points.
enum class SalientPointsMode { kIndices, kPoints };

// The mode argument: leading white space, an optional sign, then decimal digits (atoi's rule;
// values beyond the int range saturate). Text that does not begin so converts to 0.
[[nodiscard]] int parseModeArgument(const char* text);

// The mode a parsed mode argument names; none for a number other than 1 and 2.
[[nodiscard]] std::optional<SalientPointsMode> modeOf(int mode);

}  // namespace salient
