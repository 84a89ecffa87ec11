// describe-regions REGION_DIR DESCRIPTOR_DIR BASE_NAME [--threads N]
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/describe_regions_run.hpp"
#include "programs/description_run.hpp"

namespace {

// Joins the usage text and the --threads table for one output file into a compile-time definition,
// which main gives to programMain with a lambda that runs runDescribeRegions on the arguments it
// receives.
constexpr salient::ProgramDefinition<salient::DescriptionArguments> kProgram =
    salient::descriptionProgram(
        "describe-regions",
        "Usage: describe-regions regionDirectory descriptorDirectory baseName [--threads N]\n"
        "Describes each region of regionDirectory/baseName.region by its beam descriptors and\n"
        "key points, written to descriptorDirectory/baseName.beam_desc (twelve values a point).\n"
        "\n",
        salient::DescribedFiles::kOne);

}  // namespace

int main(int argc, char** argv) {
    return salient::programMain(argc, argv, kProgram, [&](std::span<const char* const> args) {
        // Console lines go to standard output and the progress line to standard error, so
        // redirecting the output to a file puts no cursor codes in it.
        return salient::runDescribeRegions(args, std::cin, std::cout,
                                           salient::DescriptorKernel::kAuto,
                                           salient::standardErrorIfTerminal());
    });
}
