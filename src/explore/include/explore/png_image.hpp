// A PNG file taken whole as the background of a picture: its bytes, and its size from its IHDR
// chunk, with the chunk structure checked but no pixel decoded. PNG layout: an 8-byte signature,
// then chunks of a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC-32 of type
// and data; IHDR first (width and height as 4-byte big-endian numbers open its 13 data bytes),
// IEND last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/file_writer.hpp"
#include "io/same_file.hpp"
#include "io/status.hpp"
#include "io/unique_fd.hpp"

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

// A PNG file checked where it lies, its bytes left in the file for streaming into a picture: the
// open descriptor, the size it had when checked, and its width and height (`image.bytes` empty).
struct PngFile {
    UniqueFd fd;
    std::uint64_t size = 0;
    PngImage image;
    FileIdentity identity;
};

// The PNG file `path` opened and checked as readPngImage checks it, with the same lines, reading
// only the chunk headers and the IHDR chunk, so memory does not grow with the file. A file of
// more than `sizeLimit` bytes is refused first (kBadData, "Background image <path> is <size>
// bytes, over the limit of <limit> bytes"), before any of it is read.
[[nodiscard]] Result<PngFile> openPngFile(const std::string& path, std::uint64_t sizeLimit);

// Appends the `png.size` bytes of `png`'s file, from its start, to `out` in base64 (as
// encodeBase64 writes them), a block at a time. kCannotRead, "Cannot read file <name>", when the
// file cannot be read or holds fewer bytes than it did when checked; `out` then holds part of it.
[[nodiscard]] Status appendBase64OfFile(const PngFile& png, const std::string& name,
                                        FileWriter& out);

// The CRC-32 of PNG chunks (and zlib): polynomial 0xEDB88320, reflected, starting from and
// finished with all bits inverted.
[[nodiscard]] std::uint32_t pngCrc32(std::string_view bytes);

// `bytes` in base64 (RFC 4648, with '=' padding and no line breaks), as a data URI holds them.
[[nodiscard]] std::string encodeBase64(std::string_view bytes);

}  // namespace salient
