// The batch and test utilities.
//   runDescriptorBatch      one run of "Korvelane.exe" per name of a list file
//   (descriptor_batch.hpp) makeTestSequence        the 200-point test circle (test_sequence.hpp)
//   writeTestSequence       the test circle as "sequence_test.txt" (test_sequence.hpp)
//   runProgram              start a program by name with separate arguments, no shell
//   (program_start.hpp)
#pragma once

#include "tools/descriptor_batch.hpp"
#include "tools/program_start.hpp"
#include "tools/test_sequence.hpp"
