// print-descriptors FILE.beam_desc
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "print_descriptors.hpp"

namespace {

// Connects runPrintDescriptors to standard output and gives runProgram the name and help text it
// needs.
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
    return salient::runProgram(argc, argv, kProgram, {}, [&](std::span<const char* const> args) {
        // Rows and error lines share one stream, so a consumer of the CSV has to look at the exit
        // status to tell a complete table from a cut one.
        return salient::runPrintDescriptors(args, std::cout);
    });
}
