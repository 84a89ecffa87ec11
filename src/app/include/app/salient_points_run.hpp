// The salient-point tool: contour text file in, salient-point file out, progress and errors on a
// console stream. Salient-point file: "m\n", then m indices ("%d " each) or m pairs ("%d %d ").
#pragma once

#include <iosfwd>
#include <span>

namespace salient {

// The tool's whole run in-process. `args` is the argument vector as main receives it (args[0] the
// program name, then input file, output file, precision, 1 for indices or 2 for points). Every
// message goes to `console`. Returns 0 after a completed run and -1 after any error; a failed
// console write changes neither. A failed allocation is one of the errors: "Not enough memory for
// the <count> points of <input>", or "Not enough memory to read the contour file <input>" before
// the count is read. A failed run leaves a regular output file it opened empty.
[[nodiscard]] int runSalientPoints(std::span<const char* const> args, std::ostream& console);

// The mode argument: leading white space, an optional sign, then decimal digits (atoi's rule;
// values beyond the int range saturate). Text that does not begin so converts to 0.
[[nodiscard]] int parseModeArgument(const char* text);

}  // namespace salient
