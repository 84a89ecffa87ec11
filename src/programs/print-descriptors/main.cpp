// print-descriptors FILE.beam_desc
#include <iostream>
#include <span>

#include "kit/command_line.hpp"
#include "kit/program_entry.hpp"
#include "kit/standard_streams.hpp"
#include "print_descriptors.hpp"

namespace {

constexpr salient::ProgramText kProgram{
    .name = "print-descriptors",
    .help =
        "Usage: print-descriptors descriptors.beam_desc\n"
        "Prints a descriptor file of either layout as CSV, one row per contour point: label,\n"
        "point, v0 to v11, contrast in the thirteen-value layout, then key (1 for a key point).\n"
        "\n"
        "  --help     print this help and exit\n"
        "  --version  print the version and exit\n"
        "\n"
        "Exit status: 0 on success, 255 on any error (its line after the rows before it).\n",
};

}  // namespace

int main(int argc, char** argv) {
    salient::prepareStandardStreams();
    const std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
    if (salient::answerHelpOrVersion(salient::parseCommandLine(args, {}), kProgram, std::cout)) {
        return 0;
    }
    return salient::runPrintDescriptors(args, std::cout);
}
