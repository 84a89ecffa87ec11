// A file written through one buffer, whose every failed write or close is remembered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace salient {

class OutputFile {
public:
    // Opens `path` as fopen's "w+" does: created if absent, emptied if present.
    explicit OutputFile(const char* path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

    // Takes room for about `bytes` in all, so that an output of up to that size (at most
    // kLargestBuffer) is built in the one buffer, no larger than it needs, and written in one piece
    // by close(). Without it, or past it, the buffer is written whenever a megabyte has gathered.
    void reserve(std::size_t bytes);
    static constexpr std::size_t kLargestBuffer = std::size_t{64} << 20;

    void append(std::string_view bytes);
    // Appends value then one blank, as "%d " writes it.
    void appendNumber(std::int32_t value, char after);

    // Writes what is buffered and closes the file. False when any write or the close failed.
    [[nodiscard]] bool close();

private:
    void flush();

    int fd_ = -1;
    bool failed_ = false;
    std::size_t flushSize_;
    std::string buffer_;
};

}  // namespace salient
