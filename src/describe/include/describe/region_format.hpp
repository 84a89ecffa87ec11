// The region file's layout, defined here once: numRegions, then per region label, pointCount,
// pointCount points (x, y), secondPointCount and secondPointCount entries of two int32 (never
// interpreted); every field an int32 of binary_io's encoding. A count of zero or less has no
// entries after it, and bytes after the last record are never examined. A binary contour record
// is pointCount and its points alone. The reader is region_file.hpp, the writer
// region_file_writer.hpp.
#pragma once

#include <cstdint>

#include "contour/contour_types.hpp"

namespace salient {

// A binary contour record as read.
struct ContourRecord {
    Contour contour;              // the points in file order; empty when pointCount <= 0
    std::int32_t pointCount = 0;  // the count as stored (0, negative or positive)
};

// A region record as read; its second point list is never kept.
struct RegionRecord {
    std::int32_t label = 0;       // as stored, never interpreted
    std::int32_t pointCount = 0;  // as stored (0, negative or positive)
    Contour contour;              // pointCount points in file order; empty when pointCount <= 0
};

}  // namespace salient
