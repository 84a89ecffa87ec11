// Little-endian fields by shifts (independent of the host's byte order), the buffered POSIX reader
// of the region files, and the writer's encoding onto FileWriter.
#include "describe/binary_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <string_view>
#include <utility>

namespace salient {
namespace {
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
}

void encodeInt32(std::int32_t value, unsigned char* out) noexcept {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < kInt32Bytes; ++i) {
        out[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu);
    }
}

std::int32_t decodeInt32(const unsigned char* in) noexcept {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < kInt32Bytes; ++i) bits |= std::uint32_t{in[i]} << (8 * i);
    return static_cast<std::int32_t>(bits);
}

void encodeDouble(double value, unsigned char* out) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < kDoubleBytes; ++i) {
        out[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu);
    }
}

double decodeDouble(const unsigned char* in) noexcept {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kDoubleBytes; ++i) bits |= std::uint64_t{in[i]} << (8 * i);
    return std::bit_cast<double>(bits);
}

// ---- BinaryReader -------------------------------------------------------------------------------

BinaryReader::BinaryReader(std::string path) : path_(std::move(path)) {
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    fd_ = std::move(fd);
    regular_ = S_ISREG(info.st_mode);
    if (regular_) fileSize_ = static_cast<std::uint64_t>(info.st_size);
    // A small file needs no megabyte of buffer, and clearing one would cost more than the reads.
    buffer_.resize(regular_ ? static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                  fileSize_ + 1, 64, kBufferSize))
                            : kBufferSize);
}

std::optional<std::uint64_t> BinaryReader::remaining() const noexcept {
    if (!regular_) return std::nullopt;
    return fileSize_ > consumed_ ? fileSize_ - consumed_ : 0;
}

// Refills the empty buffer; false at the end of the file or on a read error.
bool BinaryReader::fill() {
    begin_ = 0;
    end_ = 0;
    if (!fd_.valid() || failed_) return false;
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer_.data(), buffer_.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        end_ = static_cast<std::size_t>(got);
        return got > 0;
    }
}

bool BinaryReader::read(std::span<unsigned char> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (begin_ == end_ && !fill()) return false;
        const std::size_t take = std::min(out.size() - done, end_ - begin_);
        std::copy_n(buffer_.data() + begin_, take, out.data() + done);
        begin_ += take;
        done += take;
        consumed_ += take;
    }
    return true;
}

bool BinaryReader::readInt32(std::int32_t& value) {
    unsigned char bytes[kInt32Bytes];
    if (!read(bytes)) return false;
    value = decodeInt32(bytes);
    return true;
}

bool BinaryReader::skip(std::uint64_t count) {
    while (count > 0) {
        if (begin_ == end_ && !fill()) return false;
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - begin_));
        begin_ += take;
        count -= take;
        consumed_ += take;
    }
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

}  // namespace salient
