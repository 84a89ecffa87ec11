// print-descriptors FILE.beam_desc
#include <iostream>
#include <span>

#include "io/standard_streams.hpp"
#include "tools/print_descriptors.hpp"

// Calls prepareStandardStreams before std::cout is handed over, and makes the tool's return value
// the exit status.
int main(int argc, char** argv) {
    salient::prepareStandardStreams();
    return salient::runPrintDescriptors(
        std::span<const char* const>(argv, static_cast<std::size_t>(argc)), std::cout);
}
