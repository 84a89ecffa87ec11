// How much address space this process may still map, for work that sizes its threads by it: under
// an address-space limit (RLIMIT_AS, ulimit -v) every thread's stack and slots count against the
// limit whether or not their pages are ever touched.
#pragma once

#include <cstdint>
#include <optional>

namespace salient {

// The bytes the process may still map under its address-space limit: the limit less what is
// mapped now (/proc/self/statm), 0 when that cannot be read; none without a limit.
[[nodiscard]] std::optional<std::uint64_t> addressSpaceLeft() noexcept;

// The extra threads of `bytesPerThread` each that fit in half of addressSpaceLeft(), leaving the
// other half to whatever the work holds next; at most `wanted`, and `wanted` without a limit.
[[nodiscard]] std::int32_t threadsWithinAddressSpace(std::int32_t wanted,
                                                     std::uint64_t bytesPerThread) noexcept;

}  // namespace salient
