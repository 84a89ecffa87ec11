// make-region-file OUT.region CONTOUR...: one region per contour text file, labelled 1, 2, ... in
// argument order, each with an empty second list.
#pragma once

#include <iosfwd>
#include <span>

namespace salient {

// `args` is the argument vector as main receives it: args[0] the program name, then the region
// file to write and one or more contour text files. Reads the contours with the contour library's
// reader, one at a time, and writes the region file through RegionFileWriter; a contour whose
// count is zero or less becomes a region of pointCount 0. Prints nothing and returns 0 when the
// file is written. Otherwise one line on `console` and -1, in the order the faults are found:
// "Usage: make-region-file output.region contour.txt..." for fewer than two arguments; every
// contour is opened before the output ("Cannot read file C" for one that cannot be) and none may
// be the output ("Cannot write file OUT: it is the input file C"); "Cannot write file OUT" when
// it cannot be created; then the reader's line for a malformed contour, "Cannot write file OUT"
// for a failed write or close, and "Not enough memory for the N points of C" (or "Not enough
// memory to read the contour file C") when a contour cannot be held. After the output is created,
// every failure leaves a regular output empty. Never waits for input.
[[nodiscard]] int runMakeRegionFile(std::span<const char* const> args, std::ostream& console);

}  // namespace salient
