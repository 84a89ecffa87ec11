// Readers of the binary contour record and of the region file.
// Contour record: pointCount (int32), then pointCount points of x, y (int32 each).
// Region file: numRegions (int32), then per region: label, pointCount, points, secondPointCount,
// secondPointCount entries of two int32 (never interpreted). A count of zero or less has no
// entries after it. Bytes after the last record are never examined.
#pragma once

#include <cstdint>

#include "contour/contour_types.hpp"
#include "describe/binary_io.hpp"
#include "io/status.hpp"

namespace salient {

// A binary contour record as read.
struct ContourRecord {
    Contour contour;              // the points in file order; empty when pointCount <= 0
    std::int32_t pointCount = 0;  // the count as stored (0, negative or positive)
};

// Reads one binary contour record at the reader's position and leaves the reader after it. A
// record whose points are cut short, or whose count needs more bytes than the rest of a regular
// file holds (refused before any memory is reserved for it), is an error naming the file.
[[nodiscard]] Result<ContourRecord> readContourBinary(BinaryReader& file);

// Reads the numRegions field at the start of a region file: as stored, zero or less meaning no
// record follows; an error when the file holds fewer than 4 bytes.
[[nodiscard]] Result<std::int32_t> readRegionCount(BinaryReader& file);

// A region record as read; its second point list is never kept.
struct RegionRecord {
    std::int32_t label = 0;       // as stored, never interpreted
    std::int32_t pointCount = 0;  // as stored (0, negative or positive)
    Contour contour;              // pointCount points in file order; empty when pointCount <= 0
};

// Reads the region record at the reader's position, consumes and discards its second point list,
// and leaves the reader at the next record. `regionIndex` (counted from 0) and `numRegions` serve
// only the message. A record that the file ends inside, or one whose count needs more bytes than
// the rest of a regular file holds (refused before any memory is reserved for it), is an error
// that names the file and the region; so is a failed read. Memory follows the bytes actually read,
// so a pipe whose length is unknown is read safely too.
[[nodiscard]] Result<RegionRecord> readRegion(BinaryReader& file, std::int32_t regionIndex,
                                              std::int32_t numRegions);
// As readRegion, into `region` (empty before): its label and pointCount are set as soon as they
// are read, so a caller that catches the std::bad_alloc of points that cannot be held knows their
// count.
[[nodiscard]] Status readRegionInto(BinaryReader& file, std::int32_t regionIndex,
                                    std::int32_t numRegions, RegionRecord& region);

}  // namespace salient
