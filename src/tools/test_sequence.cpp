// The test contour and its file, written through the contour text writer and the io library's
// FileWriter, which hands the small file to the system in one write at close() and checks every
// write and the close, emptying the file when one failed.
#include "tools/test_sequence.hpp"

#include <cmath>
#include <ostream>
#include <utility>

#include "contour/contour_text_writer.hpp"
#include "io/io.hpp"

namespace salient {
namespace {

constexpr int kCentreX = 100;
constexpr int kCentreY = 100;
constexpr double kRadius = 50.0;
constexpr double kPi = 3.141592653589793;

}  // namespace

Contour makeTestSequence() {
    Contour contour;
    contour.reserve(kTestSequencePointCount);
    for (int i = 0; i < kTestSequencePointCount; ++i) {
        const double angle = ((static_cast<double>(i) / kTestSequencePointCount) * 2) * kPi;
        // The casts truncate toward zero, as the file's points are defined: -1.57 becomes -1.
        contour.emplace_back(kCentreX + static_cast<int>(std::cos(angle) * kRadius),
                             kCentreY + static_cast<int>(std::sin(angle) * kRadius));
    }
    return contour;
}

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
