// write-test-sequence: writes sequence_test.txt into the working directory.
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/write_test_sequence.hpp"

namespace {

constexpr salient::ProgramText kProgram{
    .name = "write-test-sequence",
    .help =
        "Usage: write-test-sequence\n"
        "Writes the test contour, 200 points on a circle of radius 50 about (100, 100), as the\n"
        "contour text file sequence_test.txt in the working directory.\n"
        "\n"
        "  --help     print this help and exit\n"
        "  --version  print the version and exit\n"
        "\n"
        "Exit status: 0 on success, 255 on any error.\n",
};

}  // namespace

int main(int argc, char** argv) {
    return salient::programMain(argc, argv, kProgram, {}, [&](std::span<const char* const>) {
        return salient::writeTestSequence(std::cout);
    });
}
