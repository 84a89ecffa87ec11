// The salient-point tool's run: argument checks, the contour, its approximation and the output
// file, with every console line at the step where its condition is found.
#include "app/salient_points_run.hpp"

#include <climits>
#include <cstddef>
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

// Writes the count line and the values of the salient-point file.
void writeSalientPoints(FileWriter& out, const Contour& contour, const Contour& approximation,
                        int mode) {
    // At most 11 characters and a separator per number, so the whole file fits this reserve.
    constexpr std::size_t kLongestNumber = 12;
    out.reserve(kLongestNumber * (1 + approximation.size() * (mode == 1 ? 1 : 2)));
    if (mode == 1) {
        out.appendNumber(static_cast<std::int32_t>(approximation.size()), '\n');
        for (const std::int32_t index : findSalientIndices(contour, approximation)) {
            out.appendNumber(index, ' ');
        }
    } else {
        // The points are themselves a contour text file.
        appendContourText(out, approximation);
    }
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
    if (const Status closed = output.close(); !closed.ok()) {
        console << closed.message() << '\n';
        return -1;
    }
    console << outputName << " written\n";
    return 0;
}

}  // namespace salient
