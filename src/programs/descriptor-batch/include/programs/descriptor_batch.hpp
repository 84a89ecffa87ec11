// The descriptor batch: one run of the separate descriptor tool "Korvelane.exe" per name of a list
// file (names separated by white space), each run given FIRST, SECOND and the name.
#pragma once

#include <iosfwd>
#include <span>

namespace salient {

inline constexpr const char* kDescriptorToolName = "Korvelane.exe";

// `args` is the argument vector as main receives it: args[0] the program name, then the list
// file, the first and the second pass-through string. For every name of the list, in file order,
// prints the command line "Korvelane.exe FIRST SECOND NAME" (single blanks) on `console`, flushes
// it, starts the tool found on PATH with exactly the three arguments FIRST, SECOND, NAME (each as
// read, any length, never seen by a shell) and waits for it to end before reading the next name.
// A name is a maximal run of characters other than C-locale white space. The tool's own output
// goes straight to the process's standard output and its exit status is not used; after a run
// that could not be started the batch prints "Cannot start Korvelane.exe: REASON" (REASON the
// strerror text of the start's errno: a missing tool, one that is not executable or a directory,
// a name too long for an argument), after one that a signal ended "Korvelane.exe ended by signal
// N", and goes on with the next name. Prints "done" and returns 0 once the list is exhausted.
// The tool starts with default signal dispositions and an empty mask. A SIGTERM or SIGINT during
// a run is passed on to the tool; once the tool has ended the batch ends by that signal.
//
// Fewer than three arguments, or a list file that cannot be opened, is a directory or fails while
// being read: one line on `console` (naming the file) and -1; the tool is not started (or, after a
// read failure, not started again). A zero byte in the list ends the batch the same way, with
// "Bad list file LIST: a NUL byte at offset N" (N counted from 0): the names before it have run,
// the one it cuts is not run.
[[nodiscard]] int runDescriptorBatch(std::span<const char* const> args, std::ostream& console);

}  // namespace salient
