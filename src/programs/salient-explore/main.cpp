// salient-explore CONTOUR_FILE [options]
#include <iostream>
#include <span>

#include "programs/explore_run.hpp"
#include "kit/standard_streams.hpp"

int main(int argc, char** argv) {
    salient::prepareStandardStreams();
    return salient::runSalientExplore(
        std::span<const char* const>(argv, static_cast<std::size_t>(argc)), std::cout, std::cerr);
}
