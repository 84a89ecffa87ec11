// Little-endian binary fields, and the little-endian layers over io's FileReader (region files)
// and FileWriter (descriptor files). An int32 is 4 bytes, least significant first; a double is its
// IEEE 754 bit pattern in 8 bytes, least significant first, whatever the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <utility>

#include "contour/contour_types.hpp"
#include "io/file_reader.hpp"
#include "io/file_writer.hpp"
#include "io/status.hpp"

namespace salient {

inline constexpr std::size_t kInt32Bytes = 4;
inline constexpr std::size_t kDoubleBytes = 8;
// A point is its x then its y, an int32 each.
inline constexpr std::size_t kPointBytes = 2 * kInt32Bytes;

// The one pair of encode and decode helpers for each field type. `out` has room for, and `in`
// holds, kInt32Bytes or kDoubleBytes bytes.
void encodeInt32(std::int32_t value, unsigned char* out) noexcept;
[[nodiscard]] std::int32_t decodeInt32(const unsigned char* in) noexcept;
void encodeDouble(double value, unsigned char* out) noexcept;
[[nodiscard]] double decodeDouble(const unsigned char* in) noexcept;
// encodeDouble of each of `values`, one after another from `out`.
void encodeDoubles(std::span<const double> values, unsigned char* out) noexcept;

// io's FileReader with the little-endian int32 field on top: the reader of region and descriptor
// files. Every FileReader call (read, skip, remaining, failed, descriptor) works as there.
class BinaryReader : public FileReader {
public:
    // Opens `path` for reading. The reader is not open when the file cannot be opened or is a
    // directory.
    explicit BinaryReader(std::string path) : FileReader(std::move(path)) {}
    // The same as a result: the open reader, or kCannotRead "Cannot open file <path> for reading".
    [[nodiscard]] static Result<BinaryReader> open(std::string path);

    // Reads one int32; false as read() is.
    [[nodiscard]] bool readInt32(std::int32_t& value);
};

// Little-endian fields written through io's FileWriter, which buffers them (about a megabyte at a
// time, never splitting a field but a block of points) and remembers every failed write and the
// close: the caller checks ok() when it wants to stop early, and close() at the end. A record
// format marks where each whole record ends, and closeKeepingRecords() leaves a regular file with
// its whole records only.
class BinaryWriter {
public:
    // Opens `path` as FileWriter::create does: created if absent, emptied if present. On failure
    // FileWriter's kCannotWrite, "Cannot write file <path>".
    [[nodiscard]] static Result<BinaryWriter> create(const std::string& path);
    // Writes through `file`.
    explicit BinaryWriter(FileWriter file) : file_(std::move(file)) {}

    void writeInt32(std::int32_t value);
    void writeInt32s(std::span<const std::int32_t> values);
    void writeDouble(double value);
    void writeDoubles(std::span<const double> values);
    // Each point's x then y, a block of points at a time; stops early once a write failed.
    void writePoints(std::span<const Point> points);
    // Fields already encoded (by the helpers above), `fieldBytes` each: the same bytes and the
    // same writes as the fields one by one.
    void writeEncoded(std::span<const unsigned char> fields, std::size_t fieldBytes);

    // Marks what has been written so far as whole records: the point closeKeepingRecords() may
    // cut the file back to.
    void endRecord();

    // False once any write has failed, and once the file is closed.
    [[nodiscard]] bool ok() const noexcept { return file_.ok(); }

    // Writes what is buffered and closes the file: kCannotWrite, "Cannot write file <path>", when
    // any write or the close failed, or the file was closed already. A writer destroyed unclosed
    // writes nothing more.
    [[nodiscard]] Status close();
    // As close(), and a regular file is then cut back to the end of the last record marked by
    // endRecord() that reached it (empty when none did): after a failed write or close, a partial
    // record never stays at the end, and a record left unfinished (a run stopped by something
    // other than a write) is taken off too.
    [[nodiscard]] Status closeKeepingRecords();
    // Closes the file without writing what is buffered and leaves a regular file empty (a pipe or
    // a terminal keeps what it took): for a writer that stops before its output is whole.
    void discard() noexcept { file_.discard(0); }

private:
    // The end of the last marked record within the first `bytes` of the file.
    std::uint64_t lastRecordWithin(std::uint64_t bytes);

    FileWriter file_;
    // Marked record ends that had not reached the file when last looked at, in order, and the
    // last one that had: so the list holds only the records of the unwritten buffer.
    std::deque<std::uint64_t> pendingEnds_;
    std::uint64_t lastWrittenEnd_ = 0;
};

}  // namespace salient
