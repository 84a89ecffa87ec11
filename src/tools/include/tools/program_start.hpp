// The one place where the system starts another program: by name, looked up on PATH, with each
// argument handed over as one argv entry exactly as given. No command shell is ever involved.
#pragma once

#include <span>
#include <string>

namespace salient {

struct ProgramRun {
    bool started = false;  // false when the program could not be found or started
    int exitStatus = -1;   // 0..255 when the program exited
    int signal = 0;        // the signal that ended it, 0 when it exited
};

// Starts `program` (a bare name is looked up on PATH as execvp does; a name holding '/' is used
// as a path) with argv[0] = `program` followed by `args`, and waits until it has ended. The child
// shares this process's standard streams and environment; descriptors opened close-on-exec stay
// behind.
[[nodiscard]] ProgramRun runProgram(const std::string& program, std::span<const std::string> args);

}  // namespace salient
