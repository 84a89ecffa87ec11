// Whether a read or write that a signal interrupted gives up instead of being asked again.
// FileReader and FileWriter retry a system call that a signal interrupted (EINTR); a process that
// turns signals into errors of its own, as the Python module turns Ctrl-C into KeyboardInterrupt,
// installs a check that says when to stop instead. The read or write then fails as any failed read
// or write does, and the check's owner tells the interruption from other failures by its own state.
// The programs install none and keep retrying, so a signal that does not end them changes nothing.
#pragma once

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

}  // namespace salient
