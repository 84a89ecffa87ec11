// FileReader: POSIX reads behind a buffer of about a megabyte (no larger than a small regular file
// needs), or straight into the caller's memory for readSome() and readAll().
#include "io/file_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "io/interruption.hpp"

namespace salient {
namespace {
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// What readAll() asks of a stream, or of a regular file past its size on opening, at a time.
constexpr std::size_t kChunk = std::size_t{16} << 10;
}  // namespace

FileReader::FileReader(std::string path, Accept accept) : path_(std::move(path)) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; such a file is refused
    // below, and a regular file reads the same either way.
    const int flags = accept == Accept::kRegularOnly ? O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK
                                                     : O_RDONLY | O_CLOEXEC;
    UniqueFd fd(::open(path_.c_str(), flags));
    if (!fd.valid()) return;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    regular_ = S_ISREG(info.st_mode);
    if (accept == Accept::kRegularOnly && !regular_) {
        refusedNotRegular_ = true;
        return;
    }
    fd_.owned = std::move(fd);
    fd_.fd = fd_.owned.get();
    if (regular_) fileSize_ = static_cast<std::uint64_t>(info.st_size);
}

FileReader FileReader::borrowing(int fd, std::string path) {
    FileReader reader;
    reader.path_ = std::move(path);
    reader.fd_.fd = fd;
    if (fd < 0) {
        reader.failed_ = true;
        return reader;
    }
    // A regular file's length counts from where the descriptor stands; one that stands past the
    // end (or cannot say where) has no length to go by.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return reader;
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0 || position > info.st_size) return reader;
    reader.regular_ = true;
    reader.fileSize_ = static_cast<std::uint64_t>(info.st_size - position);
    return reader;
}

UniqueFd FileReader::releaseDescriptor() noexcept {
    if (!fd_.owned.valid()) return UniqueFd();
    fd_.fd = -1;
    return std::move(fd_.owned);
}

std::optional<std::uint64_t> FileReader::remaining() const noexcept {
    if (!regular_ || !isOpen()) return std::nullopt;
    return fileSize_ > consumed_ ? fileSize_ - consumed_ : 0;
}

std::int64_t FileReader::readOnce(unsigned char* out, std::size_t size) {
    if (!isOpen() || failed_) return failed_ ? -1 : 0;
    for (;;) {
        const ssize_t got = ::read(fd_.fd, out, size);
        if (got >= 0) return got;
        if (errno == EINTR && !interruptionWanted()) continue;
        failed_ = true;
        return -1;
    }
}

// Refills the empty buffer; false at the end of the file or on a read error.
bool FileReader::fill() {
    begin_ = 0;
    end_ = 0;
    if (buffer_.empty()) {
        // A small file needs no megabyte of buffer, and clearing one would cost more than the
        // reads.
        buffer_.resize(regular_ ? static_cast<std::size_t>(
                                      std::clamp<std::uint64_t>(fileSize_ + 1, 64, kBufferSize))
                                : kBufferSize);
    }
    const std::int64_t got = readOnce(buffer_.data(), buffer_.size());
    if (got <= 0) return false;
    end_ = static_cast<std::size_t>(got);
    return true;
}

bool FileReader::read(std::span<unsigned char> out) {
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

bool FileReader::skip(std::uint64_t count) {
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

std::size_t FileReader::readSome(std::span<unsigned char> out) {
    if (out.empty()) return 0;
    std::size_t took = 0;
    if (begin_ != end_) {
        took = std::min(out.size(), end_ - begin_);
        std::copy_n(buffer_.data() + begin_, took, out.data());
        begin_ += took;
    } else {
        const std::int64_t got = readOnce(out.data(), out.size());
        if (got <= 0) return 0;
        took = static_cast<std::size_t>(got);
    }
    consumed_ += took;
    return took;
}

std::optional<std::string> FileReader::readAll(std::uint64_t maxBytes) {
    if (!isOpen() || failed_) return std::nullopt;
    const std::optional<std::uint64_t> expected = remaining();
    if (expected && *expected > maxBytes) return std::nullopt;
    // The bytes already buffered come first; then the file straight into the string, sized for
    // what a regular file holds so that it takes one allocation and no copy.
    const std::size_t buffered = end_ - begin_;
    std::string bytes(expected
                          ? static_cast<std::size_t>(std::max<std::uint64_t>(*expected, buffered))
                          : buffered,
                      '\0');
    std::copy_n(buffer_.data() + begin_, buffered, reinterpret_cast<unsigned char*>(bytes.data()));
    begin_ = end_;
    consumed_ += buffered;
    std::size_t filled = buffered;
    for (;;) {
        std::int64_t got = 0;
        if (filled < bytes.size()) {
            got = readOnce(reinterpret_cast<unsigned char*>(bytes.data()) + filled,
                           bytes.size() - filled);
        } else {
            // A stream, or a regular file at the size it had: whatever still comes is appended,
            // and at the end of a regular file this read only sees that end.
            unsigned char chunk[kChunk];
            got = readOnce(chunk, sizeof chunk);
            if (got > 0) {
                if (filled + static_cast<std::uint64_t>(got) > maxBytes) return std::nullopt;
                bytes.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
            }
        }
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        consumed_ += static_cast<std::uint64_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace salient
