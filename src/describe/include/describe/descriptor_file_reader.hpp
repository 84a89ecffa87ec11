// The reader of descriptor files, either layout: the header numRegions, valuesPerPoint (12 or 13),
// then per region label, pointCount and, when pointCount > 0, pointCount x valuesPerPoint doubles,
// keyCount and keyCount int32 key indices; all little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "describe/binary_io.hpp"
#include "io/status.hpp"

namespace salient {

struct DescriptorHeader {
    std::int32_t numRegions = 0;      // as stored; zero or less means no record follows
    std::int32_t valuesPerPoint = 0;  // 12 (beam descriptor) or 13 (beam descriptor, contrast)
};

// One region's record, the only one a reader need hold at a time.
struct DescriptorRecord {
    std::int32_t label = 0;
    std::int32_t pointCount = 0;           // as stored; zero or less has no values and no keys
    std::vector<double> values;            // pointCount x valuesPerPoint, point 0 first
    std::vector<std::int32_t> keyIndices;  // as stored, each in 0 to pointCount - 1
};

// Ok when every key index lies in 0 to pointCount - 1, else "key index k is I, outside 0 to
// P-1" for the first that does not: the rule the reader and the writer of descriptor files share.
[[nodiscard]] Status checkKeyIndices(std::span<const std::int32_t> keyIndices,
                                     std::int32_t pointCount);

// Reads the header at the reader's position. Errors, naming the file: "Bad descriptor file F: ..."
// for a file shorter than the header or a valuesPerPoint other than 12 or 13, or a failed read.
[[nodiscard]] Result<DescriptorHeader> readDescriptorHeader(BinaryReader& file);

// Reads record `recordIndex` (from 0) into `record`, reusing its memory, and leaves the reader
// at the next record. Errors: "Bad descriptor file F, record R of N: ..." (R from 1) when the file
// ends inside the record, a regular file holds fewer bytes than its counts need (found before any
// memory is taken for them), keyCount is negative, a key index lies outside 0 to pointCount - 1,
// or a read fails. Memory follows the bytes actually read, so a pipe is read safely too.
[[nodiscard]] Status readDescriptorRecord(BinaryReader& file, const DescriptorHeader& header,
                                          std::int32_t recordIndex, DescriptorRecord& record);

// Ok when the file ends after its last record: "Bad descriptor file F: N bytes follow the last of
// its R records" (for a pipe, "bytes follow ...") otherwise. Consumes at most one byte.
[[nodiscard]] Status expectDescriptorFileEnd(BinaryReader& file, const DescriptorHeader& header);

}  // namespace salient
