// print-descriptors FILE.beam_desc [--regions R.region]
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/print_descriptors.hpp"

// Passes the argument vector through the shared entry to runPrintDescriptors, with std::cout
// taking both the CSV rows and a failed run's line.
int main(int argc, char** argv) {
    return salient::programMain(argc, argv, salient::kPrintDescriptorsProgram,
                                [&](std::span<const char* const> args) {
                                    return salient::runPrintDescriptors(args, std::cout);
                                });
}
