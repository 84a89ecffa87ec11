// regions-from-labels LABELS.png OUT.region: one region per piece of each label of a label image.
#include <cstdint>
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/regions_from_labels_run.hpp"

#if !defined(SALIENT_LABELS_MAX_PIXELS) || !defined(SALIENT_LABELS_MAX_PIXELS_TEXT)
#error "the build defines the image size limit, the contrast run's, as a number and as text"
#endif

namespace {

// Runs runRegionsFromLabels through runProgram with the image size limit fixed at build time. The
// limit arrives twice, as text that is joined into the help by literal concatenation and as a
// number that is passed to the run, so a change to one needs the same change to the other.
constexpr salient::ProgramText kProgram{
    .name = "regions-from-labels",
    .help =
        "Usage: regions-from-labels labels.png output.region\n"
        "Writes a region file with one region per piece of each label of a label image: a\n"
        "single-channel PNG or TIFF of 8-, 16- or 32-bit integers, 0 the background. Regions\n"
        "come in ascending label order, the pieces of one label by their first pixel in row\n"
        "order; each is labelled with its pixel value, and its contour is the piece's outer\n"
        "border in the image's pixel coordinates.\n"
        "\n"
        "  --help     print this help and exit\n"
        "  --version  print the version and exit\n"
        "\n"
        "An image of more than " SALIENT_LABELS_MAX_PIXELS_TEXT
        " pixels is refused.\n"
        "Errors go to standard output. Exit status: 0 on success, 255 on any error.\n",
};

}  // namespace

int main(int argc, char** argv) {
    return salient::runProgram(argc, argv, kProgram, {}, [&](std::span<const char* const> args) {
        // Brace initialisation refuses a narrowing constant: a negative limit would stop the build
        // instead of wrapping to a huge one.
        return salient::runRegionsFromLabels(args, std::uint64_t{SALIENT_LABELS_MAX_PIXELS},
                                             std::cout);
    });
}
