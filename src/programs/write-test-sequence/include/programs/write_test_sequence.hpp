// write-test-sequence's run.
#pragma once

#include <iosfwd>

namespace salient {

// Writes the test contour (makeTestSequence) to "sequence_test.txt" in the working directory,
// replacing any earlier file, and prints nothing on success; returns 0. When the file cannot be
// opened, prints "Cannot open file sequence_test.txt for writing"; when a write or the close fails
// (a full disk), "Cannot write file sequence_test.txt" and leaves a regular file empty; either way
// returns -1 at once, without waiting.
[[nodiscard]] int writeTestSequence(std::ostream& console);

}  // namespace salient
