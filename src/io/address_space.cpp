// The address space left under RLIMIT_AS, from the limit and /proc/self/statm.
#include "io/address_space.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace salient {

std::optional<std::uint64_t> addressSpaceLeft() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    // The process's mapped bytes: the first field of statm, in pages.
    std::uint64_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
        unsigned long long read = 0;
        if (std::fscanf(statm, "%llu", &read) == 1) pages = read;
        (void)std::fclose(statm);
    }
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    if (pages == 0 || pageBytes <= 0) return 0;  // unknown: nothing is risked on it
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(pageBytes);
    const auto most = static_cast<std::uint64_t>(limit.rlim_cur);
    return mapped >= most ? 0 : most - mapped;
}

std::int32_t threadsWithinAddressSpace(std::int32_t wanted, std::uint64_t bytesPerThread) noexcept {
    const std::optional<std::uint64_t> left = addressSpaceLeft();
    if (!left || wanted <= 0) return std::max(wanted, std::int32_t{0});
    const std::uint64_t fit = *left / 2 / std::max<std::uint64_t>(bytesPerThread, 1);
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(fit, static_cast<std::uint64_t>(wanted)));
}

}  // namespace salient
