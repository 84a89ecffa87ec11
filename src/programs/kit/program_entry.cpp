// --help, --version and the end of a failed run, shared by every program.
#include "kit/program_entry.hpp"

#include <istream>
#include <ostream>

#ifndef SALIENT_VERSION
#error \
    "SALIENT_VERSION must be defined (the project version, set by src/programs/kit/CMakeLists.txt)"
#endif

namespace salient {

// Answers --help and --version from a program's own text, and ends failed runs. Each helper
// flushes what it wrote, and the two that end a run return -1, which appears as exit status 255.
const char* programVersion() noexcept { return SALIENT_VERSION; }

bool answerHelpOrVersion(std::span<const CommandLineItem> items, const ProgramText& program,
                         std::ostream& out) {
    if (asksForHelp(items)) {
        out << program.help;
    } else if (asksForVersion(items)) {
        out << program.name << ' ' << programVersion() << '\n';
    } else {
        return false;
    }
    out.flush();
    return true;
}

int endFailedRun(FailedRunEnd rule, std::ostream& console, std::istream& input) {
    // The flush puts the failure line on screen before the wait. End of input also ends get(), so
    // a closed input does not hold the run.
    if (rule == FailedRunEnd::kAfterOneCharacter) {
        console.flush();
        (void)input.get();
    }
    return -1;
}

int failAtOnce(std::ostream& console, std::string_view line) {
    console << line << '\n';
    console.flush();
    return -1;
}

}  // namespace salient
