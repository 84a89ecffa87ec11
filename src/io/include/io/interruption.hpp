// Whether a read or write that a signal interrupted gives up instead of being asked again, and
// whether a long computation stops between its pieces. FileReader and FileWriter retry a system
// call that a signal interrupted (EINTR); a process that turns signals into errors of its own, as
// the Python module turns Ctrl-C into KeyboardInterrupt, installs a check that says when to stop
// instead. The read or write then fails as any failed read or write does, and the check's owner
// tells the interruption from other failures by its own state. Long computations (a contour's
// descriptors, a label image's tracing, a list of approximations) ask an InterruptionPoll between
// pieces of work and stop when it says so. The programs install none and keep retrying, so a signal
// that does not end them changes nothing.
#pragma once

#include <chrono>

namespace salient {

// Asked after each interrupted system call, and after a write that took only part of its bytes
// (a blocking write to a pipe cut short by a signal returns what it wrote, not EINTR): true to
// give up the read or write. It runs on the
// thread of the read or write and may be asked from several threads at once.
using InterruptionCheck = bool (*)() noexcept;

// Installs `check` for the whole process (nullptr: retry always, the default).
void setInterruptionCheck(InterruptionCheck check) noexcept;

// What the installed check says; false when none is installed.
[[nodiscard]] bool interruptionWanted() noexcept;

// Whether a check is installed: without one, nothing ever needs to stop.
[[nodiscard]] bool interruptionCheckInstalled() noexcept;

// The installed check as a computation asks it between pieces of work: at most once every
// kInterval (the check may take a lock that other threads hold), and never without a check
// installed, when asking costs one atomic load. Ask it on the thread that would see the signal
// (the Python module's check runs signal handlers on the main thread only). Once it has said stop
// it keeps saying so.
class InterruptionPoll {
public:
    static constexpr std::chrono::milliseconds kInterval{10};

    InterruptionPoll() noexcept;

    // True once the check said stop.
    [[nodiscard]] bool stopWanted() noexcept;

private:
    using Clock = std::chrono::steady_clock;
    bool installed_;
    bool stopped_ = false;
    Clock::time_point lastAsked_;
};

}  // namespace salient
