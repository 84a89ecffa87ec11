// print-regions R.region [--region K] [OUT]
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/print_regions_run.hpp"

namespace {

constexpr salient::ProgramText kProgram{
    .name = "print-regions",
    .help =
        "Usage: print-regions regions.region [--region K] [output]\n"
        "Prints a region file as CSV, one row per contour point: label, piece (the region's\n"
        "number among the regions of its label, from 0), point (from 0), x, y. With --region K\n"
        "writes region K (counted from 0 in file order) as contour text, which salient-points\n"
        "reads. No output, or -, writes standard output.\n"
        "\n"
        "  --region K  write region K's points as contour text instead of the CSV\n"
        "  --help      print this help and exit\n"
        "  --version   print the version and exit\n"
        "\n"
        "Errors go to standard output, or to standard error when the output is standard output.\n"
        "Exit status: 0 on success, 255 on any error.\n",
};

}  // namespace

int main(int argc, char** argv) {
    return salient::programMain(argc, argv, kProgram, salient::printRegionsCommandLineRules(),
                                [&](std::span<const char* const> args) {
                                    return salient::runPrintRegions(args, std::cout, std::cerr);
                                });
}
