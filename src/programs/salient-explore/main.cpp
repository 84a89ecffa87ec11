// salient-explore CONTOUR_FILE [options], or salient-explore --regions REGION_FILE --svg FILE ...
#include <iostream>
#include <span>

#include "kit/standard_streams.hpp"
#include "programs/explore_run.hpp"

int main(int argc, char** argv) {
    salient::prepareStandardStreams();
    return salient::runSalientExplore(
        std::span<const char* const>(argv, static_cast<std::size_t>(argc)), std::cout, std::cerr);
}
