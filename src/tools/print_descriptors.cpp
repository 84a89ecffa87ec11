// print-descriptors: each record is read whole (its key indices follow its values, and every row
// carries its key flag), printed, and its memory reused for the next one.
#include "tools/print_descriptors.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "describe/binary_io.hpp"
#include "describe/descriptor_file_reader.hpp"

namespace salient {
namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

int fail(std::ostream& out, const std::string& line) {
    out << line << '\n';
    out.flush();
    return -1;
}

std::string headerRow(std::int32_t valuesPerPoint) {
    std::string row = "label,point";
    for (int v = 0; v < 12; ++v) row += ",v" + std::to_string(v);
    if (valuesPerPoint == 13) row += ",contrast";
    row += ",key\n";
    return row;
}

template <class T>
void appendValue(std::string& text, T value) {
    char digits[32];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

// Appends the rows of `record` to `text`, writing `text` to `out` whenever it has grown past
// kFlushBytes; false once a write failed.
bool printRecord(const DescriptorRecord& record, std::size_t valuesPerPoint,
                 std::vector<unsigned char>& isKey, std::string& text, std::ostream& out) {
    const auto points = static_cast<std::size_t>(record.pointCount > 0 ? record.pointCount : 0);
    isKey.assign(points, 0);
    for (const std::int32_t index : record.keyIndices) isKey[static_cast<std::size_t>(index)] = 1;
    for (std::size_t j = 0; j < points; ++j) {
        appendValue(text, record.label);
        text += ',';
        appendValue(text, j);
        for (std::size_t v = 0; v < valuesPerPoint; ++v) {
            text += ',';
            appendValue(text, record.values[j * valuesPerPoint + v]);
        }
        text += isKey[j] != 0 ? ",1\n" : ",0\n";
        if (text.size() >= kFlushBytes) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
            if (!out) return false;
        }
    }
    return true;
}

}  // namespace

int runPrintDescriptors(std::span<const char* const> args, std::ostream& out) {
    if (args.size() < 2) return fail(out, "Usage: print-descriptors descriptors.beam_desc");
    const std::string path = args[1];
    std::optional<std::int32_t> recordIndex;
    DescriptorHeader header;
    // Outside the try: the reader sets its pointCount before it takes memory for the values.
    DescriptorRecord record;
    try {
        BinaryReader file(path);
        if (!file.isOpen()) return fail(out, "Cannot open file " + path + " for reading");
        Result<DescriptorHeader> readHeader = readDescriptorHeader(file);
        if (!readHeader.ok()) return fail(out, readHeader.message());
        header = readHeader.value();
        const auto valuesPerPoint = static_cast<std::size_t>(header.valuesPerPoint);

        std::string text = headerRow(header.valuesPerPoint);
        std::vector<unsigned char> isKey;
        for (std::int32_t i = 0; i < header.numRegions; ++i) {
            recordIndex = i;
            const Status read = readDescriptorRecord(file, header, i, record);
            // The rows of the records before a bad one are printed before its line.
            if (!read.ok()) {
                out << text;
                return fail(out, read.message());
            }
            if (!printRecord(record, valuesPerPoint, isKey, text, out)) return -1;
        }
        recordIndex.reset();
        out << text;
        if (const Status end = expectDescriptorFileEnd(file, header); !end.ok()) {
            return fail(out, end.message());
        }
        out.flush();
        return out ? 0 : -1;
    } catch (const std::bad_alloc&) {
        // Streamed piece by piece: building the line could fail for the same reason.
        out << "Not enough memory for ";
        if (recordIndex) {
            out << "the " << record.pointCount << " points of record "
                << (static_cast<std::int64_t>(*recordIndex) + 1) << " of " << header.numRegions
                << " of ";
        } else {
            out << "the descriptor file ";
        }
        out << path << '\n';
        out.flush();
        return -1;
    }
}

}  // namespace salient
