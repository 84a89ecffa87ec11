// regions-from-labels LABELS OUT.region [--page N] [--min-points N]: one region per piece of each
// label of a label image; or OUT.geojson (or --geojson): one polygon per piece, as GeoJSON.
#include <cstdint>
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/regions_from_labels_run.hpp"

#if !defined(SALIENT_LABELS_MAX_PIXELS) || !defined(SALIENT_LABELS_MAX_PIXELS_TEXT)
#error "the build defines the image size limit, the contrast run's, as a number and as text"
#endif

// Describes the command line once and hands it to the shared entry, with a callback that reads the
// label image and writes the output. The run reads the same option list as the help, so a change
// to that list reaches both. The pixel limit comes from the build in two forms, a number the run
// enforces and a text the help prints, so the two must change together.
int main(int argc, char** argv) {
    // The limit's text is joined to its neighbours as adjacent string literals, so the build must
    // define it as a quoted literal, not a bare number.
    static const salient::ProgramDefinition<salient::RegionsFromLabelsArguments> kProgram{
        .name = "regions-from-labels",
        .usage =
            "Usage: regions-from-labels labels.png output.region [--page N] [--min-points N]\n"
            "       regions-from-labels labels.png output.geojson [--page N] [--connectivity 4|8]\n"
            "                           [--geometry corners|centres] [--min-area N] [--geojson]\n"
            "Writes a region file with one region per piece of each label of a label image: a\n"
            "single-channel PNG of 1-, 2-, 4-, 8- or 16-bit grey, or a TIFF of 1-, 8-, 16- or\n"
            "32-bit integers, signed or unsigned, each pixel a label as stored, 0 the background.\n"
            "Regions come in ascending label order, the pieces of one label by their first pixel\n"
            "in row order; each is labelled with its pixel value, and its contour is the piece's\n"
            "outer border in the image's pixel coordinates.\n"
            "An output whose name ends in .geojson, or any output with --geojson, is GeoJSON\n"
            "instead: a FeatureCollection of one polygon per piece, in the same order, with its\n"
            "label and piece as properties, its exterior and one ring per hole. Its rings run\n"
            "through pixel corners (pixel (x, y) the square from (x, y) to (x + 1, y + 1)): valid\n"
            "polygons whose areas are their pixel counts, exteriors counter-clockwise.\n"
            "\n",
        .options = salient::kRegionsFromLabelsOptions,
        .closing =
            "\n"
            "An image of more than " SALIENT_LABELS_MAX_PIXELS_TEXT
            " pixels is refused.\n"
            "Errors go to standard output. Exit status: 0 on success, 255 on any error.\n",
        .optionWidth = 14,
    };
    // A run that returns -1 shows as the 255 of the help text, because an exit status keeps only
    // the low eight bits.
    return salient::programMain(argc, argv, kProgram, [&](std::span<const char* const> args) {
        // The braces forbid narrowing, so a negative limit stops the build instead of wrapping to
        // a huge one.
        return salient::runRegionsFromLabels(args, std::uint64_t{SALIENT_LABELS_MAX_PIXELS},
                                             std::cout);
    });
}
