// make-region-file OUT.region CONTOUR...
#include <iostream>
#include <span>

#include "io/standard_streams.hpp"
#include "tools/make_region_file.hpp"

// Prepares the standard streams, then hands the arguments on and returns the run's result as exit
// status.
int main(int argc, char** argv) {
    salient::prepareStandardStreams();
    return salient::runMakeRegionFile(
        std::span<const char* const>(argv, static_cast<std::size_t>(argc)), std::cout);
}
