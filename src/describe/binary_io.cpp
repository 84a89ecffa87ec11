// Little-endian fields by shifts (independent of the host's byte order), decoded from io's
// FileReader and encoded onto its FileWriter.
#include "describe/binary_io.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>
#include <utility>

namespace salient {

// Emits the least significant byte first: 258 (0x102) becomes 02 01 00 00. `out` must have room
// for kInt32Bytes.
void encodeInt32(std::int32_t value, unsigned char* out) noexcept {
    // Shifting the unsigned pattern keeps negative values well defined: -2 is 0xFFFFFFFE and is
    // written as FE FF FF FF, which decodeInt32 turns back into -2.
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < kInt32Bytes; ++i) {
        out[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu);
    }
}

std::int32_t decodeInt32(const unsigned char* in) noexcept {
    std::uint32_t bits = 0;
    // Each byte is widened to 32 unsigned bits before the shift; as a promoted int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    for (std::size_t i = 0; i < kInt32Bytes; ++i) bits |= std::uint32_t{in[i]} << (8 * i);
    return static_cast<std::int32_t>(bits);
}

// Stores the bit pattern, not a rounded or textual form, so -0.0, infinities and the last bit of
// every value survive the trip through decodeDouble. 1.0 (0x3FF0000000000000) becomes six zero
// bytes, then F0 3F.
void encodeDouble(double value, unsigned char* out) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < kDoubleBytes; ++i) {
        out[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu);
    }
}

// Gives the bytes encodeDouble would give for each value in turn, without gaps; `out` needs
// values.size() * kDoubleBytes bytes, and an empty span leaves it untouched.
void encodeDoubles(std::span<const double> values, unsigned char* out) noexcept {
    // In one loop, so that the shifts of each value become a single store where the host is
    // little-endian.
    for (const double value : values) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < kDoubleBytes; ++i) {
            out[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu);
        }
        out += kDoubleBytes;
    }
}

double decodeDouble(const unsigned char* in) noexcept {
    std::uint64_t bits = 0;
    // The widening to 64 bits must come first, since the shifts go up to 56, beyond the width of
    // an int.
    for (std::size_t i = 0; i < kDoubleBytes; ++i) bits |= std::uint64_t{in[i]} << (8 * i);
    return std::bit_cast<double>(bits);
}

// ---- BinaryReader -------------------------------------------------------------------------------

Result<BinaryReader> BinaryReader::open(std::string path) {
    BinaryReader reader(std::move(path));
    if (!reader.isOpen()) {
        // The message takes the path from the reader because `path` has been moved from.
        return Status::error(StatusKind::kCannotRead,
                             "Cannot open file " + reader.path() + " for reading");
    }
    return reader;
}

// `value` is assigned only after a complete read, so it keeps its old content when false is
// returned.
bool BinaryReader::readInt32(std::int32_t& value) {
    unsigned char bytes[kInt32Bytes];
    if (!read(bytes)) return false;
    value = decodeInt32(bytes);
    return true;
}

// ---- BinaryWriter -------------------------------------------------------------------------------

Result<BinaryWriter> BinaryWriter::create(const std::string& path) {
    Result<FileWriter> file = FileWriter::create(path);
    if (!file.ok()) return file.status();
    return BinaryWriter(std::move(file).value());
}

void BinaryWriter::writeInt32(std::int32_t value) {
    unsigned char bytes[kInt32Bytes];
    encodeInt32(value, bytes);
    file_.appendField(std::string_view(reinterpret_cast<const char*>(bytes), kInt32Bytes));
}

void BinaryWriter::writeInt32s(std::span<const std::int32_t> values) {
    for (const std::int32_t value : values) writeInt32(value);
}

void BinaryWriter::writeDouble(double value) {
    unsigned char bytes[kDoubleBytes];
    encodeDouble(value, bytes);
    file_.appendField(std::string_view(reinterpret_cast<const char*>(bytes), kDoubleBytes));
}

void BinaryWriter::writeDoubles(std::span<const double> values) {
    for (const double value : values) writeDouble(value);
}

void BinaryWriter::writePoints(std::span<const Point> points) {
    // Encoded a block at a time: a field per append would cost more than the encoding.
    constexpr std::size_t kBlockPoints = 4096;
    std::array<unsigned char, kBlockPoints * kPointBytes> block;
    // Stops early once the file has failed, so that a long contour isn't encoded for nothing. With
    // 10000 points the blocks take 4096, 4096 and 1808.
    for (std::size_t done = 0; done < points.size() && file_.ok();) {
        const std::size_t take = std::min(points.size() - done, kBlockPoints);
        for (std::size_t i = 0; i < take; ++i) {
            encodeInt32(points[done + i].x, block.data() + i * kPointBytes);
            encodeInt32(points[done + i].y, block.data() + i * kPointBytes + kInt32Bytes);
        }
        file_.append(
            std::string_view(reinterpret_cast<const char*>(block.data()), take * kPointBytes));
        done += take;
    }
}

void BinaryWriter::writeEncoded(std::span<const unsigned char> fields, std::size_t fieldBytes) {
    file_.appendFields(
        std::string_view(reinterpret_cast<const char*>(fields.data()), fields.size()), fieldBytes);
}

// Consumes the queued record ends that lie within `bytes` and returns the greatest one consumed so
// far. With ends 100, 250 and 400 queued, 300 returns 250 and leaves 400. Consumed ends are
// forgotten, so `bytes` must not shrink from one call to the next.
std::uint64_t BinaryWriter::lastRecordWithin(std::uint64_t bytes) {
    while (!pendingEnds_.empty() && pendingEnds_.front() <= bytes) {
        lastWrittenEnd_ = pendingEnds_.front();
        pendingEnds_.pop_front();
    }
    return lastWrittenEnd_;
}

// Marks the current size as a place where the file may be cut. Ends already written are consumed
// first, which keeps the queue down to records still partly in the buffer.
void BinaryWriter::endRecord() {
    (void)lastRecordWithin(file_.written());
    const std::uint64_t end = file_.size();
    // Only a greater end is queued: the queue stays strictly ascending, as lastRecordWithin needs
    // to stop at the first end beyond its limit, and a record without bytes adds no duplicate.
    if (pendingEnds_.empty() ? end > lastWrittenEnd_ : end > pendingEnds_.back()) {
        pendingEnds_.push_back(end);
    }
}

Status BinaryWriter::close() { return file_.close(); }

Status BinaryWriter::closeKeepingRecords() {
    // What the file takes of the buffer is known only once it is written.
    file_.flush();
    // If 300 bytes were written and the last finished record ends at 250, `keep` is 250 and the 50
    // bytes after it are dropped.
    const std::uint64_t keep = lastRecordWithin(file_.written());
    if (file_.ok() && keep < file_.written()) {
        // Every write went through, but the last record was never finished.
        file_.discard(keep);
        return Status();
    }
    return file_.closeKeeping(keep);
}

}  // namespace salient
