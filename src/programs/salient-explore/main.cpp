// salient-explore CONTOUR_FILE [options], or salient-explore --regions REGION_FILE --svg FILE ...
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/explore_run.hpp"

// Hands the command line to programMain with the tool's option definition; the callback runs the
// exploration, with results on standard output and errors on standard error.
int main(int argc, char** argv) {
    return salient::programMain(argc, argv, salient::kExploreProgram,
                                [&](std::span<const char* const> args) {
                                    return salient::runSalientExplore(args, std::cout, std::cerr);
                                });
}
