// print-descriptors FILE.beam_desc [--regions R.region]
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/print_descriptors.hpp"

namespace {

constexpr salient::ProgramText kProgram{
    .name = "print-descriptors",
    .help =
        "Usage: print-descriptors descriptors.beam_desc [--regions regions.region]\n"
        "Prints a descriptor file of either layout as CSV, one row per contour point: label,\n"
        "point, v0 to v11, contrast in the thirteen-value layout, then key (1 for a key point).\n"
        "With --regions, the region file the descriptors were made from adds piece (the region's\n"
        "number among the regions of its label, from 0) before point, and x, y after it:\n"
        "label,piece,point,x,y,v0,...\n"
        "\n"
        "  --regions R  the region file of the descriptors, whose labels and point counts must\n"
        "               match the descriptor file's\n"
        "  --help       print this help and exit\n"
        "  --version    print the version and exit\n"
        "\n"
        "Exit status: 0 on success, 255 on any error (its line after the rows before it).\n",
};

}  // namespace

int main(int argc, char** argv) {
    return salient::programMain(argc, argv, kProgram, salient::printDescriptorsCommandLineRules(),
                                [&](std::span<const char* const> args) {
                                    return salient::runPrintDescriptors(args, std::cout);
                                });
}
