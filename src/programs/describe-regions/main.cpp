// describe-regions REGION_DIR DESCRIPTOR_DIR BASE_NAME [--threads N]
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/describe_regions_run.hpp"
#include "programs/description_run.hpp"

namespace {

constexpr salient::ProgramText kProgram{
    .name = "describe-regions",
    .help =
        "Usage: describe-regions regionDirectory descriptorDirectory baseName [--threads N]\n"
        "Describes each region of regionDirectory/baseName.region by its beam descriptors and\n"
        "key points, written to descriptorDirectory/baseName.beam_desc (twelve values a point).\n"
        "\n"
        "  --threads N  compute the descriptors on N threads (default: every core this process\n"
        "               may use); the file is the same bytes whatever N is\n"
        "  --help       print this help and exit\n"
        "  --version    print the version and exit\n"
        "\n"
        "Progress and errors go to standard output; after an error the program waits for one\n"
        "character on standard input. Exit status: 0 on success, 255 on any error.\n",
};

}  // namespace

int main(int argc, char** argv) {
    return salient::runProgram(argc, argv, kProgram, salient::descriptionCommandLineRules(),
                               [&](std::span<const char* const> args) {
                                   return salient::runDescribeRegions(
                                       args, std::cin, std::cout, salient::DescriptorKernel::kAuto,
                                       salient::standardErrorIfTerminal());
                               });
}
