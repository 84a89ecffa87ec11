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
// file is written. Otherwise one line on `console` and -1, in the order the faults are found, by
// kind: kUsage, fewer than two arguments; kCannotRead, a contour that cannot be opened (every one
// is opened before the output); kCannotWrite, an output that is one of the contours, cannot be
// created or fails a write or its close; kBadData, the reader's line for a malformed contour; and
// kOutOfMemory, a contour whose points cannot be held. After the output is created, every failure
// leaves a regular output empty. Never waits for input. A contour file that holds more after its
// points gets its note (contourTextRestNote) on `notes` as it is read.
[[nodiscard]] int runMakeRegionFile(std::span<const char* const> args, std::ostream& console,
                                    std::ostream& notes);

}  // namespace salient
