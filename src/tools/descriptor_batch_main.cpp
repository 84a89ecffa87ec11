// descriptor-batch LIST FIRST SECOND
#include <iostream>
#include <span>

#include "io/standard_streams.hpp"
#include "tools/descriptor_batch.hpp"

// Prepares the standard streams before anything is printed; the batch's result becomes the exit
// status.
int main(int argc, char** argv) {
    salient::prepareStandardStreams();
    return salient::runDescriptorBatch(
        std::span<const char* const>(argv, static_cast<std::size_t>(argc)), std::cout);
}
