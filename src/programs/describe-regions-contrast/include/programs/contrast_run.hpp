// The describe-regions-contrast program's run [IMAGE_DIR REGION_DIR
// DESCRIPTOR_DIR] [--threads N] (no directories: those configured at build time):
// IMAGE_DIR/img2.png gives "gradientMag.png" (in the working directory) and each contour point's
// contrast; REGION_DIR/img2.region in, DESCRIPTOR_DIR/img2.beam_desc out in the thirteen-value
// layout (describe/descriptor_format.hpp), filled by the contrast describer.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "describe/beam_descriptor.hpp"
#include "describe/description_options.hpp"
#include "io/status.hpp"
#include "programs/progress_line.hpp"

namespace salient {

// Each a directory prefix that ends in "/": file names are appended with no separator. A relative
// one is taken from the working directory.
struct ContrastDirectories {
    std::string imageDirectory;
    std::string regionDirectory;
    std::string descriptorDirectory;
};

// The largest image the run decodes unless the build sets another (CONTRAST_MAX_PIXELS): 2^28
// pixels, whose working images (grey, two derivatives, magnitude) take up to about 1.5 GB.
inline constexpr std::uint64_t kDefaultMaxImagePixels = std::uint64_t{1} << 28;

// The usage line of the program, printed for one, two or more than three arguments.
inline constexpr const char* kContrastUsageLine =
    "Usage: describe-regions-contrast [imageDirectory regionDirectory descriptorDirectory]";

// The directories of a run started with `args` (args[0] the program name): `configured` when no
// directory is given; for three, each as given with a "/" added unless it ends in one. Anything
// else is kUsage, the line to print: kContrastUsageLine for one, two or more than three, and for
// an empty one a line that names it, since it would otherwise name the root directory.
[[nodiscard]] Result<ContrastDirectories> contrastDirectoriesFrom(
    std::span<const char* const> args, const ContrastDirectories& configured);

// The run in-process over its three directories, its regions described on `options.threads`
// threads (0: availableCores()) on `options.kernel`, as runDescribeRegions describes them; the
// files are the same bytes whatever both are. The image file is read once, into memory, and
// decoded from there.
// Console lines go to `console`: "min_mag: %.2f, max_mag: %.2f\n", then "numRegions: %d\n"; with
// a `terminal`, the progress line is drawn there over the regions and taken off before each
// console line and before the run ends or waits.
// Returns 0 once every region is written. A failure prints its one line, waits for one character
// from `input` and returns -1. By kind:
//   kCannotRead   an image or region file that cannot be opened;
//   kBadData      an image that is no regular file, cannot be decoded or has more than
//                 `maxImagePixels` pixels (refused from its header, before any pixel is decoded;
//                 nothing is written then); a region file that holds less than its counts
//                 announce; a contour point outside the image;
//   kCannotWrite  "gradientMag.png" (written before the region file is opened, left empty by a
//                 failed write, and refused untouched, nothing written, when it is the image, the
//                 region file or the descriptor file); a descriptor file that cannot be created,
//                 is the region file or the image, or fails a write (each file is compared with
//                 the others once it is opened, before it is emptied);
//   memory        that runs out: a line that names what could not be held.
// Records written before a faulty region stay in the descriptor file, whole; a faulty region
// leaves nothing of its own.
[[nodiscard]] int runContrastDescription(const ContrastDirectories& directories,
                                         std::uint64_t maxImagePixels, std::istream& input,
                                         std::ostream& console, DescriptionOptions options = {},
                                         ProgressTerminal terminal = {});

// The program in-process: `args` is the argument vector as main receives it, its "--threads N" or
// "--threads=N" (anywhere after the name) taken out by parseDescriptionArguments, the other
// arguments' directories taken by contrastDirectoriesFrom (`configured` when none is given); then
// runContrastDescription with those threads and `kernel`. A refused argument list (the threads'
// line first) prints its one line, waits for one character from `input` and returns -1, with
// nothing read or written.
[[nodiscard]] int runDescribeRegionsWithContrast(std::span<const char* const> args,
                                                 const ContrastDirectories& configured,
                                                 std::uint64_t maxImagePixels, std::istream& input,
                                                 std::ostream& console,
                                                 DescriptorKernel kernel = DescriptorKernel::kAuto,
                                                 ProgressTerminal terminal = {});

}  // namespace salient
