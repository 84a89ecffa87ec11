// The describe-regions program's run: REGION_DIR/BASE.region in, DESCRIPTOR_DIR/BASE.beam_desc out
// in the twelve-value layout: numRegions, 12, then per region label, pointCount and, when
// pointCount > 0, pointCount x 12 doubles, keyCount, keyCount int32 key indices.
#pragma once

#include <iosfwd>
#include <span>

#include "describe/beam_descriptor.hpp"
#include "programs/progress_line.hpp"

namespace salient {

// The run in-process. `args` is the argument vector as main receives it (args[0] the program name,
// then region directory, descriptor directory, base name, with "--threads N" or "--threads=N"
// anywhere after the name: parseDescriptionArguments; further arguments are ignored). The
// descriptors are computed by one DescriptorPool of N threads (default availableCores()) on `path`;
// the files are the same bytes whatever N and path. Console lines go to `console`; with a
// `terminal`, the progress line is drawn there and taken off before each console line and before
// the run ends or waits. Returns 0 once every region is written. On any error it prints one line,
// waits for one character from `input` and returns -1: a --threads without a whole number of at
// least 1 ("--threads needs a whole number of at least 1 (got X)", nothing opened), fewer than
// three other arguments, a region file that cannot be opened or is a directory, a descriptor file
// that cannot be created, a region file that holds less than its counts announce (the records
// before the faulty region stay written), a failed write of the descriptor file (the whole records
// that reached it stay, a cut one is taken off), and memory that runs out: "Not enough memory for
// the N points of region R of <region file>" (R from 1), "Not enough memory to read region R of
// <region file>" before its count is read, or "Not enough memory to open the region file <region
// file>" before the first region, the whole records before it kept. A console that cannot be
// written changes neither file nor status.
[[nodiscard]] int runDescribeRegions(std::span<const char* const> args, std::istream& input,
                                     std::ostream& console,
                                     DescriptorPath path = DescriptorPath::kAuto,
                                     ProgressTerminal terminal = {});

}  // namespace salient
