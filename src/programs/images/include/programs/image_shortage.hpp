// The line of the two image programs (describe-regions-contrast, regions-from-labels) when memory
// runs out while the image is read. A header alone, so that neither program links the other's
// image reader.
#pragma once

#include <ostream>
#include <string_view>

namespace salient {

// "Not enough memory " and what was held or about to be taken, by how far `reading` had come:
// "for the W x H image I", "to decode image I", "to read the B bytes of image I" or "to read
// image I"; streamed piece by piece (building it in a string could fail for the same reason).
// `reading` is either program's record of its reading: ImageReading (images/image_file.hpp) or
// LabelFileReading (images/label_file.hpp), each with the optional `size` (width, height),
// `decoding` and the optional `bytes`.
template <typename Reading>
void printImageReadingShortage(std::ostream& console, const Reading& reading,
                               std::string_view imagePath) {
    console << "Not enough memory ";
    if (reading.size) {
        console << "for the " << reading.size->width << " x " << reading.size->height << " image "
                << imagePath;
    } else if (reading.decoding) {
        console << "to decode image " << imagePath;
    } else if (reading.bytes) {
        console << "to read the " << *reading.bytes << " bytes of image " << imagePath;
    } else {
        console << "to read image " << imagePath;
    }
    console << '\n';
}

}  // namespace salient
