// A PNG image written by hand, for the tests of backgrounds.
#pragma once

#include <string>

namespace salient::testing {

// 2 x 1 pixels, 8-bit RGB, red then blue: the signature (bytes 0 to 7), IHDR (8 to 32), IDAT (33 to
// 57) and IEND (58 to 69), each chunk its length, type, data and CRC.
inline const std::string kTwoPixelPng = std::string(
    "\x89PNG\r\n\x1A\n"
    "\x00\x00\x00\x0D"
    "IHDR\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02\x00\x00\x00"
    "\x7B\x40\xE8\xDD"
    "\x00\x00\x00\x0D"
    "IDAT\x78\x9C\x63\xF8\xCF\x00\x04\xFF\x01\x07\x00\x01\xFF"
    "\xE2\x23\x9E\x59"
    "\x00\x00\x00\x00"
    "IEND"
    "\xAE\x42\x60\x82",
    70);

}  // namespace salient::testing
