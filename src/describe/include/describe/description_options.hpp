// What both description runs take besides their files: the thread count (their programs read it
// from --threads) and, in-process only, the descriptor kernel.
#pragma once

#include <cstdint>

#include "describe/beam_descriptor.hpp"

namespace salient {

struct DescriptionOptions {
    std::int32_t threads = 0;  // 0: availableCores()
    DescriptorKernel kernel = DescriptorKernel::kAuto;
};

// `threads` when it is 1 or more, else availableCores().
[[nodiscard]] std::int32_t threadsOrAvailableCores(std::int32_t threads) noexcept;

}  // namespace salient
