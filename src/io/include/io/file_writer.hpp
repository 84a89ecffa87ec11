// FileWriter: the one buffered writer of a POSIX file. It remembers every failed write and the
// close, so one check at the end tells whether every byte reached the file. A binary format builds
// its bytes and hands them to append().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/same_file.hpp"
#include "io/status.hpp"
#include "io/unique_fd.hpp"

namespace salient {

// Appends `value` in decimal then `after` to `text`, as "%d" followed by that character writes
// them: the one decimal formatting of every text file the system writes.
void appendNumber(std::string& text, std::int32_t value, char after);

class FileWriter {
public:
    // Opens `path` write-only (a FIFO waits for its reader, as any Unix writer does), created if
    // absent (mode 0666 before the umask), emptied if present. On failure kCannotWrite, "Cannot
    // write file <path>", the one failure of every writer.
    [[nodiscard]] static Result<FileWriter> create(const std::string& path);
    // create() for an output that must be none of a run's inputs, with no moment at which a name
    // switched to an input after a check could be emptied: the file is opened (created if absent)
    // without being emptied, the opened file's identity is compared with `inputs` (taken from the
    // inputs' own open descriptors), and only then is a regular file emptied; a FIFO, a terminal
    // or /dev/null is written as create() writes it. When the opened file is one of the inputs,
    // nothing is changed and the result is kUsage, "<path> is an input of the run", with
    // `isInput` set for the caller's own line; else the failures of create().
    [[nodiscard]] static Result<FileWriter> createApartFrom(const std::string& path,
                                                            std::span<const FileIdentity> inputs,
                                                            bool& isInput);
    // createApartFrom() that also says which input the output is: `matched` is the position in
    // `inputs` of the one it is, none otherwise. An output that cannot be opened but whose name
    // reaches an input (a read-only input named as the output) is that input too.
    [[nodiscard]] static Result<FileWriter> createApartFrom(const std::string& path,
                                                            std::span<const FileIdentity> inputs,
                                                            std::optional<std::size_t>& matched);
    // Writes to the open `fd`, which it then owns; `name` is used only in messages.
    FileWriter(UniqueFd fd, std::string name);

    // Closes the descriptor without writing what is still buffered: a run that fails before
    // close() leaves no half-written tail behind.
    ~FileWriter() = default;
    FileWriter(FileWriter&&) noexcept = default;
    FileWriter& operator=(FileWriter&&) noexcept = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Takes room for about `bytes` in all, so that an output of up to that size (at most
    // kLargestBuffer) is built in the one buffer, no larger than it needs, and written in one piece
    // by close(). Without it, or past it, the buffer is written whenever a megabyte has gathered.
    void reserve(std::size_t bytes);
    static constexpr std::size_t kLargestBuffer = std::size_t{64} << 20;

    void append(std::string_view bytes);
    // Appends `value` in decimal then `after`, as appendNumber(text, ...) does.
    void appendNumber(std::int32_t value, char after);
    // Appends one small field of a binary format. Unlike append(), the buffer is written before a
    // field that would take it past its size rather than as soon as it fills, so a field is never
    // split between two writes and a full buffer waits for the next field (or close()).
    void appendField(std::string_view field);
    // appendField() for each of the fields of `fieldBytes` bytes that make up `fields` (a whole
    // number of them), the buffer written at the very places appendField() would write it: what
    // a record encoded elsewhere costs is one copy, not a call per field.
    void appendFields(std::string_view fields, std::size_t fieldBytes);

    // False once a write has failed, and once the file is closed: a writer of many records checks
    // it to stop early, and close() still gives the verdict.
    [[nodiscard]] bool ok() const noexcept { return fd_.valid() && !failed_; }

    // Bytes appended since the file was opened, buffered ones included.
    [[nodiscard]] std::uint64_t size() const noexcept {
        return written_ + dropped_ + buffer_.size();
    }
    // Bytes that reached the file: all of size() once close() succeeded; after a failed write,
    // the ones the file took before it.
    [[nodiscard]] std::uint64_t written() const noexcept { return written_; }

    // Writes what is buffered and closes the file. kCannotWrite when any write since the file was
    // opened, or the close, failed, or when it was closed already.
    [[nodiscard]] Status close();
    // As close(), but when a write or the close failed and the file is a regular one, the file is
    // cut back to its first `keep` bytes (never past written()), so a failed run leaves no
    // valid-looking partial output: 0 leaves it empty, a record format keeps its whole records.
    // A pipe or a terminal keeps what it already took.
    [[nodiscard]] Status closeKeeping(std::uint64_t keep);
    // Closes the file without writing what is still buffered, for a run that stops before its
    // output is complete: a regular file is cut back to its first `keep` bytes (never past
    // written()), 0 leaving it empty. A pipe or a terminal keeps what it already took.
    void discard(std::uint64_t keep = 0) noexcept;

    // Writes what is buffered now, as a full buffer is written; a failure is remembered as any
    // other. A record format calls it before close to learn, from written(), how much the file
    // took.
    void flush();

private:
    UniqueFd fd_;
    std::string name_;
    bool failed_ = false;
    std::uint64_t written_ = 0;  // bytes the file took
    std::uint64_t dropped_ = 0;  // bytes appended after a failure, never written
    std::size_t flushSize_;
    std::string buffer_;
};

}  // namespace salient
