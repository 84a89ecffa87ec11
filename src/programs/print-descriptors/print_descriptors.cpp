// print-descriptors: each record is read whole (its key indices follow its values, and every row
// carries its key flag), printed, and its memory reused for the next one.
#include "print_descriptors.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "describe/descriptor_file_reader.hpp"
#include "describe/descriptor_format.hpp"
#include "kit/program_entry.hpp"

namespace salient {
namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

std::string headerRow(DescriptorLayout layout) {
    std::string row = "label,point";
    for (int v = 0; v < kNumBins; ++v) row += ",v" + std::to_string(v);
    if (hasContrast(layout)) row += ",contrast";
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
    if (args.size() < 2) return failAtOnce(out, "Usage: print-descriptors descriptors.beam_desc");
    const std::string path = args[1];
    std::optional<std::int32_t> recordIndex;
    DescriptorHeader header;
    // Outside the try: the reader sets its pointCount before it takes memory for the values.
    DescriptorRecord record;
    return runReportingShortage(
        [&] {
            BinaryReader file(path);
            if (!file.isOpen()) return failAtOnce(out, "Cannot open file " + path + " for reading");
            std::string text;
            std::vector<unsigned char> isKey;
            bool printed = true;
            const Status read = readDescriptorFile(
                file, record,
                [&](const DescriptorHeader& given) {
                    header = given;
                    text = headerRow(*descriptorLayoutOf(header.valuesPerPoint));
                    recordIndex = 0;
                },
                [&](std::int32_t i, const DescriptorRecord& got) {
                    printed = printRecord(got, static_cast<std::size_t>(header.valuesPerPoint),
                                          isKey, text, out);
                    recordIndex = i + 1;
                    return printed;
                });
            if (!printed) return -1;
            recordIndex.reset();
            // The rows of the records before a bad one are printed before its line.
            out << text;
            if (!read.ok()) return failAtOnce(out, read.message());
            out.flush();
            return out ? 0 : -1;
        },
        [&](const std::bad_alloc&) {
            // Streamed piece by piece: building the line could fail for the same reason.
            out << "Not enough memory for ";
            if (recordIndex && *recordIndex < header.numRegions) {
                out << "the " << record.pointCount << " points of record "
                    << (static_cast<std::int64_t>(*recordIndex) + 1) << " of " << header.numRegions
                    << " of ";
            } else {
                out << "the descriptor file ";
            }
            out << path << '\n';
            out.flush();
            return -1;
        });
}

}  // namespace salient
