// The writer of descriptor files, the layout descriptor_file_reader.hpp reads: the header
// numRegions, valuesPerPoint (12 or 13), then per region label, pointCount and, when
// pointCount > 0, pointCount x valuesPerPoint doubles, keyCount and keyCount int32 key indices.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "describe/binary_io.hpp"
#include "io/status.hpp"

namespace salient {

// The fields of a descriptor file in their order, written through a BinaryWriter that the caller
// owns, opens and closes (closeKeepingRecords then keeps whole records only). It holds nothing but
// the writer, so the parts of a run that write a record's fields can each make their own.
class DescriptorRecordWriter {
public:
    // Writes through `out`, which outlives this writer.
    explicit DescriptorRecordWriter(BinaryWriter& out) noexcept : out_(&out) {}

    // numRegions and valuesPerPoint, marked as a whole record: the header stays in the file
    // whatever stops the writing after it.
    void writeHeader(std::int32_t numRegions, std::int32_t valuesPerPoint);
    // A record's label and pointCount. When pointCount > 0, its values follow, then its keys.
    void beginRecord(std::int32_t label, std::int32_t pointCount);
    // The values of one or more points, point by point.
    void writeValues(std::span<const double> values);
    // keyCount and the key indices: the last fields of a record of pointCount > 0.
    void writeKeyIndices(std::span<const std::int32_t> keyIndices);
    // Marks everything written so far as whole records.
    void endRecord();

    // False once a write has failed (BinaryWriter::ok).
    [[nodiscard]] bool ok() const noexcept { return out_->ok(); }

private:
    BinaryWriter* out_;
};

// One record as writeDescriptorFile takes it: views of the caller's memory.
struct DescriptorRecordView {
    std::int32_t label = 0;
    std::int32_t pointCount = 0;                 // 0 or less: no values and no keys
    std::span<const double> values{};            // pointCount x valuesPerPoint, point 0 first
    std::span<const std::int32_t> keyIndices{};  // each in 0 to pointCount - 1
};

// Ok when `records` make a descriptor file of `valuesPerPoint` values a point that the reader
// takes back as given. Else the first fault: "valuesPerPoint is V, where 12 or 13 is expected",
// "R records are more than a descriptor file holds", or "Descriptor record R of N: " (R from 1) and
// "pointCount P needs X values, but Y are given", "a record of pointCount P has no key indices, but
// K are given", "key index K is I, outside 0 to P - 1".
[[nodiscard]] Status checkDescriptorRecords(std::span<const DescriptorRecordView> records,
                                            std::int32_t valuesPerPoint);

// Writes `records` to `path` (created, or emptied) as a descriptor file of `valuesPerPoint`
// values a point: "Cannot write file <path>" when it cannot be opened, a write or the close
// fails, and a regular file then keeps its header and its whole records only, as a description
// run leaves it. Precondition: checkDescriptorRecords(records, valuesPerPoint) is ok.
[[nodiscard]] Status writeDescriptorFile(const std::string& path, std::int32_t valuesPerPoint,
                                         std::span<const DescriptorRecordView> records);

}  // namespace salient
