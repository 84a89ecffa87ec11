// The describe-regions program's run: REGION_DIR/BASE.region in, DESCRIPTOR_DIR/BASE.beam_desc out
// in the twelve-value layout (describe/descriptor_format.hpp), filled by the twelve-value
// describer.
#pragma once

#include <iosfwd>
#include <span>

#include "describe/beam_descriptor.hpp"
#include "programs/progress_line.hpp"

namespace salient {

// The run in-process. `args` is the argument vector as main receives it (args[0] the program name,
// then region directory, descriptor directory, base name, with "--threads N" or "--threads=N"
// anywhere after the name: parseDescriptionArguments; further arguments are ignored). The
// regions are described on N threads (default availableCores()) on `path`, several at once and a
// large one in chunks (describeEachRegion's form apart; a region too large for that goes through
// one DescriptorPool of N threads); the files are the same bytes whatever N and kernel.
// Console lines go to `console`; with a `terminal`, the progress line is drawn there and taken off
// before each console line and before the run ends or waits. A console that cannot be written
// changes neither file nor status.
// Returns 0 once every region is written. A failure prints its one line, waits for one character
// from `input` and returns -1. By kind:
//   kUsage        a --threads without a whole number of at least 1; fewer than three other
//                 arguments; or an empty one ("Empty argument for regionDirectory: give . for the
//                 current directory", the first empty one named, and the same for baseName with
//                 its own advice; nothing opened);
//   kCannotRead   a region file that cannot be opened or is a directory;
//   kCannotWrite  a descriptor file that cannot be created or fails a write (the whole records
//                 that reached it stay, a cut one is taken off);
//   kBadData      a region file that holds less than its counts announce (the records before the
//                 faulty region stay written);
//   memory        that runs out: a line that names the region (or the region file, before the
//                 first region) that could not be held, the whole records before it kept.
[[nodiscard]] int runDescribeRegions(std::span<const char* const> args, std::istream& input,
                                     std::ostream& console,
                                     DescriptorKernel kernel = DescriptorKernel::kAuto,
                                     ProgressTerminal terminal = {});

}  // namespace salient
