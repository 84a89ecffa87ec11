// libFuzzer target: the Douglas-Peucker approximation on every path the processor runs, against
// cv::approxPolyDP and against each other. Byte 0 holds flags: bit 0 closed, bits 1-3 the
// coordinate form (0-3 small absolute, 4-5 small steps, 6 int16, 7 int32, little-endian), bit 4
// a repeat count byte after each point, bit 5 a precision of one byte in quarter units instead
// of a little-endian float; the precision follows, then the points.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "contour/douglas_peucker.hpp"
#include "fuzz_bytes.hpp"
#include "support/opencv_reference.hpp"

namespace {

constexpr std::size_t kMaxPoints = 4096;

constexpr salient::ApproximationKernel kEveryPath[] = {
    salient::ApproximationKernel::kAuto, salient::ApproximationKernel::kPortable,
    salient::ApproximationKernel::kAvx2Wide, salient::ApproximationKernel::kAvx2Narrow};

using salient::fuzzing::Bytes;

// A small signed value from the top bits of a byte: [-2^(bits-1), 2^(bits-1)).
std::int32_t topBits(std::uint32_t byte, int bits) {
    return static_cast<std::int32_t>(static_cast<std::int8_t>(static_cast<std::uint8_t>(byte))) >>
           (8 - bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    if (!bytes.has(1)) return 0;
    const std::uint32_t flags = bytes.take(1);
    const bool closed = (flags & 1) != 0;
    const std::uint32_t form = (flags >> 1) & 7;
    const bool repeats = (flags & 16) != 0;

    double precision;
    if ((flags & 32) != 0) {
        if (!bytes.has(1)) return 0;
        precision = bytes.take(1) / 4.0;
    } else {
        if (!bytes.has(4)) return 0;
        const std::uint32_t bits = bytes.take(4);
        const auto value = std::bit_cast<float>(bits);
        // The tool holds its precision as a float: |value|, widened, when below 1e30.
        precision = std::fabs(static_cast<double>(value));
        if (!(precision < 1e30)) return 0;
    }

    const std::size_t coordinateBytes = form < 6 ? 1 : form == 6 ? 2 : 4;
    salient::Contour contour;
    salient::Point walker{0, 0};
    while (contour.size() < kMaxPoints && bytes.has(2 * coordinateBytes + (repeats ? 1 : 0))) {
        const std::uint32_t rawX = bytes.take(coordinateBytes);
        const std::uint32_t rawY = bytes.take(coordinateBytes);
        salient::Point p;
        if (form < 4) {
            p = {topBits(rawX, 4), topBits(rawY, 4)};
        } else if (form < 6) {
            walker += salient::Point{topBits(rawX, 3), topBits(rawY, 3)};
            p = walker;
        } else if (form == 6) {
            p = {static_cast<std::int16_t>(rawX), static_cast<std::int16_t>(rawY)};
        } else {
            p = {static_cast<std::int32_t>(rawX), static_cast<std::int32_t>(rawY)};
        }
        const std::size_t times = repeats ? 1 + bytes.take(1) % 4 : 1;
        for (std::size_t k = 0; k < times && contour.size() < kMaxPoints; ++k) contour.push_back(p);
    }

    const salient::Contour expected =
        salient::testing::referenceApproxPolyDP(contour, precision, closed);
    salient::Approximation first;
    bool haveFirst = false;
    for (const salient::ApproximationKernel path : kEveryPath) {
        if (!salient::isKernelSupported(path)) continue;
        salient::Approximation result;
        if (salient::approximatePolyline(contour, precision, {.closed = closed, .kernel = path},
                                         result) != salient::ApproximationStatus::kOk) {
            __builtin_trap();
        }
        if (result.vertices != expected) __builtin_trap();
        if (result.positions.size() != result.vertices.size()) __builtin_trap();
        for (std::size_t k = 0; k < result.positions.size(); ++k) {
            const std::int32_t at = result.positions[k];
            if (at < 0 || static_cast<std::size_t>(at) >= contour.size()) __builtin_trap();
            if (contour[static_cast<std::size_t>(at)] != result.vertices[k]) __builtin_trap();
        }
        if (haveFirst && result.positions != first.positions) __builtin_trap();
        if (!haveFirst) {
            first = result;
            haveFirst = true;
        }
    }
    return 0;
}
