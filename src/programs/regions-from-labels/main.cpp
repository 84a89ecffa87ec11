// regions-from-labels LABELS OUT.region [--page N] [--min-points N]: one region per piece of each
// label of a label image.
#include <cstdint>
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/regions_from_labels_run.hpp"

#if !defined(SALIENT_LABELS_MAX_PIXELS) || !defined(SALIENT_LABELS_MAX_PIXELS_TEXT)
#error "the build defines the image size limit, the contrast run's, as a number and as text"
#endif

namespace {

constexpr salient::ProgramText kProgram{
    .name = "regions-from-labels",
    .help =
        "Usage: regions-from-labels labels.png output.region [--page N] [--min-points N]\n"
        "Writes a region file with one region per piece of each label of a label image: a\n"
        "single-channel PNG of 1-, 2-, 4-, 8- or 16-bit grey, or a TIFF of 1-, 8-, 16- or\n"
        "32-bit integers, signed or unsigned, each pixel a label as stored, 0 the background.\n"
        "Regions come in ascending label order, the pieces of one label by their first pixel\n"
        "in row order; each is labelled with its pixel value, and its contour is the piece's\n"
        "outer border in the image's pixel coordinates.\n"
        "\n"
        "  --page N        read page N (from 0) of a TIFF of several pages, which is otherwise\n"
        "                  refused with its page count\n"
        "  --min-points N  leave out the pieces whose contour has fewer than N points (N >= 1),\n"
        "                  and say how many in one line\n"
        "  --help          print this help and exit\n"
        "  --version       print the version and exit\n"
        "\n"
        "An image of more than " SALIENT_LABELS_MAX_PIXELS_TEXT
        " pixels is refused.\n"
        "Errors go to standard output. Exit status: 0 on success, 255 on any error.\n",
};

}  // namespace

int main(int argc, char** argv) {
    return salient::runProgram(argc, argv, kProgram, salient::regionsFromLabelsCommandLineRules(),
                               [&](std::span<const char* const> args) {
                                   return salient::runRegionsFromLabels(
                                       args, std::uint64_t{SALIENT_LABELS_MAX_PIXELS}, std::cout);
                               });
}
