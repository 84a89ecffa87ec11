// The image programs' line for memory that ran out while the image was read.
#include "programs/image_shortage.hpp"

namespace salient {

void printImageReadingShortage(std::ostream& console, const ImageReading& reading,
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
