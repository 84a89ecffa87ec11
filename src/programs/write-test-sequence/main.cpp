// write-test-sequence: writes sequence_test.txt into the working directory.
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/write_test_sequence.hpp"

namespace {

// Gives programMain a definition without options and a callback that writes the test contour, with
// any error message on standard output.
constexpr salient::ProgramDefinition<salient::NoSettings> kProgram{
    .name = "write-test-sequence",
    .usage =
        "Usage: write-test-sequence\n"
        "Writes the test contour, 200 points on a circle of radius 50 about (100, 100), as the\n"
        "contour text file sequence_test.txt in the working directory.\n"
        "\n",
    .options = {},
    .closing =
        "\n"
        "Exit status: 0 on success, 255 on any error.\n",
};

}  // namespace

int main(int argc, char** argv) {
    // The arguments go unused because the file name and the contour are fixed; a -1 from the run
    // is exit status 255, its low eight bits.
    return salient::programMain(argc, argv, kProgram, [&](std::span<const char* const>) {
        return salient::writeTestSequence(std::cout);
    });
}
