// Descriptor file reader. Counts are checked against what a regular file still holds before any
// memory is taken for them; values and key indices are read in blocks, so memory follows the bytes
// actually there.
#include "describe/descriptor_file_reader.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace salient {
namespace {

// Both field sizes divide this evenly, so a block holds whole fields only: 32768 bytes are 4096
// doubles or 8192 int32 values.
constexpr std::size_t kBlockBytes = std::size_t{1} << 15;

Status readFailed() { return Status::error(StatusKind::kCannotRead, "a read failed"); }

// Turns the zero-based index into a one-based position: index 0 of 3 reads "record 1 of 3". The
// index is widened first, since adding 1 to the greatest int32 would overflow.
std::string recordText(std::int32_t recordIndex, std::int32_t numRegions) {
    return "record " + std::to_string(static_cast<std::int64_t>(recordIndex) + 1) + " of " +
           std::to_string(numRegions);
}

// Reads one int32 field; on a fault, says what is missing.
Status readField(BinaryReader& file, const char* what, std::int32_t& value) {
    // A false return covers both a short file and a failed read; failed() tells them apart, giving
    // kBadData for the first and kCannotRead for the second.
    if (file.readInt32(value)) return Status();
    if (file.failed()) return readFailed();
    return Status::error(StatusKind::kBadData, std::string("the file ends before ") + what);
}

// Checks that a regular file holds `count` fields of `fieldBytes` for `countText`.
Status checkRoom(const BinaryReader& file, std::uint64_t count, std::size_t fieldBytes,
                 const std::string& countText, const char* what) {
    // For 100 points of 12 values this is 1200 * 8 = 9600 bytes. The 64-bit count keeps the
    // product of an int32 count, the values per point and the field size from wrapping.
    const std::uint64_t needed = count * fieldBytes;
    const std::optional<std::uint64_t> left = file.remaining();
    // An input that cannot tell its remaining size passes here; readFields then finds a shortage
    // only when a block comes up short.
    if (left && *left < needed) {
        return Status::error(StatusKind::kBadData, countText + " needs " + std::to_string(needed) +
                                                       " bytes of " + what + ", but only " +
                                                       std::to_string(*left) + " remain");
    }
    return Status();
}

// Appends `count` fields of `fieldBytes` to `out`, each decoded by `decode`.
template <class T, class Decode>
Status readFields(BinaryReader& file, std::uint64_t count, std::size_t fieldBytes,
                  const std::string& countText, const char* what, std::vector<T>& out,
                  Decode decode) {
    if (Status room = checkRoom(file, count, fieldBytes, countText, what); !room.ok()) return room;
    // A regular file has just been shown to hold them all; a stream grows block by block.
    if (file.remaining()) out.reserve(static_cast<std::size_t>(count));
    std::array<unsigned char, kBlockBytes> block;
    const std::size_t perBlock = kBlockBytes / fieldBytes;
    for (std::uint64_t done = 0; done < count;) {
        // The last block takes just the rest: 10000 doubles are read as 4096, 4096 and 1808.
        // Asking for a full block there would run into the fields that follow.
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, perBlock));
        // A block is decoded only when all of it arrived, so on a fault `out` keeps the fields of
        // earlier blocks and none of this one.
        if (!file.read(std::span<unsigned char>(block.data(), take * fieldBytes))) {
            if (file.failed()) return readFailed();
            return Status::error(StatusKind::kBadData, std::string("the file ends inside its ") +
                                                           what + " (" + countText + ")");
        }
        for (std::size_t i = 0; i < take; ++i) out.push_back(decode(block.data() + i * fieldBytes));
        done += take;
    }
    return Status();
}

// Reads one record from the current position. Its faults name neither file nor record, which
// readDescriptorRecord puts in front; after a fault the record may be partly filled.
Status readRecordFields(BinaryReader& file, const DescriptorHeader& header,
                        DescriptorRecord& record) {
    // readFields appends, so a reused record must be emptied first, also for a region without
    // points. Clearing keeps the vectors' capacity for the next record.
    record.values.clear();
    record.keyIndices.clear();
    if (Status fault = readField(file, "this record", record.label); !fault.ok()) return fault;
    if (Status fault = readField(file, "its pointCount", record.pointCount); !fault.ok()) {
        return fault;
    }
    // Such a record ends after its label and pointCount, with no keyCount to read. Returning here
    // also keeps a negative count out of the unsigned conversion below.
    if (record.pointCount <= 0) return Status();
    const std::string pointText = "pointCount " + std::to_string(record.pointCount);
    // Both factors are widened before multiplying: 200,000,000 points of 12 values make
    // 2,400,000,000, more than an int32 holds.
    const std::uint64_t valueCount = static_cast<std::uint64_t>(record.pointCount) *
                                     static_cast<std::uint64_t>(header.valuesPerPoint);
    if (Status fault = readFields(file, valueCount, kDoubleBytes, pointText, "values",
                                  record.values, decodeDouble);
        !fault.ok()) {
        return fault;
    }
    std::int32_t keyCount = 0;
    if (Status fault = readField(file, "its keyCount", keyCount); !fault.ok()) return fault;
    // Must come before the cast to unsigned, where -1 would become 2^64 - 1.
    if (keyCount < 0) {
        return Status::error(StatusKind::kBadData,
                             "keyCount " + std::to_string(keyCount) + " is negative");
    }
    if (Status fault = readFields(file, static_cast<std::uint64_t>(keyCount), kInt32Bytes,
                                  "keyCount " + std::to_string(keyCount), "key indices",
                                  record.keyIndices, decodeInt32);
        !fault.ok()) {
        return fault;
    }
    return checkKeyIndices(record.keyIndices, record.pointCount);
}

}  // namespace

Result<DescriptorHeader> readDescriptorHeader(BinaryReader& file) {
    const auto bad = [&](const std::string& what) {
        return Status::error(StatusKind::kBadData,
                             "Bad descriptor file " + file.path() + ": " + what);
    };
    DescriptorHeader header;
    if (!file.readInt32(header.numRegions) || !file.readInt32(header.valuesPerPoint)) {
        if (file.failed()) return readFailed().within("Bad descriptor file " + file.path() + ": ");
        return bad("the file ends inside its 8-byte header");
    }
    // Refusing unknown layouts here lets the record reader multiply by valuesPerPoint without
    // checking it again. numRegions is not checked: zero or less means no records.
    if (!descriptorLayoutOf(header.valuesPerPoint)) {
        return bad(unknownLayoutText(header.valuesPerPoint));
    }
    return header;
}

// Records are read in sequence; `recordIndex` serves only the error text and does not move the
// file position.
Status readDescriptorRecord(BinaryReader& file, const DescriptorHeader& header,
                            std::int32_t recordIndex, DescriptorRecord& record) {
    Status fault = readRecordFields(file, header, record);
    if (fault.ok()) return fault;
    return fault.within("Bad descriptor file " + file.path() + ", " +
                        recordText(recordIndex, header.numRegions) + ": ");
}

Status expectDescriptorFileEnd(BinaryReader& file, const DescriptorHeader& header) {
    // Taken before the probe read below, which consumes a byte and would make the reported count
    // one too small.
    const std::optional<std::uint64_t> left = file.remaining();
    unsigned char byte[1];
    // Here a read that gets nothing is the good outcome, unless it failed: the file ends right
    // after its last record.
    if (!file.read(byte)) {
        if (file.failed()) {
            return readFailed().within("Bad descriptor file " + file.path() + ": ");
        }
        return Status();
    }
    const std::int32_t records = std::max(header.numRegions, 0);
    return Status::error(StatusKind::kBadData,
                         "Bad descriptor file " + file.path() + ": " +
                             (!left        ? std::string("bytes follow")
                              : *left == 1 ? std::string("1 byte follows")
                                           : std::to_string(*left) + " bytes follow") +
                             " the last of its " + std::to_string(records) + " records");
}

// Hands over the header, then each record in file order, and last checks that nothing follows. The
// one `record` is refilled every time, so `onRecord` must copy or move out what it wants to keep.
Status readDescriptorFile(
    BinaryReader& file, DescriptorRecord& record,
    const std::function<void(const DescriptorHeader&)>& onHeader,
    const std::function<bool(std::int32_t recordIndex, DescriptorRecord&)>& onRecord) {
    const Result<DescriptorHeader> read = readDescriptorHeader(file);
    if (!read.ok()) return read.status();
    const DescriptorHeader header = read.value();
    onHeader(header);
    for (std::int32_t i = 0; i < header.numRegions; ++i) {
        if (Status fault = readDescriptorRecord(file, header, i, record); !fault.ok()) return fault;
        // A false from `onRecord` ends the reading early as a success, without looking at later
        // records or the end of the file.
        if (!onRecord(i, record)) return Status();
    }
    return expectDescriptorFileEnd(file, header);
}

}  // namespace salient
