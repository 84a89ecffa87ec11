// Little-endian binary fields, the buffered reader of region files and the little-endian layer over
// io's FileWriter that descriptor files are written through. An int32 is 4 bytes, least
// significant first; a double is its IEEE 754 bit pattern in 8 bytes, least significant first,
// whatever the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "io/file_writer.hpp"
#include "io/status.hpp"
#include "io/unique_fd.hpp"

namespace salient {

inline constexpr std::size_t kInt32Bytes = 4;
inline constexpr std::size_t kDoubleBytes = 8;

// The one pair of encode and decode helpers for each field type. `out` has room for, and `in`
// holds, kInt32Bytes or kDoubleBytes bytes.
void encodeInt32(std::int32_t value, unsigned char* out) noexcept;
[[nodiscard]] std::int32_t decodeInt32(const unsigned char* in) noexcept;
void encodeDouble(double value, unsigned char* out) noexcept;
[[nodiscard]] double decodeDouble(const unsigned char* in) noexcept;

// A file read front to back through a buffer of about a megabyte. Every read says whether it got
// all the bytes it asked for; a short read tells the end of the file apart from a read error.
class BinaryReader {
public:
    // Opens `path` for reading. The reader is not open when the file cannot be opened or is a
    // directory.
    explicit BinaryReader(std::string path);
    BinaryReader(BinaryReader&&) noexcept = default;
    BinaryReader& operator=(BinaryReader&&) noexcept = default;
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    [[nodiscard]] bool isOpen() const noexcept { return fd_.valid(); }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    // The open descriptor, still owned by the reader (-1 when not open), for io's isSameFile.
    [[nodiscard]] int descriptor() const noexcept { return fd_.get(); }

    // Bytes between the read position and the end of the file when the file is a regular one (its
    // size as it was on opening); none for pipes and other streams, whose length is unknown.
    [[nodiscard]] std::optional<std::uint64_t> remaining() const noexcept;

    // Reads exactly `out.size()` bytes. False when the file ends first or a read fails; the bytes
    // that were there have then been consumed and `out` holds them at its front.
    [[nodiscard]] bool read(std::span<unsigned char> out);
    [[nodiscard]] bool readInt32(std::int32_t& value);
    // Consumes `count` bytes without keeping them; false as read() is.
    [[nodiscard]] bool skip(std::uint64_t count);

    // Whether a read failed with an error other than the end of the file.
    [[nodiscard]] bool failed() const noexcept { return failed_; }

private:
    bool fill();

    std::string path_;
    UniqueFd fd_;
    bool failed_ = false;
    bool regular_ = false;
    std::uint64_t fileSize_ = 0;
    std::uint64_t consumed_ = 0;  // bytes handed out or skipped so far
    std::vector<unsigned char> buffer_;
    std::size_t begin_ = 0;  // first unread byte of buffer_
    std::size_t end_ = 0;    // one past the last valid byte of buffer_
};

// Little-endian fields written through io's FileWriter, which buffers them (about a megabyte at a
// time, never splitting a field) and remembers every failed write and the close: the caller checks
// ok() when it wants to stop early, and close() at the end.
class BinaryWriter {
public:
    // Opens `path` as fopen's "wb+" does: created if absent, emptied if present. On failure the
    // message is FileWriter's, "Cannot write file <path>".
    [[nodiscard]] static Result<BinaryWriter> create(const std::string& path);
    explicit BinaryWriter(FileWriter file) : file_(std::move(file)) {}

    void writeInt32(std::int32_t value);
    void writeInt32s(std::span<const std::int32_t> values);
    void writeDouble(double value);
    void writeDoubles(std::span<const double> values);

    // False once any write has failed, and once the file is closed.
    [[nodiscard]] bool ok() const noexcept { return file_.ok(); }

    // Writes what is buffered and closes the file: "Cannot write file <path>" when any write or
    // the close failed, or the file was closed already. A writer destroyed unclosed writes nothing
    // more.
    [[nodiscard]] Status close() { return file_.close(); }

private:
    FileWriter file_;
};

}  // namespace salient
