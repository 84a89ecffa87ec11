// print-regions R.region [--region K] [OUT]
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/print_regions_run.hpp"

// Passes the command line to the shared entry, giving the run both console streams so its messages
// can stay out of data on standard output.
int main(int argc, char** argv) {
    return salient::programMain(argc, argv, salient::kPrintRegionsProgram,
                                [&](std::span<const char* const> args) {
                                    return salient::runPrintRegions(args, std::cout, std::cerr);
                                });
}
