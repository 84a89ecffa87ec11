// Readers of the binary contour record and of the region file (region_format.hpp). Memory follows
// the bytes actually read, so a pipe whose length is unknown is read safely too. Failures are
// kBadData for a file that holds less or other than its counts announce, kCannotRead for a read
// that failed; each message names the file, and the region where there is one.
#pragma once

#include <cstdint>
#include <functional>

#include "describe/binary_io.hpp"
#include "describe/region_format.hpp"
#include "io/status.hpp"

namespace salient {

// Reads one binary contour record at the reader's position and leaves the reader after it. A
// record whose points are cut short, or whose count needs more bytes than the rest of a regular
// file holds (refused before any memory is reserved for it), is an error naming the file.
[[nodiscard]] Result<ContourRecord> readContourBinary(BinaryReader& file);

// Reads the numRegions field at the start of a region file: as stored, zero or less meaning no
// record follows; an error when the file holds fewer than 4 bytes.
[[nodiscard]] Result<std::int32_t> readRegionCount(BinaryReader& file);

// Reads the region record at the reader's position, consumes and discards its second point list,
// and leaves the reader at the next record. `regionIndex` (counted from 0) and `numRegions` serve
// only the message. A record that the file ends inside, or one whose count needs more bytes than
// the rest of a regular file holds (refused before any memory is reserved for it), is an error
// that names the file and the region; so is a failed read.
[[nodiscard]] Result<RegionRecord> readRegion(BinaryReader& file, std::int32_t regionIndex,
                                              std::int32_t numRegions);
// As readRegion, into `region` (empty before): its label and pointCount are set as soon as they
// are read, so a caller that catches the std::bad_alloc of points that cannot be held knows their
// count.
[[nodiscard]] Status readRegionInto(BinaryReader& file, std::int32_t regionIndex,
                                    std::int32_t numRegions, RegionRecord& region);

// The one read loop of a whole region file: numRegions, handed to `onCount`; then each region in
// turn, read into `region` (emptied first; the callee may move from it) and handed to `onRegion`
// with its index from 0. The first fault of the routines above, else ok; ok too, with nothing
// more read, once `onRegion` returns false.
[[nodiscard]] Status readRegionFile(
    BinaryReader& file, RegionRecord& region, const std::function<void(std::int32_t)>& onCount,
    const std::function<bool(std::int32_t regionIndex, RegionRecord&)>& onRegion);

}  // namespace salient
