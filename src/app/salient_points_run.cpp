// The salient-point tool's run: argument checks, the contour, its approximation and the output
// file, with every console line at the step where its condition is found.
#include "app/salient_points_run.hpp"

#include <climits>
#include <cstddef>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "contour/contour.hpp"
#include "io/io.hpp"

namespace salient {
namespace {

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the count line and the values of the salient-point file. Everything it needs is
// allocated before the first byte reaches the file (the indices, then the buffer, reserved for the
// whole file or a 64 MiB share of it): a failed allocation leaves the file as it was opened, empty.
void writeSalientPoints(FileWriter& out, const Contour& contour, const Contour& approximation,
                        int mode) {
    // At most 11 characters and a separator per number, so the whole file fits this reserve.
    constexpr std::size_t kLongestNumber = 12;
    if (mode == 1) {
        const SalientIndices indices = findSalientIndices(contour, approximation);
        out.reserve(kLongestNumber * (1 + approximation.size()));
        out.appendNumber(static_cast<std::int32_t>(approximation.size()), '\n');
        for (const std::int32_t index : indices) out.appendNumber(index, ' ');
    } else {
        out.reserve(kLongestNumber * (1 + approximation.size() * 2));
        // The points are themselves a contour text file.
        appendContourText(out, approximation);
    }
}

// The run once the arguments are checked. `count` is set as soon as the contour is read.
int runOnContour(const char* inputName, const char* outputName, float precision, int mode,
                 std::optional<std::int32_t>& count, std::ostream& console) {
    Result<UniqueFd> openedInput = openContourFile(inputName);
    if (!openedInput.ok()) {
        console << openedInput.message() << '\n';
        return -1;
    }
    UniqueFd input = std::move(openedInput).value();
    // Opening the output empties it, so an output that is the input (under any path or link)
    // would destroy the data before it is read.
    if (isSameFile(input.get(), outputName)) {
        console << "Cannot write file " << outputName << ": it is the input file " << inputName
                << '\n';
        return -1;
    }
    // Opening a FIFO waits for its reader: what the run has said so far is out before it waits.
    console.flush();
    Result<FileWriter> opened = FileWriter::create(outputName);
    if (!opened.ok()) {
        console << opened.message() << '\n';
        return -1;
    }
    FileWriter output = std::move(opened).value();

    Result<ContourText> text = readContourText(input.get(), inputName);
    input.reset();
    if (!text.ok()) {
        console << text.message() << '\n';
        return -1;
    }
    const ContourText read = std::move(text).value();
    count = read.count;
    // The approximation forms coordinate differences in 32-bit integers: past this spread its
    // result would be silently wrong.
    if (!fitsApproximation(read.contour)) {
        console << "Bad contour file " << inputName
                << ": its points spread over more than 2147483647 along x or y, beyond what the "
                   "approximation computes exactly\n";
        return -1;
    }

    if (read.count > 0) {
        console << "Compute salient points...\n"
                << "  " << read.count << " original contour points\n";
        const Contour approximation =
            approximateContour(read.contour, static_cast<double>(precision));
        console << "  " << approximation.size() << " salient points\n";
        writeSalientPoints(output, read.contour, approximation, mode);
    }
    // A failed write or close empties a regular output: no valid-looking start of a file stays.
    if (const Status closed = output.closeKeeping(0); !closed.ok()) {
        console << closed.message() << '\n';
        return -1;
    }
    console << outputName << " written\n";
    return 0;
}

}  // namespace

int parseModeArgument(const char* text) {
    const char* p = text;
    while (isCSpace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long magnitude = 0;
    for (; isDigit(*p); ++p) {
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (*p - '0');
    }
    if (negative) magnitude = -magnitude;
    if (magnitude > INT_MAX) return INT_MAX;
    if (magnitude < INT_MIN) return INT_MIN;
    return static_cast<int>(magnitude);
}

int runSalientPoints(std::span<const char* const> args, std::ostream& console) {
    console << "argc: " << args.size() << '\n';
    if (args.size() < 5) {
        console << "Not enough arguments\n"
                << "inputSequence_filename salientPoints_filename precision(float) "
                   "writeIndicesOrPoints(1 or 2)\n";
        return -1;
    }
    const char* inputName = args[1];
    const char* outputName = args[2];
    const float precision = parsePrecisionArgument(args[3]);
    const int mode = parseModeArgument(args[4]);
    if (mode != 1 && mode != 2) {
        console << "4th argument should be 1(write indices) or 2(write points)\n";
        return -1;
    }
    if (!isUsablePrecision(precision)) {
        console << "3rd argument should be a precision of at least 0 and below 1e30 (got "
                << args[3] << ")\n";
        return -1;
    }

    // A failed allocation anywhere in the run (the contour, the approximation, the indices, the
    // output's buffer) ends it as any other error does. The reader reports its own contour.
    std::optional<std::int32_t> count;
    try {
        return runOnContour(inputName, outputName, precision, mode, count, console);
    } catch (const std::bad_alloc&) {
        // Streamed piece by piece: building the line could fail for the same reason.
        if (count) {
            console << "Not enough memory for the " << *count << " points of " << inputName << '\n';
        } else {
            console << "Not enough memory to read the contour file " << inputName << '\n';
        }
        return -1;
    }
}

}  // namespace salient
