// What both description runs take besides their files: the thread count (--threads N or
// --threads=N anywhere on the command line) and, in-process only, the descriptor path.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "io/status.hpp"

namespace salient {

struct DescriptionOptions {
    std::int32_t threads = 0;  // 0: availableCores()
    DescriptorPath path = DescriptorPath::kAuto;
};

// A run's argument vector with its --threads options taken out.
struct ThreadsArguments {
    std::vector<const char*> rest;  // args[0] and every other argument, in their order
    std::int32_t threads = 0;       // the last --threads given; 0 when none is
};

// Takes every "--threads N" (the next argument its value) and "--threads=N" out of `args`
// (args[0], the program name, is kept and never read as an option). A value is a whole decimal
// number of digits alone, from 1 to 2147483647; anything else (a sign, a blank, a fraction, a
// larger number, nothing) is refused as kUsage, with the run's line naming the text given.
[[nodiscard]] Result<ThreadsArguments> takeThreadsOption(std::span<const char* const> args);

// `threads` when it is 1 or more, else availableCores().
[[nodiscard]] std::int32_t threadsOrAvailableCores(std::int32_t threads) noexcept;

}  // namespace salient
