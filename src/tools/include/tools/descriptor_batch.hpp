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
// A name is a maximal run of characters other than C-locale white space; it ends at a zero byte,
// as a C string does. The tool's own output goes straight to the process's standard output; its
// exit status, and whether it could be started at all, are not used. Prints "done" and returns 0
// once the list is exhausted.
//
// Fewer than three arguments, or a list file that cannot be opened, is a directory or fails while
// being read: one line on `console` (naming the file) and -1; the tool is not started (or, after a
// read failure, not started again).
[[nodiscard]] int runDescriptorBatch(std::span<const char* const> args, std::ostream& console);

}  // namespace salient
