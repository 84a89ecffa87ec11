// salient-points [options] INPUT OUTPUT PRECISION MODE
#include <iostream>
#include <span>

#include "kit/standard_streams.hpp"
#include "programs/salient_points_run.hpp"

// Prepares the standard streams, then runs the tool, whose -1 on any error reaches the shell as
// exit status 255.
int main(int argc, char** argv) {
    salient::prepareStandardStreams();
    return salient::runSalientPoints(
        std::span<const char* const>(argv, static_cast<std::size_t>(argc)), std::cout, std::cerr);
}
