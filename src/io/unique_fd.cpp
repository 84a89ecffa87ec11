// UniqueFd's closing; close() is not retried on EINTR, since Linux releases the descriptor anyway.
#include "io/unique_fd.hpp"

#include <unistd.h>

namespace salient {

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool UniqueFd::close() noexcept {
    if (fd_ < 0) return false;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
}

}  // namespace salient
