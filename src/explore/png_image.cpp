// The PNG chunk walk reads lengths as unsigned 64-bit sums, so no length a file announces can wrap
// an offset; the file is opened without blocking, so a FIFO is refused rather than waited on.
#include "explore/png_image.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <utility>

#include "io/unique_fd.hpp"

namespace salient {
namespace {

// The literal holds no zero byte, so the view built from it covers all 8 bytes of the signature.
constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
constexpr std::uint32_t kLargestSide = 2147483647;

// The caller makes sure that four bytes lie at `at`. The cast to unsigned char keeps a byte of
// 0x80 or more from smearing sign bits over the upper ones: 00 00 00 0D gives 13, 80 00 00 00
// gives 2147483648.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    }
    return value;
}

// A chunk type as written in messages: its letters, any other byte as \xNN.
std::string typeName(std::string_view type) {
    std::string name;
    for (const char c : type) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            name += c;
        } else {
            // An escape takes four characters and the terminator. Without the cast a negative char
            // would print as eight hex digits and be cut to fit the buffer.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            name += escaped;
        }
    }
    return name;
}

// Ends in a comma and a space because each caller appends where the bytes ran out.
std::string cutShort(std::uint64_t size) {
    return "cut short after " + std::to_string(size) + " bytes, ";
}

Status bad(const std::string& name, const std::string& what) {
    return Status::error(StatusKind::kBadData, "Bad background image " + name + ": " + what);
}

}  // namespace

// The reflected CRC-32 that PNG uses, one table lookup per byte. The register starts as all ones
// and is inverted at the end, so no bytes at all give 0. The table is filled on the first call and
// kept.
std::uint32_t pngCrc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // Runs one byte value through eight single-bit steps, lowest bit first, so that the
            // loop over the input can take those eight steps in one lookup.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// Three bytes become four digits of 6 bits each. One or two bytes left over are padded with zero
// bits and `=`: the single byte 4D gives TQ==, and 4D 61 gives TWE=.
std::string encodeBase64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups, so 4 bytes reserve 8 characters and the appends below never
    // reallocate.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t k = 0;
    const auto byteAt = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    for (; k + 3 <= bytes.size(); k += 3) {
        const std::uint32_t group = byteAt(k) << 16 | byteAt(k + 1) << 8 | byteAt(k + 2);
        out += kDigits[group >> 18];
        out += kDigits[(group >> 12) & 63];
        out += kDigits[(group >> 6) & 63];
        out += kDigits[group & 63];
    }
    const std::size_t rest = bytes.size() - k;
    if (rest > 0) {
        // The second byte is read only when there are two left; with one left, k + 1 is already
        // past the end.
        const std::uint32_t group = byteAt(k) << 16 | (rest == 2 ? byteAt(k + 1) << 8 : 0);
        out += kDigits[group >> 18];
        out += kDigits[(group >> 12) & 63];
        out += rest == 2 ? kDigits[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

// The bytes [at, at + count) of the image, or the reason they could not be had.
using ReadAt = std::function<Result<std::string>(std::uint64_t at, std::size_t count)>;

// The chunk walk over an image of `size` bytes that `readAt` gives: its width and height in
// `image`, or the line that says what is wrong.
Status checkPng(std::uint64_t size, const ReadAt& readAt, const std::string& name,
                PngImage& image) {
    if (size == 0) return bad(name, "the file is empty");
    // Reads at most what the file has and compares just that prefix, so a 3-byte file that starts
    // like a PNG is reported as cut short rather than as some other format.
    Result<std::string> signature =
        readAt(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, kSignature.size())));
    if (!signature.ok()) return signature.status();
    if (signature.value() != kSignature.substr(0, signature.value().size())) {
        return bad(name, "not a PNG file (it does not begin with the PNG signature)");
    }
    if (size < kSignature.size()) {
        return bad(name, cutShort(size) + "inside the PNG signature");
    }

    std::uint64_t at = kSignature.size();
    // Ends at IEND or at the first error. Each pass moves `at` on by at least 12 bytes, so even
    // chunks of length 0 cannot keep it going forever.
    for (bool first = true;; first = false) {
        // `at` never exceeds `size` here, because a chunk is stepped over only after it was found
        // to fit; the subtractions from `size` below therefore cannot wrap.
        if (at == size) {
            return bad(
                name, cutShort(size) + (first ? "before its IHDR chunk" : "before its IEND chunk"));
        }
        if (size - at < 8) {
            return bad(name,
                       cutShort(size) + "inside the chunk header at byte " + std::to_string(at));
        }
        Result<std::string> header = readAt(at, 8);
        if (!header.ok()) return header.status();
        // Held in 64 bits so that adding 4 to a length of 0xFFFFFFFF does not wrap to 3 and pass
        // the check below.
        const std::uint64_t length = bigEndian32(header.value(), 0);
        const std::string type = header.value().substr(4, 4);
        if (first && type != "IHDR") {
            return bad(name, "its first chunk is " + typeName(type) + ", not IHDR");
        }
        // After the 8 header bytes there must be room for the data and its 4-byte CRC. With 20
        // bytes left at `at`, the longest chunk that fits has 8 data bytes.
        if (size - at - 8 < length + 4) {
            return bad(name, cutShort(size) + "inside chunk " + typeName(type) + " at byte " +
                                 std::to_string(at));
        }
        if (first) {
            if (length != 13) {
                return bad(name,
                           "its IHDR chunk holds " + std::to_string(length) + " bytes, not 13");
            }
            // Starts at the type, since the CRC covers type and data but not the length field. In
            // these 21 bytes the width is at 4, the height at 8 and the CRC at 17.
            Result<std::string> chunk = readAt(at + 4, 4 + 13 + 4);
            if (!chunk.ok()) return chunk.status();
            const std::string_view data = chunk.value();
            if (pngCrc32(data.substr(0, 4 + 13)) != bigEndian32(data, 4 + 13)) {
                return bad(name, "the CRC of its IHDR chunk does not match its bytes");
            }
            image.width = bigEndian32(data, 4);
            image.height = bigEndian32(data, 8);
            if (image.width == 0 || image.height == 0 || image.width > kLargestSide ||
                image.height > kLargestSide) {
                return bad(name, "its IHDR chunk gives a size of " + std::to_string(image.width) +
                                     " x " + std::to_string(image.height) +
                                     " pixels (each side must be 1 to 2147483647)");
            }
        }
        // Chunks after IHDR are stepped over by their length alone; their data is not read, so the
        // walk over a large file costs one 8-byte read per chunk.
        at += 8 + length + 4;
        if (type == "IEND") break;
    }
    return Status();
}

// Exactly `count` bytes of `fd` from `at` into `into`, or false.
bool readFully(int fd, std::uint64_t at, char* into, std::size_t count) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped. A return
    // of 0 means the file ended before `count` bytes, which counts as failure. The descriptor's
    // own offset is not moved.
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, into + done, count - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The descriptor of the background `path`, with its fstat, or the line that says why not.
Result<UniqueFd> openRegularFile(const std::string& path, struct stat& info) {
    const Status cannotRead = Status::error(StatusKind::kCannotRead, "Cannot read file " + path);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // fstat runs only on a valid descriptor, and fills `info` for the callers, who take the size
    // from it. A directory gets the plain message, other special files the one that names the
    // reason.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) return cannotRead;
    if (!S_ISREG(info.st_mode)) {
        return Status::error(StatusKind::kCannotRead,
                             "Cannot read file " + path + ": it is not a regular file");
    }
    return fd;
}

}  // namespace

Result<PngImage> parsePngImage(std::string bytes, const std::string& name) {
    PngImage image;
    const std::string_view data = bytes;
    // The walk asks only for ranges it has checked against the size, so substr neither throws nor
    // returns fewer bytes than requested.
    const Status checked = checkPng(
        data.size(),
        [&](std::uint64_t at, std::size_t count) -> Result<std::string> {
            return std::string(data.substr(static_cast<std::size_t>(at), count));
        },
        name, image);
    if (!checked.ok()) return checked;
    // Moved only after the walk, because `data` is a view into `bytes` and the reader above uses
    // it.
    image.bytes = std::move(bytes);
    return image;
}

Result<PngFile> openPngFile(const std::string& path, std::uint64_t sizeLimit) {
    struct stat info {};
    Result<UniqueFd> opened = openRegularFile(path, info);
    if (!opened.ok()) return opened.status();
    PngFile png;
    png.fd = std::move(opened).value();
    png.size = static_cast<std::uint64_t>(info.st_size);
    png.identity = {static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino)};
    // Checked before any content is read; a file of exactly `sizeLimit` bytes is accepted.
    if (png.size > sizeLimit) {
        return Status::error(StatusKind::kBadData, "Background image " + path + " is " +
                                                       std::to_string(png.size) +
                                                       " bytes, over the limit of " +
                                                       std::to_string(sizeLimit) + " bytes");
    }
    // A borrowed descriptor: `png` keeps ownership and outlives the walk. The walk fills in width
    // and height only, so the file's content is not held in memory.
    const int fd = png.fd.get();
    const Status checked = checkPng(
        png.size,
        [&](std::uint64_t at, std::size_t count) -> Result<std::string> {
            std::string bytes(count, '\0');
            if (!readFully(fd, at, bytes.data(), count)) {
                return Status::error(StatusKind::kCannotRead, "Cannot read file " + path);
            }
            return bytes;
        },
        path, png.image);
    if (!checked.ok()) return checked;
    return png;
}

Status appendBase64OfFile(const PngFile& png, const std::string& name, FileWriter& out) {
    // A multiple of 3 bytes, so that the blocks' encodings join into the whole file's.
    constexpr std::size_t kBlock = std::size_t{3} * 16384;
    std::string block(kBlock, '\0');
    // Only the last block can be shorter, so padding appears only at the very end: 100000 bytes go
    // as 49152, 49152 and 1696. A file that has shrunk since it was opened fails in readFully.
    for (std::uint64_t at = 0; at < png.size; at += kBlock) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, png.size - at));
        if (!readFully(png.fd.get(), at, block.data(), count)) {
            return Status::error(StatusKind::kCannotRead, "Cannot read file " + name);
        }
        out.append(encodeBase64(std::string_view(block.data(), count)));
        if (!out.ok()) return Status();  // the close gives the write's verdict
    }
    return Status();
}

Result<PngImage> readPngImage(const std::string& path) {
    struct stat info {};
    Result<UniqueFd> opened = openRegularFile(path, info);
    if (!opened.ok()) return opened.status();
    const UniqueFd fd = std::move(opened).value();
    const Status cannotRead = Status::error(StatusKind::kCannotRead, "Cannot read file " + path);
    std::string bytes;
    // Only a hint from fstat. The loop reads until read returns 0, and the walk then judges the
    // bytes really read, whatever size was announced.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char block[65536];
    while (true) {
        const ssize_t got = ::read(fd.get(), block, sizeof block);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return cannotRead;
        }
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return parsePngImage(std::move(bytes), path);
}

}  // namespace salient
