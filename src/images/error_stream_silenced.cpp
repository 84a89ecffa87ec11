// ErrorStreamSilenced: descriptor 2 onto /dev/null, and back.
#include "error_stream_silenced.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace salient {

ErrorStreamSilenced::ErrorStreamSilenced() {
    std::fflush(stderr);
    saved_.reset(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
    const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    // Without a saved copy the stream could not be put back, so it is then left alone.
    if (saved_.valid() && null.valid()) (void)::dup2(null.get(), STDERR_FILENO);
}

ErrorStreamSilenced::~ErrorStreamSilenced() {
    if (!saved_.valid()) return;
    // Flushed before descriptor 2 is switched back, so text still buffered goes to /dev/null.
    std::fflush(stderr);
    (void)::dup2(saved_.get(), STDERR_FILENO);
}

}  // namespace salient
