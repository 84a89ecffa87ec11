// Readers of the binary contour record and of the region file.
// Contour record: pointCount (int32), then pointCount points of x, y (int32 each).
// Region file: numRegions (int32), then per region: label, pointCount, points, secondPointCount,
// secondPointCount entries of two int32 (never interpreted). A count of zero or less has no
// entries after it. Bytes after the last record are never examined.
#pragma once

#include <cstdint>
#include <string>

#include "contour/contour_types.hpp"
#include "describe/binary_io.hpp"

namespace salient {

struct ContourBinaryResult {
    Contour contour;  // the points in file order; empty when pointCount <= 0 or on error
    std::int32_t pointCount = 0;  // the count as stored (0, negative or positive)
    std::string error;            // empty on success, else one line (no line break)
    [[nodiscard]] bool ok() const noexcept { return error.empty(); }
};

// Reads one binary contour record at the reader's position and leaves the reader after it. A
// record whose points are cut short, or whose count needs more bytes than the rest of a regular
// file holds (refused before any memory is reserved for it), is an error naming the file.
[[nodiscard]] ContourBinaryResult readContourBinary(BinaryReader& file);

struct RegionCountResult {
    std::int32_t numRegions = 0;  // as stored; zero or less means no record follows
    std::string error;            // empty on success: the file holds fewer than 4 bytes
    [[nodiscard]] bool ok() const noexcept { return error.empty(); }
};

// Reads the numRegions field at the start of a region file.
[[nodiscard]] RegionCountResult readRegionCount(BinaryReader& file);

struct RegionResult {
    std::int32_t label = 0;       // as stored, never interpreted
    std::int32_t pointCount = 0;  // as stored (0, negative or positive)
    Contour contour;              // pointCount points in file order; empty when pointCount <= 0
    std::string error;            // empty on success, else one line (no line break)
    [[nodiscard]] bool ok() const noexcept { return error.empty(); }
};

// Reads the region record at the reader's position, consumes and discards its second point list,
// and leaves the reader at the next record. `regionIndex` (counted from 0) and `numRegions` serve
// only the message. A record that the file ends inside, or one whose count needs more bytes than
// the rest of a regular file holds (refused before any memory is reserved for it), is an error
// that names the file and the region; so is a failed read. Memory follows the bytes actually read,
// so a pipe whose length is unknown is read safely too.
[[nodiscard]] RegionResult readRegion(BinaryReader& file, std::int32_t regionIndex,
                                      std::int32_t numRegions);

}  // namespace salient
