// make-region-file OUT.region CONTOUR...
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/make_region_file.hpp"

namespace {

// Supplies the help text and hands the run to the shared entry, which prepares the streams before
// the run sees its arguments and whose result becomes the exit status.
constexpr salient::ProgramDefinition<salient::NoSettings> kProgram{
    .name = "make-region-file",
    .usage =
        "Usage: make-region-file output.region contour.txt...\n"
        "Writes a region file with one region per contour text file, labelled 1, 2, ... in the\n"
        "order given.\n"
        "\n",
    .options = {},
    .closing =
        "\n"
        "Errors go to standard output; a note that a contour file holds more after the points\n"
        "its count announces goes to standard error. Exit status: 0 on success, 255 on any\n"
        "error.\n",
};

}  // namespace

// A failed run's -1 reaches the shell as 255, the status the closing text states; the order
// std::cout, std::cerr likewise keeps its promise about errors and notes.
int main(int argc, char** argv) {
    return salient::programMain(argc, argv, kProgram, [&](std::span<const char* const> args) {
        return salient::runMakeRegionFile(args, std::cout, std::cerr);
    });
}
