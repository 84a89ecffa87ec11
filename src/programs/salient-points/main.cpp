// salient-points [options] INPUT OUTPUT PRECISION MODE
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/salient_points_run.hpp"

// Passes the command line through programMain to runSalientPoints, whose messages move to standard
// error when the output file is itself standard output.
int main(int argc, char** argv) {
    return salient::programMain(argc, argv, salient::kSalientPointsProgram,
                                [&](std::span<const char* const> args) {
                                    return salient::runSalientPoints(args, std::cout, std::cerr);
                                });
}
