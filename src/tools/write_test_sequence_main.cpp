// write-test-sequence: writes sequence_test.txt into the working directory.
#include <iostream>

#include "tools/test_sequence.hpp"

int main() { return salient::writeTestSequence(std::cout); }
