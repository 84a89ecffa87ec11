// The reader of descriptor files, either layout (descriptor_format.hpp). Memory follows the bytes
// actually read, so a pipe is read safely too. Failures are kBadData for a file that holds less or
// other than its counts announce and kCannotRead for a read that failed, each message starting
// "Bad descriptor file <path>", then the record where there is one.
#pragma once

#include <cstdint>
#include <functional>

#include "describe/binary_io.hpp"
#include "describe/descriptor_format.hpp"
#include "io/status.hpp"

namespace salient {

// Reads the header at the reader's position: refused when the file is shorter than the header or
// its valuesPerPoint names no layout.
[[nodiscard]] Result<DescriptorHeader> readDescriptorHeader(BinaryReader& file);

// Reads record `recordIndex` (from 0) into `record`, reusing its memory, and leaves the reader
// at the next record: refused when the file ends inside the record, a regular file holds fewer
// bytes than its counts need (found before any memory is taken for them), keyCount is negative or
// a key index lies outside 0 to pointCount - 1.
[[nodiscard]] Status readDescriptorRecord(BinaryReader& file, const DescriptorHeader& header,
                                          std::int32_t recordIndex, DescriptorRecord& record);

// Ok when the file ends after its last record, refused (saying how many bytes follow, where the
// size is known) otherwise. Consumes at most one byte.
[[nodiscard]] Status expectDescriptorFileEnd(BinaryReader& file, const DescriptorHeader& header);

// The one read loop of a whole file: the header, handed to `onHeader`; each record in turn, read
// into `record` (its memory reused; the callee may move from it) and handed to `onRecord` with its
// index from 0; then the end. The first fault of the three routines above, else ok; ok too, with
// nothing more read, once `onRecord` returns false. `record` is the caller's, so that its
// pointCount is known when reading its values runs out of memory.
[[nodiscard]] Status readDescriptorFile(
    BinaryReader& file, DescriptorRecord& record,
    const std::function<void(const DescriptorHeader&)>& onHeader,
    const std::function<bool(std::int32_t recordIndex, DescriptorRecord&)>& onRecord);

}  // namespace salient
