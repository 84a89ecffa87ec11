// A PNG file taken whole as the background of a picture: its bytes, and its size from its IHDR
// chunk, with the chunk structure checked but no pixel decoded. PNG layout: an 8-byte signature,
// then chunks of a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC-32 of type
// and data; IHDR first (width and height as 4-byte big-endian numbers open its 13 data bytes),
// IEND last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/status.hpp"

namespace salient {

struct PngImage {
    std::string bytes;  // the whole file
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// `bytes`, read from a file named `name` (used only in messages), as a PNG image: the signature,
// an IHDR chunk first whose CRC matches and whose width and height are 1 to 2147483647, then
// chunks that each lie whole within the bytes, up to an IEND chunk (bytes after it are not
// looked at). Otherwise one line, "Bad background image <name>: <what is wrong>".
[[nodiscard]] Result<PngImage> parsePngImage(std::string bytes, const std::string& name);

// The PNG file `path`, read whole and checked by parsePngImage (kBadData). kCannotRead when it
// cannot be opened or read, or is a directory, and for a FIFO, a device or a socket, which is
// never waited on (the message then says it is not a regular file).
[[nodiscard]] Result<PngImage> readPngImage(const std::string& path);

// The CRC-32 of PNG chunks (and zlib): polynomial 0xEDB88320, reflected, starting from and
// finished with all bits inverted.
[[nodiscard]] std::uint32_t pngCrc32(std::string_view bytes);

// `bytes` in base64 (RFC 4648, with '=' padding and no line breaks), as a data URI holds them.
[[nodiscard]] std::string encodeBase64(std::string_view bytes);

}  // namespace salient
