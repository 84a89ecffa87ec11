// The process's one interruption check, read by every interrupted system call.
#include "io/interruption.hpp"

#include <atomic>

namespace salient {
namespace {
// Null while no check is installed. The release store pairs with the acquire loads, so a thread
// that sees the pointer also sees what the installer wrote before it.
std::atomic<InterruptionCheck> installedCheck{nullptr};
}  // namespace

void setInterruptionCheck(InterruptionCheck check) noexcept {
    installedCheck.store(check, std::memory_order_release);
}

bool interruptionWanted() noexcept {
    // Loaded once, so a check cleared by another thread after the null test cannot become a call
    // through null.
    const InterruptionCheck check = installedCheck.load(std::memory_order_acquire);
    return check != nullptr && check();
}

bool interruptionCheckInstalled() noexcept {
    return installedCheck.load(std::memory_order_acquire) != nullptr;
}

// Looks for a check only here: a poll made before one is installed never asks it. The first
// question waits a full kInterval.
InterruptionPoll::InterruptionPoll() noexcept
    : installed_(interruptionCheckInstalled()),
      lastAsked_(installed_ ? Clock::now() : Clock::time_point{}) {}

bool InterruptionPoll::stopWanted() noexcept {
    // A stop, once seen, stays; without a check the clock is never read.
    if (!installed_ || stopped_) return stopped_;
    const Clock::time_point now = Clock::now();
    if (now - lastAsked_ < kInterval) return false;
    lastAsked_ = now;
    stopped_ = interruptionWanted();
    return stopped_;
}

}  // namespace salient
