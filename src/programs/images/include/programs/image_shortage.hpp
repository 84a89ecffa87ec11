// The line of the two image programs (describe-regions-contrast, regions-from-labels) when memory
// runs out while the image is read.
#pragma once

#include <ostream>
#include <string_view>

#include "describe/image_file.hpp"

namespace salient {

// "Not enough memory " and what was held or about to be taken, by how far `reading` had come:
// "for the W x H image I", "to decode image I", "to read the B bytes of image I" or "to read
// image I"; streamed piece by piece (building it in a string could fail for the same reason).
void printImageReadingShortage(std::ostream& console, const ImageReading& reading,
                               std::string_view imagePath);

}  // namespace salient
