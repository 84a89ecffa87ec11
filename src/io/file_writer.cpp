// FileWriter: POSIX writes behind one buffer, sized for the whole file when its length is known in
// advance and about a megabyte otherwise, so a file of any length takes few system calls and a
// full disk is noticed.
#include "io/file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <utility>

#include "io/interruption.hpp"

namespace salient {
namespace {
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
// A small output's buffer stays on the heap's own pages instead of a fresh mapping.
constexpr std::size_t kSmallestReserve = 4096;

std::string cannotWrite(const std::string& name) { return "Cannot write file " + name; }
}  // namespace

void appendNumber(std::string& text, std::int32_t value, char after) {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    *end++ = after;
    text.append(digits, end);
}

Result<FileWriter> FileWriter::create(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid()) return Status::error(StatusKind::kCannotWrite, cannotWrite(path));
    return FileWriter(std::move(fd), path);
}

Result<FileWriter> FileWriter::createApartFrom(const std::string& path,
                                               std::span<const FileIdentity> inputs,
                                               bool& isInput) {
    std::optional<std::size_t> matched;
    Result<FileWriter> created = createApartFrom(path, inputs, matched);
    isInput = matched.has_value();
    return created;
}

Result<FileWriter> FileWriter::createApartFrom(const std::string& path,
                                               std::span<const FileIdentity> inputs,
                                               std::optional<std::size_t>& matched) {
    matched.reset();
    const auto find = [&](const struct stat& info) {
        const FileIdentity identity{static_cast<std::uint64_t>(info.st_dev),
                                    static_cast<std::uint64_t>(info.st_ino)};
        const auto found = std::find(inputs.begin(), inputs.end(), identity);
        if (found != inputs.end()) matched = static_cast<std::size_t>(found - inputs.begin());
        return matched.has_value();
    };
    const auto isAnInput = [&] {
        return Status::error(StatusKind::kUsage, path + " is an input of the run");
    };
    struct stat info {};
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.valid()) {
        // Nothing was opened, so nothing can be emptied: the name only chooses the line.
        if (::stat(path.c_str(), &info) == 0 && find(info)) return isAnInput();
        return Status::error(StatusKind::kCannotWrite, cannotWrite(path));
    }
    if (::fstat(fd.get(), &info) != 0) {
        return Status::error(StatusKind::kCannotWrite, cannotWrite(path));
    }
    if (find(info)) return isAnInput();
    // A file already empty is left as it is: emptying it again changes no byte, and some file
    // systems then write all of it back at the close, as for a file replaced in place.
    if (S_ISREG(info.st_mode) && info.st_size != 0 && ::ftruncate(fd.get(), 0) != 0) {
        return Status::error(StatusKind::kCannotWrite, cannotWrite(path));
    }
    return FileWriter(std::move(fd), path);
}

FileWriter::FileWriter(UniqueFd fd, std::string name)
    : fd_(std::move(fd)), name_(std::move(name)), flushSize_(kFlushSize) {}

void FileWriter::reserve(std::size_t bytes) {
    flushSize_ = std::clamp(bytes, kSmallestReserve, kLargestBuffer);
    // Pages of the reserve that are never written are never touched, so an upper bound costs
    // nothing.
    buffer_.reserve(flushSize_ + 64);
}

void FileWriter::append(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= flushSize_) flush();
}

void FileWriter::appendNumber(std::int32_t value, char after) {
    salient::appendNumber(buffer_, value, after);
    if (buffer_.size() >= flushSize_) flush();
}

void FileWriter::appendField(std::string_view field) {
    if (buffer_.size() + field.size() > flushSize_) flush();
    buffer_ += field;
}

void FileWriter::appendFields(std::string_view fields, std::size_t fieldBytes) {
    assert(fieldBytes > 0 && fields.size() % fieldBytes == 0);
    while (!fields.empty()) {
        const std::size_t room = flushSize_ > buffer_.size() ? flushSize_ - buffer_.size() : 0;
        const std::size_t take = room / fieldBytes * fieldBytes;
        if (take >= fields.size()) {
            buffer_ += fields;
            return;
        }
        // The fields that fit, then the write appendField() makes before the next one.
        buffer_.append(fields.substr(0, take));
        fields.remove_prefix(take);
        flush();
    }
}

void FileWriter::flush() {
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    // After one failure nothing more is written: the file is already incomplete.
    while (left > 0 && !failed_) {
        const ssize_t wrote = ::write(fd_.get(), p, left);
        if (wrote < 0 && errno == EINTR && !interruptionWanted()) continue;
        // A write that takes nothing would be asked again for ever: count it as a failure.
        if (wrote <= 0) {
            failed_ = true;
        } else {
            p += wrote;
            left -= static_cast<std::size_t>(wrote);
            written_ += static_cast<std::uint64_t>(wrote);
            // A write that took part of what it was given waited on a full pipe and was cut short
            // by a signal, without the EINTR that one with nothing written gets.
            if (left > 0 && interruptionWanted()) failed_ = true;
        }
    }
    dropped_ += left;
    buffer_.clear();
    // Past the reserve, a megabyte at a time.
    flushSize_ = std::max(flushSize_, kFlushSize);
}

Status FileWriter::close() {
    if (!fd_.valid()) return Status::error(StatusKind::kCannotWrite, cannotWrite(name_));
    flush();
    if (!fd_.close()) failed_ = true;
    return failed_ ? Status::error(StatusKind::kCannotWrite, cannotWrite(name_)) : Status();
}

void FileWriter::discard(std::uint64_t keep) noexcept {
    if (!fd_.valid()) return;
    buffer_.clear();
    struct stat info {};
    if (::fstat(fd_.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        (void)::ftruncate(fd_.get(), static_cast<off_t>(std::min(keep, written_)));
    }
    fd_.reset();
}

Status FileWriter::closeKeeping(std::uint64_t keep) {
    if (!fd_.valid()) return Status::error(StatusKind::kCannotWrite, cannotWrite(name_));
    flush();
    struct stat info {};
    const bool regular = ::fstat(fd_.get(), &info) == 0 && S_ISREG(info.st_mode);
    const auto length = static_cast<off_t>(std::min(keep, written_));
    if (failed_) {
        if (regular) (void)::ftruncate(fd_.get(), length);
        (void)fd_.close();
        return Status::error(StatusKind::kCannotWrite, cannotWrite(name_));
    }
    if (fd_.close()) return Status();
    failed_ = true;
    // The close reported what the writes did not (a quota or a network file system). The
    // descriptor is gone: cut the file through its name, when the name still reaches it.
    if (regular) {
        const UniqueFd again(::open(name_.c_str(), O_WRONLY | O_CLOEXEC));
        struct stat now {};
        if (again.valid() && ::fstat(again.get(), &now) == 0 && now.st_dev == info.st_dev &&
            now.st_ino == info.st_ino) {
            (void)::ftruncate(again.get(), length);
        }
    }
    return Status::error(StatusKind::kCannotWrite, cannotWrite(name_));
}

}  // namespace salient
