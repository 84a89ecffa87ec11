// Region-file bytes, shifted out one byte at a time so that the host's byte order plays no part.
#include "support/region_bytes.hpp"

#include <bit>

namespace salient::testing {

// Builds region records by appending fixed-width integers, lowest byte first. The record functions
// write label and point count, then the points if there are any, and leave the closing count and
// its pairs to one shared helper.
std::string int32Bytes(std::int64_t value) {
    // The unsigned cast wraps modulo 2^32, so -1 gives four 0xFF bytes and 258 gives 02 01 00 00.
    const auto bits = static_cast<std::uint32_t>(value);
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
    return bytes;
}

std::string int32Bytes(std::initializer_list<std::int64_t> values) {
    std::string bytes;
    for (const std::int64_t value : values) bytes += int32Bytes(value);
    return bytes;
}

std::string doubleBytes(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::string bytes;
    for (int shift = 0; shift < 64; shift += 8) {
        bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
    return bytes;
}

namespace {

std::string secondPairs(std::int32_t secondCount) {
    std::string bytes = int32Bytes(secondCount);
    // Two values per pair: a count of 2 writes 700 to 703. Zero or a negative count writes the
    // count alone.
    for (std::int32_t i = 0; i < 2 * secondCount; ++i) bytes += int32Bytes(700 + i);
    return bytes;
}

}  // namespace

std::string regionRecord(std::int32_t label, const Contour& contour, std::int32_t secondCount) {
    std::string bytes = int32Bytes({label, static_cast<std::int64_t>(contour.size())});
    for (const salient::Point& p : contour) bytes += int32Bytes({p.x, p.y});
    return bytes + secondPairs(secondCount);
}

std::string emptyRegionRecord(std::int32_t label, std::int32_t pointCount,
                              std::int32_t secondCount) {
    return int32Bytes({label, pointCount}) + secondPairs(secondCount);
}

}  // namespace salient::testing
