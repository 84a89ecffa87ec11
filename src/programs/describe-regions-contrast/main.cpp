// describe-regions-contrast [IMAGE_DIR REGION_DIR DESCRIPTOR_DIR] [--threads N]: describes the
// regions of the image img2 with its gradient contrast, from the three directories given, or
// without them from the ones fixed when the program was built.
#include <cstdint>
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/contrast_run.hpp"
#include "programs/description_run.hpp"

#if !defined(SALIENT_CONTRAST_IMAGE_DIR) || !defined(SALIENT_CONTRAST_REGION_DIR) || \
    !defined(SALIENT_CONTRAST_DESCRIPTOR_DIR) || !defined(SALIENT_CONTRAST_MAX_PIXELS)
#error "the build defines the three directories and the image size limit of the contrast run"
#endif

namespace {

// Ties the program's compile-time definition to its run. The name, the usage text and the
// --threads table for several output files form one constant, which main hands to programMain with
// a lambda as the run. The lambda passes its arguments on with the configured directories and the
// pixel limit, and returns the run's status. The directory macros must be string literals: they
// are joined to the usage text here and passed again in main, so the help names the same
// directories the run falls back on.
constexpr salient::ProgramDefinition<salient::DescriptionArguments> kProgram =
    salient::descriptionProgram(
        "describe-regions-contrast",
        "Usage: describe-regions-contrast [imageDirectory regionDirectory descriptorDirectory]\n"
        "                                 [--threads N]\n"
        "Describes each region of regionDirectory/img2.region by its beam descriptors and the\n"
        "gradient contrast of imageDirectory/img2.png at each point, written to\n"
        "descriptorDirectory/img2.beam_desc (thirteen values a point); the gradient magnitude\n"
        "image goes to gradientMag.png in the working directory. Without directories, those\n"
        "fixed when the program was built:\n"
        "  " SALIENT_CONTRAST_IMAGE_DIR
        "\n"
        "  " SALIENT_CONTRAST_REGION_DIR
        "\n"
        "  " SALIENT_CONTRAST_DESCRIPTOR_DIR
        "\n"
        "\n",
        salient::DescribedFiles::kSeveral);

}  // namespace

int main(int argc, char** argv) {
    return salient::programMain(argc, argv, kProgram, [&](std::span<const char* const> args) {
        // The braces around the pixel limit make a negative or fractional constant a compile
        // error; a plain conversion would turn -1 into the largest 64-bit limit.
        return salient::runDescribeRegionsWithContrast(
            args,
            {SALIENT_CONTRAST_IMAGE_DIR, SALIENT_CONTRAST_REGION_DIR,
             SALIENT_CONTRAST_DESCRIPTOR_DIR},
            std::uint64_t{SALIENT_CONTRAST_MAX_PIXELS}, std::cin, std::cout,
            salient::DescriptorKernel::kAuto, salient::standardErrorIfTerminal());
    });
}
