// The writer of descriptor files, either layout (descriptor_format.hpp): the one owner of a
// record's fields, through BinaryWriter's encoding, keeping whole records only whatever stops it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "describe/binary_io.hpp"
#include "describe/descriptor_format.hpp"
#include "io/status.hpp"

namespace salient {

// The record under way of a DescriptorFileWriter, as a describer fills it: the writer has written
// its label and pointCount (> 0); the values follow point by point, then the key indices. Valid
// until the writer's endRecord(); it writes nothing else.
class DescriptorRecordFill {
public:
    // The values of one or more points, point by point (valuesPerPoint of the layout each).
    void writeValues(std::span<const double> values);
    // keyCount and the key indices: the last fields of the record.
    void writeKeyIndices(std::span<const std::int32_t> keyIndices);
    // False once a write has failed: nothing more reaches the file, so a describer may stop.
    [[nodiscard]] bool ok() const noexcept { return out_->ok(); }

private:
    friend class DescriptorFileWriter;
    explicit DescriptorRecordFill(BinaryWriter& out) noexcept : out_(&out) {}

    BinaryWriter* out_;
};

// A descriptor file being written, record by record. The header and each ended record are whole
// records: closeKeepingRecords() leaves a regular file with those only.
class DescriptorFileWriter {
public:
    // Writes the header (numRegions, the layout's valuesPerPoint) through `out`, which it then
    // owns.
    DescriptorFileWriter(BinaryWriter out, std::int32_t numRegions, DescriptorLayout layout);

    [[nodiscard]] DescriptorLayout layout() const noexcept { return layout_; }

    // Writes a record's label and pointCount; when pointCount > 0 its values and keys follow
    // through the fill, then endRecord() ends it.
    [[nodiscard]] DescriptorRecordFill beginRecord(std::int32_t label, std::int32_t pointCount);
    // Marks everything written so far as whole records.
    void endRecord();
    // A whole record encoded elsewhere (binary_io's encoding), then endRecord(): `head` its label
    // and pointCount, `values` its values, `keys` its keyCount and key indices (both empty when
    // pointCount <= 0). The same bytes and writes as beginRecord(), the fill's calls and
    // endRecord().
    void writeEncodedRecord(std::span<const unsigned char> head,
                            std::span<const unsigned char> values,
                            std::span<const unsigned char> keys);
    // The same a piece at a time, for a record written while its values are still being made:
    // its head, its values in as many pieces as come, then its keys, which end it.
    void beginEncodedRecord(std::span<const unsigned char> head);
    void writeEncodedValues(std::span<const unsigned char> values);
    void endEncodedRecord(std::span<const unsigned char> keys);

    // False once a write has failed (BinaryWriter::ok).
    [[nodiscard]] bool ok() const noexcept { return out_.ok(); }
    // BinaryWriter::closeKeepingRecords: kCannotWrite when a write or the close failed; a record
    // begun and not ended is taken off.
    [[nodiscard]] Status closeKeepingRecords() { return out_.closeKeepingRecords(); }

private:
    BinaryWriter out_;
    DescriptorLayout layout_;
};

// Ok when `records` make a descriptor file of `valuesPerPoint` values a point that the reader
// takes back as given. Else kBadData for the first fault: a valuesPerPoint that names no layout,
// more records than numRegions holds, or, for a record (named by its number from 1), values that
// do not fill pointCount points, key indices on a record of no points, more key indices than
// keyCount holds, or a key index outside 0 to pointCount - 1.
[[nodiscard]] Status checkDescriptorRecords(std::span<const DescriptorRecordView> records,
                                            std::int32_t valuesPerPoint);

// Writes `records` to `path` (created, or emptied) as a descriptor file of `valuesPerPoint`
// values a point: kCannotWrite when it cannot be opened, a write or the close fails, and a regular
// file then keeps its header and its whole records only, as a description run leaves it.
// Precondition: checkDescriptorRecords(records, valuesPerPoint) is ok.
[[nodiscard]] Status writeDescriptorFile(const std::string& path, std::int32_t valuesPerPoint,
                                         std::span<const DescriptorRecordView> records);

}  // namespace salient
