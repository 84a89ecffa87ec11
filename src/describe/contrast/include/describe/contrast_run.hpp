// The contrast-augmented description run: IMAGE_DIR/img2.png gives "gradientMag.png" (in the
// working directory) and each contour point's contrast; REGION_DIR/img2.region in,
// DESCRIPTOR_DIR/img2.beam_desc out in the thirteen-value layout: numRegions, 13, then per region
// label, pointCount and, when pointCount > 0, pointCount x (12 descriptor doubles, contrast),
// keyCount, keyCount int32 uniform sample indices.
#pragma once

#include <iosfwd>
#include <string>

namespace salient {

// Each an absolute directory prefix that ends in "/": file names are appended with no separator.
struct ContrastDirectories {
    std::string imageDirectory;
    std::string regionDirectory;
    std::string descriptorDirectory;
};

// The run in-process. Console lines go to `console`: "min_mag: %.2f, max_mag: %.2f\n", then
// "numRegions: %d\n". Returns 0 once every region is written. On any error it prints one line,
// waits for one character from `input` and returns -1: an image that cannot be opened or decoded
// (nothing is written), "gradientMag.png" that cannot be written (before the region file is
// opened), a region file that cannot be opened or is a directory, a descriptor file that cannot
// be created or is the region file, a region file that holds less than its counts announce, a
// contour point outside the image, and a failed write of the descriptor file. Records written
// before a faulty region stay in the descriptor file; a faulty region leaves nothing of its own.
[[nodiscard]] int runDescribeRegionsWithContrast(const ContrastDirectories& directories,
                                                 std::istream& input, std::ostream& console);

// runDescribeRegionsWithContrast over standard input and standard output.
[[nodiscard]] int describeRegionsWithContrast(const ContrastDirectories& directories);

}  // namespace salient
