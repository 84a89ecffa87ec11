// libFuzzer target: the sector classifier, deferredTurningBin and turningBin against the literal
// bin on fuzzed pairs of differences, and a small fuzzed contour's descriptors on every path the
// processor runs against the literal path, byte for byte. Byte 0 bit 0 clear: pairs, each a flag
// byte and four little-endian uint32 magnitudes (F.x, F.y, B.x, B.y; flag bits 0-3 their signs),
// flag bit 4 making B = F times the integer angle closest to a 30-degree edge (from x^2 - 3y^2 =
// 1 or -2, flag bit 5; (y, x) with bit 6; turned by B.y's magnitude quarters; the B.x magnitude
// picks the solution); without bit 4, bit 5 takes each magnitude modulo 66 (the table of
// directions and just past its edge) and bit 6 makes B = F times an integer from -5 to 5 (the
// B.x magnitude picks it: collinear neighbours); flag bit 7 swaps F and B. Bit 0 set: a contour,
// bits 1-2 the coordinate form
// (0 int8 steps, 1 int16, 2 int32, 3 within 7 of the int32 limits), then one byte for the block
// of rows the tables are asked for, then the points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "describe/turning_sector.hpp"
#include "fuzz_bytes.hpp"

namespace {

constexpr std::int64_t kLimit = (std::int64_t{1} << 32) - 1;
constexpr std::size_t kMaxPoints = 64;
constexpr std::size_t kRow = static_cast<std::size_t>(salient::kNumBins);

constexpr salient::DescriptorKernel kEveryPath[] = {salient::DescriptorKernel::kAuto,
                                                    salient::DescriptorKernel::kPortable,
                                                    salient::DescriptorKernel::kAvx2};

using salient::fuzzing::Bytes;

struct Difference {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

Difference turned(Difference v, std::uint32_t quarters) {
    for (std::uint32_t k = 0; k < (quarters & 3); ++k) v = {-v.y, v.x};
    return v;
}

// The solutions of x^2 - 3y^2 = `norm` with x within the span, smallest first.
std::vector<Difference> pellSolutions(std::int64_t norm) {
    std::vector<Difference> solutions;
    Difference s = norm == 1 ? Difference{2, 1} : Difference{1, 1};
    while (s.x <= kLimit) {
        solutions.push_back(s);
        s = {2 * s.x + 3 * s.y, s.x + 2 * s.y};
    }
    return solutions;
}

// The literal bin is in range, a decided sector is the literal bin (and `trueSector` when known),
// deferredTurningBin and turningBin are the literal bin.
void checkPair(Difference f, Difference b, std::int32_t trueSector) {
    const auto fx = static_cast<double>(f.x);
    const auto fy = static_cast<double>(f.y);
    const auto bx = static_cast<double>(b.x);
    const auto by = static_cast<double>(b.y);
    const std::int32_t literal = salient::literalTurningBin(fx, fy, bx, by);
    if (literal < 0 || literal >= salient::kNumBins) std::abort();
    const std::int32_t sector = salient::classifyTurningSector(fx, fy, bx, by);
    if (sector != salient::kDeferredSector) {
        if (sector != literal) std::abort();
        if (trueSector >= 0 && sector != trueSector) std::abort();
    }
    if (salient::deferredTurningBin(fx, fy, bx, by) != literal) std::abort();
    if (salient::turningBin(fx, fy, bx, by) != literal) std::abort();
}

void fuzzPairs(Bytes& bytes) {
    static const std::vector<Difference> kBelowThirty = pellSolutions(1);
    static const std::vector<Difference> kAboveThirty = pellSolutions(-2);
    while (bytes.has(17)) {
        const std::uint32_t flags = bytes.take(1);
        std::int64_t magnitude[4];
        for (std::int64_t& m : magnitude) m = bytes.take(4);
        const bool edgeAngle = (flags & 16) != 0;
        if (!edgeAngle && (flags & 32) != 0) {
            for (std::int64_t& m : magnitude) m %= 66;
        }
        const auto sign = [&](int k) {
            return (flags >> k & 1) != 0 ? -magnitude[k] : magnitude[k];
        };
        Difference f{sign(0), sign(1)};
        Difference b{sign(2), sign(3)};
        std::int32_t trueSector = -1;
        if (!edgeAngle && (flags & 64) != 0) {
            const std::int64_t k = magnitude[2] % 11 - 5;
            b = {f.x * k, f.y * k};
        }
        if (edgeAngle) {
            const bool above = (flags & 32) != 0;
            const bool swapped = (flags & 64) != 0;
            const std::vector<Difference>& solutions = above ? kAboveThirty : kBelowThirty;
            Difference m = solutions[static_cast<std::size_t>(magnitude[2]) % solutions.size()];
            if (swapped) m = {m.y, m.x};
            // The sector before turning: below 30 is 0, above 30 is 1, above 60 is 2, below 60
            // is 1.
            const std::int32_t sector = swapped ? (above ? 1 : 2) : (above ? 1 : 0);
            const auto quarters = static_cast<std::uint32_t>(magnitude[3]);
            trueSector = sector + 3 * static_cast<std::int32_t>(quarters & 3);
            m = turned(m, quarters);
            // F bounded so that every component of F * m stays within the span.
            const std::int64_t bound = kLimit / ((m.x < 0 ? -m.x : m.x) + (m.y < 0 ? -m.y : m.y));
            if (bound == 0) {
                f = turned({1, 0}, static_cast<std::uint32_t>(flags));
            } else {
                f = {f.x % (bound + 1), f.y % (bound + 1)};
                if (f.x == 0 && f.y == 0) f = {1, 0};
            }
            b = {f.x * m.x - f.y * m.y, f.x * m.y + f.y * m.x};
        }
        if ((flags & 128) != 0) {
            std::swap(f, b);
            if (trueSector >= 0) trueSector = salient::kNumBins - 1 - trueSector;
        }
        checkPair(f, b, trueSector);
    }
}

void fuzzContour(std::uint32_t mode, Bytes& bytes) {
    const std::uint32_t form = (mode >> 1) & 3;
    if (!bytes.has(1)) return;
    const std::uint32_t blockByte = bytes.take(1);
    const std::size_t coordinateBytes = form == 0 ? 1 : form == 1 ? 2 : form == 2 ? 4 : 1;
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    salient::Contour contour;
    salient::Point walker{0, 0};
    while (contour.size() < kMaxPoints && bytes.has(2 * coordinateBytes)) {
        const std::uint32_t rawX = bytes.take(coordinateBytes);
        const std::uint32_t rawY = bytes.take(coordinateBytes);
        const auto coordinate = [&](std::uint32_t raw) -> std::int32_t {
            switch (form) {
                case 1:
                    return static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
                case 2:
                    return static_cast<std::int32_t>(raw);
                case 3:
                    return (raw & 128) != 0 ? kMax - static_cast<std::int32_t>(raw & 7)
                                            : kMin + static_cast<std::int32_t>(raw & 7);
                default:
                    return static_cast<std::int8_t>(static_cast<std::uint8_t>(raw));
            }
        };
        if (form == 0) {
            walker += salient::Point(coordinate(rawX), coordinate(rawY));
            contour.push_back(walker);
        } else {
            contour.emplace_back(coordinate(rawX), coordinate(rawY));
        }
    }
    if (contour.empty()) return;

    const std::size_t n = contour.size();
    std::vector<double> literal(n * kRow);
    salient::computeBeamDescriptors(contour, literal, salient::DescriptorKernel::kLiteral);
    // A block of rows: its first row and its length from the block byte's two halves.
    const auto first = static_cast<std::int32_t>((blockByte & 15) % n);
    const auto count =
        static_cast<std::int32_t>(1 + (blockByte >> 4) % (n - static_cast<std::size_t>(first)));
    const std::size_t blockBytes = static_cast<std::size_t>(count) * kRow * sizeof(double);
    std::vector<double> values(n * kRow);
    std::vector<double> rows(static_cast<std::size_t>(count) * kRow);
    for (const salient::DescriptorKernel path : kEveryPath) {
        if (!salient::isKernelSupported(path)) continue;
        salient::computeBeamDescriptors(contour, values, path);
        if (std::memcmp(values.data(), literal.data(), n * kRow * sizeof(double)) != 0)
            std::abort();
        const salient::BeamDescriptorTables tables(contour, path);
        tables.describeRows(first, count, rows);
        if (std::memcmp(rows.data(), literal.data() + static_cast<std::size_t>(first) * kRow,
                        blockBytes) != 0) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    if (!bytes.has(1)) return 0;
    const std::uint32_t mode = bytes.take(1);
    if ((mode & 1) == 0) {
        fuzzPairs(bytes);
    } else {
        fuzzContour(mode, bytes);
    }
    return 0;
}
