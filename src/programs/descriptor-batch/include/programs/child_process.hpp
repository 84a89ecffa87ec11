// The one place where the system starts another program: by name, looked up on PATH, with each
// argument handed over as one argv entry exactly as given. No command shell is ever involved.
#pragma once

#include <span>
#include <string>

namespace salient {

struct ChildProcessRun {
    bool started = false;  // false when the program could not be found or started
    int startError = 0;    // when not started: the errno value that says why (for strerror)
    int exitStatus = -1;   // 0..255 when the program exited
    int signal = 0;        // the signal that ended it, 0 when it exited
};

// Starts `program` (a bare name is looked up on PATH as execvp does; a name holding '/' is used
// as a path) with argv[0] = `program` followed by `args`, and waits until it has ended. The child
// shares this process's standard streams and environment; descriptors opened close-on-exec stay
// behind. It starts with the default disposition of every signal and an empty signal mask,
// whatever this process ignores or blocks (a program must not inherit an ignored SIGPIPE).
//
// A SIGTERM or SIGINT that reaches this process while the program runs is passed on to it, and
// once the program has ended and been waited for it is raised again here under the disposition
// this process had before the call: under the default one the process then ends by that signal,
// never leaving the program running without it. A signal this process ignores stays ignored.
// Not for use from more than one thread at a time.
[[nodiscard]] ChildProcessRun runChildProcess(const std::string& program,
                                              std::span<const std::string> args);

}  // namespace salient
