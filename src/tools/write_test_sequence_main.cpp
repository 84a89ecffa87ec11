// write-test-sequence: writes sequence_test.txt into the working directory.
#include <iostream>

#include "io/standard_streams.hpp"
#include "tools/test_sequence.hpp"

int main() {
    salient::prepareStandardStreams();
    return salient::writeTestSequence(std::cout);
}
