// Descriptor file writer: the fields go through BinaryWriter's little-endian encoding; every check
// of a record is made before the file is opened, so a refused record leaves no file behind.
#include "describe/descriptor_file_writer.hpp"

#include <cassert>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

namespace salient {

// May be called several times for one record, and the doubles land in call order, so blocks of
// rows must arrive in the order of the points. No total is kept here: the caller owes pointCount
// times the layout's values per point.
void DescriptorRecordFill::writeValues(std::span<const double> values) {
    out_->writeDoubles(values);
}

// An empty list still writes its keyCount of 0, which a record with points needs. Three indices
// take 16 bytes: the count, then three int32 fields.
void DescriptorRecordFill::writeKeyIndices(std::span<const std::int32_t> keyIndices) {
    assert(keyIndices.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    out_->writeInt32(static_cast<std::int32_t>(keyIndices.size()));
    out_->writeInt32s(keyIndices);
}

// The region count goes out before any record, so the caller must know it at construction and then
// write that many records.
DescriptorFileWriter::DescriptorFileWriter(BinaryWriter out, std::int32_t numRegions,
                                           DescriptorLayout layout)
    : out_(std::move(out)), layout_(layout) {
    out_.writeInt32(numRegions);
    out_.writeInt32(valuesPerPoint(layout));
    // The header stays in the file whatever stops the writing after it.
    out_.endRecord();
}

// The returned fill writes into this writer's own `out_`, so it must not outlive the writer, and
// its calls belong before endRecord.
DescriptorRecordFill DescriptorFileWriter::beginRecord(std::int32_t label,
                                                       std::int32_t pointCount) {
    out_.writeInt32(label);
    out_.writeInt32(pointCount);
    return DescriptorRecordFill(out_);
}

void DescriptorFileWriter::endRecord() { out_.endRecord(); }

// For records already encoded as little-endian bytes in file order. For large records the three
// steps can be called separately, with writeEncodedValues repeated for successive blocks.
void DescriptorFileWriter::writeEncodedRecord(std::span<const unsigned char> head,
                                              std::span<const unsigned char> values,
                                              std::span<const unsigned char> keys) {
    beginEncodedRecord(head);
    writeEncodedValues(values);
    endEncodedRecord(keys);
}

void DescriptorFileWriter::beginEncodedRecord(std::span<const unsigned char> head) {
    out_.writeEncoded(head, kInt32Bytes);
}

void DescriptorFileWriter::writeEncodedValues(std::span<const unsigned char> values) {
    out_.writeEncoded(values, kDoubleBytes);
}

// Writes no count of its own, so `keys` must begin with the encoded keyCount, or be empty for a
// record without points. It also ends the record: no endRecord call follows.
void DescriptorFileWriter::endEncodedRecord(std::span<const unsigned char> keys) {
    out_.writeEncoded(keys, kInt32Bytes);
    out_.endRecord();
}

namespace {

Status checkRecord(const DescriptorRecordView& record, std::int32_t valuesPerPoint) {
    // A negative pointCount is treated like zero: such a record may carry neither values nor key
    // indices.
    const std::int64_t points = record.pointCount > 0 ? record.pointCount : 0;
    // Multiplied in 64 bits because int32 would overflow: 200,000,000 points of 13 values need
    // 2,600,000,000.
    const std::uint64_t needed =
        static_cast<std::uint64_t>(points) * static_cast<std::uint64_t>(valuesPerPoint);
    if (record.values.size() != needed) {
        return Status::error(StatusKind::kBadData,
                             "pointCount " + std::to_string(record.pointCount) + " needs " +
                                 std::to_string(needed) + " values, but " +
                                 std::to_string(record.values.size()) + " are given");
    }
    // In the file such a record stops after pointCount, without even a keyCount, so indices given
    // here would be dropped unnoticed.
    if (points == 0) {
        if (record.keyIndices.empty()) return Status();
        return Status::error(StatusKind::kBadData,
                             "a record of pointCount " + std::to_string(record.pointCount) +
                                 " has no key indices, but " +
                                 std::to_string(record.keyIndices.size()) + " are given");
    }
    if (record.keyIndices.size() >
        static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return Status::error(StatusKind::kBadData, std::to_string(record.keyIndices.size()) +
                                                       " key indices are more than keyCount holds");
    }
    return checkKeyIndices(record.keyIndices, record.pointCount);
}

}  // namespace

Status checkDescriptorRecords(std::span<const DescriptorRecordView> records,
                              std::int32_t valuesPerPoint) {
    // Checked first, since checkRecord multiplies by this number and writeDescriptorFile
    // dereferences the layout found for it.
    if (!descriptorLayoutOf(valuesPerPoint)) {
        return Status::error(StatusKind::kBadData, unknownLayoutText(valuesPerPoint));
    }
    if (records.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return Status::error(
            StatusKind::kBadData,
            std::to_string(records.size()) + " records are more than a descriptor file holds");
    }
    for (std::size_t r = 0; r < records.size(); ++r) {
        // The first faulty record ends the check. Records are numbered from 1 in the message: r =
        // 0 of 3 gives "Descriptor record 1 of 3: ".
        if (Status fault = checkRecord(records[r], valuesPerPoint); !fault.ok()) {
            return fault.within("Descriptor record " + std::to_string(r + 1) + " of " +
                                std::to_string(records.size()) + ": ");
        }
    }
    return Status();
}

// Precondition: the records have passed checkDescriptorRecords. The assert repeats that check only
// in builds that keep asserts.
Status writeDescriptorFile(const std::string& path, std::int32_t valuesPerPoint,
                           std::span<const DescriptorRecordView> records) {
    assert(checkDescriptorRecords(records, valuesPerPoint).ok());
    Result<BinaryWriter> created = BinaryWriter::create(path);
    if (!created.ok()) return created.status();
    DescriptorFileWriter writer(std::move(created).value(),
                                static_cast<std::int32_t>(records.size()),
                                *descriptorLayoutOf(valuesPerPoint));
    // A failed write ends the loop early without a message; the status of the close below is what
    // the caller gets.
    for (std::size_t r = 0; r < records.size() && writer.ok(); ++r) {
        const DescriptorRecordView& record = records[r];
        DescriptorRecordFill fill = writer.beginRecord(record.label, record.pointCount);
        if (record.pointCount > 0) {
            fill.writeValues(record.values);
            fill.writeKeyIndices(record.keyIndices);
        }
        writer.endRecord();
    }
    return writer.closeKeepingRecords();
}

}  // namespace salient
