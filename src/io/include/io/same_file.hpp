// Whether two names reach one file: the same device and inode, so other spellings of a path, hard
// links and symbolic links (followed) are all caught.
#pragma once

namespace salient {

// Whether `first` and `second` both exist and are one file. A name that does not exist, or cannot
// be examined, is never the same file.
[[nodiscard]] bool isSameFile(const char* first, const char* second);

// Whether the file open as `fd` is the one `path` names; false when either cannot be examined.
[[nodiscard]] bool isSameFile(int fd, const char* path);

}  // namespace salient
