// The data output of a program that writes one file or standard output, as its argument says.
#pragma once

#include "io/file_writer.hpp"
#include "io/status.hpp"

namespace salient {

// The output `outputName`: the named file, created, or emptied once it is known not to be the
// input open as descriptor `input` (`isInput` then set, and nothing touched); or standard output
// for "-", through a descriptor of its own, so that the writer's close leaves descriptor 1 open.
// kCannotWrite "Cannot write file -" when standard output cannot be had.
[[nodiscard]] Result<FileWriter> openOutputApartFrom(const char* outputName, int input,
                                                     bool& isInput);

}  // namespace salient
