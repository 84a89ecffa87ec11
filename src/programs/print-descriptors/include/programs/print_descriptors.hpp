// print-descriptors FILE.beam_desc [--regions R.region]: a descriptor file of either layout as CSV,
// one row per contour point. Columns: label, point (its index in the contour), v0 to v11 (the beam
// descriptor), in the thirteen-value layout contrast, then key (1 for a key point, else 0). With
// --regions, piece goes before point and x, y after it, taken from the region file the
// descriptors were made from.
#pragma once

#include <iosfwd>
#include <span>

#include "kit/option_table.hpp"

namespace salient {

// What print-descriptors' command line asks for (print_descriptors.cpp).
struct PrintDescriptorsLine;

// print-descriptors' --help and its one option, --regions, which takes a value; any other
// argument is positional. What main and runPrintDescriptors both read.
extern const ProgramDefinition<PrintDescriptorsLine> kPrintDescriptorsProgram;

// `args` is the argument vector as main receives it: args[0] the program name, then the
// descriptor file, and "--regions R" anywhere (the last one given counts). Prints on `out` the
// header row "label,point,v0,...,v11[,contrast],key", then the rows of each record in file order;
// a region of pointCount zero or less has no row. With --regions the header row is
// "label,piece,point,x,y,v0,...": region k of R is read beside record k, piece is its number among
// the regions of its label so far (from 0), and x, y are its point's coordinates. Values are
// printed in the shortest form that reads back as the same double. One record is held at a time,
// so memory is that of the largest record. Returns 0 once the file ends after its last record.
// Otherwise, after the rows of the records before the fault, one line on `out` and -1, by kind:
//   kUsage       a missing argument;
//   kCannotRead  a file that cannot be opened or read;
//   kBadData     the reader's line for a bad header, a cut or inconsistent record or bytes after
//                the last record;
//   memory       that runs out: a line naming the record (or the file) that cannot be held.
// With --regions also:
//   - "--regions needs the region file the descriptors were made from" when it ends the line;
//   - the region file's "Cannot open file" line, and its reader's line for a cut or inconsistent
//     region (kBadData: the file does not hold its counts);
//   - "Region file R does not match descriptor file D: " then what differs (kBadData): "it holds
//     N regions, the descriptor file M" (before any row, the header row too), or for the first
//     record that differs, "region k of N has label A, its descriptor record label B" or "region
//     k of N has P points, its descriptor record Q" (a count of zero or less holds no point);
//   - printRegionShortage's line for a region that cannot be held.
// Bytes after the region file's last region are never read. A failed write on `out` (a full disk,
// a reader gone) stops the run with -1 and no line. Never waits for input.
[[nodiscard]] int runPrintDescriptors(std::span<const char* const> args, std::ostream& out);

}  // namespace salient
