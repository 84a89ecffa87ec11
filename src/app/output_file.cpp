// OutputFile: POSIX writes behind one buffer, sized for the whole file when its length is known in
// advance and about a megabyte otherwise, so a salient-point file of any length takes few system
// calls and a full disk is noticed.
#include "app/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace salient {
namespace {
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
// A small output's buffer stays on the heap's own pages instead of a fresh mapping.
constexpr std::size_t kSmallestReserve = 4096;
}

OutputFile::OutputFile(const char* path)
    : fd_(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)), flushSize_(kFlushSize) {}

void OutputFile::reserve(std::size_t bytes) {
    flushSize_ = std::clamp(bytes, kSmallestReserve, kLargestBuffer);
    // Pages of the reserve that are never written are never touched, so an upper bound costs
    // nothing.
    buffer_.reserve(flushSize_ + 64);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::append(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= flushSize_) flush();
}

void OutputFile::appendNumber(std::int32_t value, char after) {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    *end++ = after;
    buffer_.append(digits, end);
    if (buffer_.size() >= flushSize_) flush();
}

void OutputFile::flush() {
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0 && !failed_) {
        const ssize_t wrote = ::write(fd_, p, left);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
        } else {
            p += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
    }
    buffer_.clear();
    // Past the reserve, a megabyte at a time.
    flushSize_ = std::max(flushSize_, kFlushSize);
}

bool OutputFile::close() {
    if (fd_ < 0) return false;
    flush();
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
    return !failed_;
}

}  // namespace salient
