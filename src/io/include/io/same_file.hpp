// Whether two names reach one file: the same device and inode, so other spellings of a path, hard
// links and symbolic links (followed) are all caught.
#pragma once

#include <cstdint>
#include <optional>

namespace salient {

// What an open file is known by: its device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file open as `fd`; none when it cannot be examined.
[[nodiscard]] std::optional<FileIdentity> identityOf(int fd);

// Whether `first` and `second` both exist and are one file. A name that does not exist, or cannot
// be examined, is never the same file.
[[nodiscard]] bool isSameFile(const char* first, const char* second);

// Whether the file open as `fd` is the one `path` names; false when either cannot be examined.
[[nodiscard]] bool isSameFile(int fd, const char* path);

}  // namespace salient
