// write-test-sequence's run: the test contour through the io library's FileWriter, which hands the
// small file to the system in one write at close() and checks every write and the close, emptying
// the file when one failed.
#include "programs/write_test_sequence.hpp"

#include <ostream>
#include <utility>

#include "contour/contour_text_writer.hpp"
#include "io/file_writer.hpp"
#include "io/status.hpp"
#include "programs/test_sequence.hpp"

namespace salient {

int writeTestSequence(std::ostream& console) {
    // Created if absent, emptied if present.
    Result<FileWriter> opened = FileWriter::create(kTestSequenceFileName);
    if (!opened.ok()) {
        console << "Cannot open file " << kTestSequenceFileName << " for writing\n";
        return -1;
    }
    FileWriter out = std::move(opened).value();
    appendContourText(out, makeTestSequence());
    // A failed write or close empties the file: no valid-looking start of the contour stays.
    if (const Status closed = out.closeKeeping(0); !closed.ok()) {
        console << closed.message() << '\n';
        return -1;
    }
    return 0;
}

}  // namespace salient
