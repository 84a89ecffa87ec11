// isSameFile: stat and fstat compared by device and inode.
#include "io/same_file.hpp"

#include <sys/stat.h>

namespace salient {
namespace {
// An inode number is unique only within its device, so both fields must match.
bool sameIdentity(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
}  // namespace

std::optional<FileIdentity> identityOf(int fd) {
    struct stat info {};
    // A descriptor that is not open, such as -1, fails here and gives no identity.
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

bool isSameFile(const char* first, const char* second) {
    struct stat firstInfo {};
    struct stat secondInfo {};
    // The && chain stops at the first failed stat, so zeroed structs are never compared: two
    // missing names would otherwise match as 0 == 0.
    return ::stat(first, &firstInfo) == 0 && ::stat(second, &secondInfo) == 0 &&
           sameIdentity(firstInfo, secondInfo);
}

bool isSameFile(int fd, const char* path) {
    struct stat fdInfo {};
    struct stat pathInfo {};
    return ::fstat(fd, &fdInfo) == 0 && ::stat(path, &pathInfo) == 0 &&
           sameIdentity(fdInfo, pathInfo);
}

}  // namespace salient
