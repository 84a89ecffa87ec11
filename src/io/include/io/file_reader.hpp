// FileReader: the one buffered reader of a POSIX file, read front to back. Every read says whether
// it got all the bytes it asked for; a short read tells the end of the file apart from a read
// error. readAll() takes the rest of a file into memory in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/unique_fd.hpp"

namespace salient {

class FileReader {
public:
    // Which files the reader takes.
    enum class Accept {
        kAnyButDirectory,  // a regular file, a FIFO (opening it waits for a writer), a device
        kRegularOnly,      // a regular file only; opening never waits, whatever the name reaches
    };

    // Opens `path` for reading. The reader is not open when the file cannot be opened, is a
    // directory, or (kRegularOnly) is not a regular file; refusedNotRegular() tells the last case.
    explicit FileReader(std::string path, Accept accept = Accept::kAnyButDirectory);
    FileReader(FileReader&&) noexcept = default;
    FileReader& operator=(FileReader&&) noexcept = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader() = default;

    [[nodiscard]] bool isOpen() const noexcept { return fd_.valid(); }
    // Whether kRegularOnly refused an existing file that is neither a directory nor a regular one:
    // a FIFO, a device or a socket.
    [[nodiscard]] bool refusedNotRegular() const noexcept { return refusedNotRegular_; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    // The open descriptor, still owned by the reader (-1 when not open), for isSameFile.
    [[nodiscard]] int descriptor() const noexcept { return fd_.get(); }

    // Bytes between the read position and the end of the file when the file is a regular one (its
    // size as it was on opening); none for pipes and other streams, whose length is unknown.
    [[nodiscard]] std::optional<std::uint64_t> remaining() const noexcept;

    // Reads exactly `out.size()` bytes. False when the file ends first or a read fails; the bytes
    // that were there have then been consumed and `out` holds them at its front.
    [[nodiscard]] bool read(std::span<unsigned char> out);
    // Consumes `count` bytes without keeping them; false as read() is.
    [[nodiscard]] bool skip(std::uint64_t count);

    // The rest of the file, to its end, in one string (a regular file in one allocation of the
    // size it had on opening; one that grew since is read to its new end). None when a read fails
    // (failed() then says so) or the rest holds more than `maxBytes`, which for a regular file is
    // seen from its size before any memory is taken. A failed allocation throws std::bad_alloc.
    [[nodiscard]] std::optional<std::string> readAll(
        std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

    // Whether a read failed with an error other than the end of the file.
    [[nodiscard]] bool failed() const noexcept { return failed_; }

private:
    bool fill();
    // One read() into `out`, retried on EINTR: the bytes it took, 0 at the end, -1 on an error
    // (failed_ is then set).
    std::int64_t readSome(unsigned char* out, std::size_t size);

    std::string path_;
    UniqueFd fd_;
    bool refusedNotRegular_ = false;
    bool failed_ = false;
    bool regular_ = false;
    std::uint64_t fileSize_ = 0;
    std::uint64_t consumed_ = 0;         // bytes handed out or skipped so far
    std::vector<unsigned char> buffer_;  // taken at the first read, so readAll() never needs it
    std::size_t begin_ = 0;              // first unread byte of buffer_
    std::size_t end_ = 0;                // one past the last valid byte of buffer_
};

}  // namespace salient
