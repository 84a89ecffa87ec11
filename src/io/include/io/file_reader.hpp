// FileReader: the one buffered reader of a POSIX file, read front to back, opened by name or over a
// descriptor it borrows (standard input). Every exact read says whether it got all the bytes it
// asked for, and a short read tells the end of the file apart from a read error; readSome() takes
// what one read gives, for a parser with its own block; readAll() takes the rest in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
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
    // A reader of the open descriptor `fd` from where it stands (standard input, or a file opened
    // elsewhere), named `path` for messages. The descriptor stays its owner's: the reader never
    // closes it, and it must stay open while the reader reads. Any kind of file is taken as it is
    // (a directory's reads fail); a negative `fd` reads as a failed read.
    [[nodiscard]] static FileReader borrowing(int fd, std::string path);
    FileReader(FileReader&&) noexcept = default;
    FileReader& operator=(FileReader&&) noexcept = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader() = default;

    [[nodiscard]] bool isOpen() const noexcept { return fd_.fd >= 0; }
    // Whether kRegularOnly refused an existing file that is neither a directory nor a regular one:
    // a FIFO, a device or a socket.
    [[nodiscard]] bool refusedNotRegular() const noexcept { return refusedNotRegular_; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    // The descriptor read, the reader's own or the borrowed one (-1 when not open), for isSameFile.
    [[nodiscard]] int descriptor() const noexcept { return fd_.fd; }
    // Gives up the descriptor of a reader opened by name that has read nothing yet, for a caller
    // that reads it later through borrowing(); the reader is then not open. A borrowed descriptor
    // is not the reader's to give: that gives an empty UniqueFd (and the reader stays open).
    [[nodiscard]] UniqueFd releaseDescriptor() noexcept;

    // Bytes between the read position and the end of the file when the file is a regular one (its
    // size as it was on opening, from where a borrowed descriptor stood then); none for pipes and
    // other streams, whose length is unknown, and for a borrowed descriptor that stood past the
    // end.
    [[nodiscard]] std::optional<std::uint64_t> remaining() const noexcept;

    // Reads exactly `out.size()` bytes. False when the file ends first or a read fails; the bytes
    // that were there have then been consumed and `out` holds them at its front.
    [[nodiscard]] bool read(std::span<unsigned char> out);
    // Consumes `count` bytes without keeping them; false as read() is.
    [[nodiscard]] bool skip(std::uint64_t count);
    // Reads what is there, up to `out.size()` bytes: the bytes an earlier read left buffered, else
    // one read of the file straight into `out` (retried on EINTR unless interruption.hpp's check
    // says to stop). Returns how many bytes it took: fewer than asked is no end, 0 is the end of
    // the file or a failed read (failed() tells which), or an empty `out`.
    [[nodiscard]] std::size_t readSome(std::span<unsigned char> out);

    // The rest of the file, to its end, in one string (a regular file in one allocation of the
    // size it had on opening; one that grew since is read to its new end). None when a read fails
    // (failed() then says so) or the rest holds more than `maxBytes`, which for a regular file is
    // seen from its size before any memory is taken. A failed allocation throws std::bad_alloc.
    [[nodiscard]] std::optional<std::string> readAll(
        std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());

    // Whether a read failed with an error other than the end of the file.
    [[nodiscard]] bool failed() const noexcept { return failed_; }

private:
    // The descriptor read: owned (closed with the reader) or borrowed (left open). A moved-from
    // one reads nothing.
    struct Descriptor {
        UniqueFd owned;  // empty when borrowed
        int fd = -1;     // owned's descriptor, or the borrowed one
        Descriptor() = default;
        Descriptor(Descriptor&& other) noexcept
            : owned(std::move(other.owned)), fd(std::exchange(other.fd, -1)) {}
        Descriptor& operator=(Descriptor&& other) noexcept {
            owned = std::move(other.owned);
            fd = std::exchange(other.fd, -1);
            return *this;
        }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor() = default;
    };

    FileReader() = default;
    bool fill();
    // One read() into `out`, retried on EINTR unless the interruption check says to stop: the
    // bytes it took, 0 at the end, -1 on an error or a stop (failed_ is then set).
    std::int64_t readOnce(unsigned char* out, std::size_t size);

    std::string path_;
    Descriptor fd_;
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
