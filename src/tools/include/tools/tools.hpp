// The test contour and the one seam that starts another program.
// clang-format off
//   makeTestSequence     the 200-point test circle                             test_sequence.hpp
//   runProgram           start a program by name with separate arguments,
//                        no shell, and wait for it                             program_start.hpp
// clang-format on
#pragma once

#include "tools/program_start.hpp"
#include "tools/test_sequence.hpp"
