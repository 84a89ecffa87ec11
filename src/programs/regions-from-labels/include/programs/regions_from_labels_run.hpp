// The regions-from-labels program's run: a label image in, a region file out.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>

namespace salient {

// The usage line, printed for any number of arguments but two.
inline constexpr const char* kRegionsFromLabelsUsageLine =
    "Usage: regions-from-labels labels.png output.region";

// `args` is the argument vector as main receives it: args[0] the program name, then the label
// image (a PNG or TIFF, read once, whole, and decoded from memory as it is stored) and the region
// file to write. Writes one region per piece of each label, as regionsFromLabels gives them
// (describe/label_regions.hpp; a TIFF of unsigned 32-bit labels is read as such), through
// RegionFileWriter. Prints nothing and returns 0 when the file is written. Otherwise one line on
// `console` and -1: the usage line; the image reader's lines (kCannotRead, kBadData: no image, more
// than `maxPixels` pixels, refused before a pixel is decoded); "Bad label image F: <detail>" for
// one that holds no labels; "Cannot write file OUT: it is the input file F" when the output is the
// image, found once the output is opened and before it is emptied; the writer's line; and memory
// that runs out, a line that names what could not be held. The output is opened only once every
// region is traced: a run that fails before leaves it as it was (absent stays absent), and a
// failed write leaves it empty. Never waits for input.
[[nodiscard]] int runRegionsFromLabels(std::span<const char* const> args, std::uint64_t maxPixels,
                                       std::ostream& console);

}  // namespace salient
