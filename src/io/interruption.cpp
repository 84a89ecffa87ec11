// The process's one interruption check, read by every interrupted system call.
#include "io/interruption.hpp"

#include <atomic>

namespace salient {
namespace {
std::atomic<InterruptionCheck> installedCheck{nullptr};
}  // namespace

void setInterruptionCheck(InterruptionCheck check) noexcept {
    installedCheck.store(check, std::memory_order_release);
}

bool interruptionWanted() noexcept {
    const InterruptionCheck check = installedCheck.load(std::memory_order_acquire);
    return check != nullptr && check();
}

}  // namespace salient
