// Little-endian binary fields and the buffered files that region and descriptor files go through.
// An int32 is 4 bytes, least significant first; a double is its IEEE 754 bit pattern in 8 bytes,
// least significant first, whatever the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
    ~BinaryReader();
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    [[nodiscard]] bool isOpen() const noexcept { return fd_ >= 0; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    // Whether `path` names the open file, under any spelling or link: an output that is about to
    // be emptied must not be the file being read.
    [[nodiscard]] bool isSameFile(const std::string& path) const noexcept;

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
    int fd_ = -1;
    bool failed_ = false;
    bool regular_ = false;
    std::uint64_t fileSize_ = 0;
    std::uint64_t consumed_ = 0;  // bytes handed out or skipped so far
    std::vector<unsigned char> buffer_;
    std::size_t begin_ = 0;  // first unread byte of buffer_
    std::size_t end_ = 0;    // one past the last valid byte of buffer_
};

// A file written through a buffer of about a megabyte, whose every failed write or close is
// remembered: the caller checks ok() when it wants to stop early, and close() at the end.
class BinaryWriter {
public:
    // Opens `path` as fopen's "wb+" does: created if absent, emptied if present.
    explicit BinaryWriter(std::string path);
    ~BinaryWriter();
    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;

    [[nodiscard]] bool isOpen() const noexcept { return fd_ >= 0; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    void writeInt32(std::int32_t value);
    void writeInt32s(std::span<const std::int32_t> values);
    void writeDouble(double value);
    void writeDoubles(std::span<const double> values);

    // False once any write has failed (or the file is not open).
    [[nodiscard]] bool ok() const noexcept { return fd_ >= 0 && !failed_; }

    // Writes what is buffered and closes the file. False when the file was not open or any write
    // or the close failed. Called by the destructor too, whose outcome is lost.
    [[nodiscard]] bool close();

private:
    void reserve(std::size_t bytes);
    void flush();

    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace salient
