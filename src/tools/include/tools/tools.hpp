// The batch and test utilities.
// clang-format off
//   runDescriptorBatch   one run of "Korvelane.exe" per name of a list file   descriptor_batch.hpp
//   makeTestSequence     the 200-point test circle                             test_sequence.hpp
//   runProgram           start a program by name with separate arguments,
//                        no shell, and wait for it                             program_start.hpp
// clang-format on
#pragma once

#include "tools/descriptor_batch.hpp"
#include "tools/program_start.hpp"
#include "tools/test_sequence.hpp"
