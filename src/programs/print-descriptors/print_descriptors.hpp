// print-descriptors FILE.beam_desc: a descriptor file of either layout as CSV, one row per contour
// point. Columns: label, point (its index in the contour), v0 to v11 (the beam descriptor), in the
// thirteen-value layout contrast, then key (1 for a key point, else 0).
#pragma once

#include <iosfwd>
#include <span>

namespace salient {

// `args` is the argument vector as main receives it: args[0] the program name, then the
// descriptor file. Prints on `out` the header row "label,point,v0,...,v11[,contrast],key", then the
// rows of each record in file order; a region of pointCount zero or less has no row. Values are
// printed in the shortest form that reads back as the same double. One record is held at a time,
// so memory is that of the largest record. Returns 0 once the file ends after its last record.
// Otherwise, after the rows of the records before the fault, one line on `out` and -1, by kind:
// kUsage, a missing argument; kCannotRead, a file that cannot be opened or read; kBadData, the
// reader's line for a bad header, a cut or inconsistent record or bytes after the last record;
// and a line naming the record (or the file) that cannot be held when memory runs out. A failed
// write on `out` (a full disk, a reader gone) stops the run with -1 and no line. Never waits for
// input.
[[nodiscard]] int runPrintDescriptors(std::span<const char* const> args, std::ostream& out);

}  // namespace salient
