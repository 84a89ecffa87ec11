// print-descriptors: each record is read whole (its key indices follow its values, and every row
// carries its key flag), printed, and its memory reused for the next one. With --regions, the
// region file is read in step, one region beside each record.
#include "programs/print_descriptors.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "describe/descriptor_file_reader.hpp"
#include "describe/descriptor_format.hpp"
#include "describe/region_file.hpp"
#include "describe/region_format.hpp"
#include "describe/region_loop.hpp"
#include "kit/command_line.hpp"
#include "kit/option_table.hpp"
#include "kit/program_entry.hpp"
#include "programs/description_run.hpp"

namespace salient {

struct PrintDescriptorsLine {
    std::vector<const char*> positional;     // args[0], then the positional arguments
    std::optional<std::string> regionsPath;  // the last --regions given
};

namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

std::string headerRow(DescriptorLayout layout, bool withPlaces) {
    std::string row = withPlaces ? "label,piece,point,x,y" : "label,point";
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

// Where a record's points lie: the region the descriptors were made from, the `piece`-th of its
// label.
struct PointPlaces {
    const Contour& contour;
    std::int32_t piece;
};

// Appends the rows of `record` to `text`, with the piece and each point's x and y when `places`
// are given, writing `text` to `out` whenever it has grown past kFlushBytes; false once a write
// failed.
bool printRecord(const DescriptorRecord& record, std::size_t valuesPerPoint,
                 const std::optional<PointPlaces>& places, std::vector<unsigned char>& isKey,
                 std::string& text, std::ostream& out) {
    const auto points = static_cast<std::size_t>(record.pointCount > 0 ? record.pointCount : 0);
    isKey.assign(points, 0);
    for (const std::int32_t index : record.keyIndices) isKey[static_cast<std::size_t>(index)] = 1;
    for (std::size_t j = 0; j < points; ++j) {
        appendValue(text, record.label);
        text += ',';
        if (places) {
            appendValue(text, places->piece);
            text += ',';
        }
        appendValue(text, j);
        if (places) {
            text += ',';
            appendValue(text, places->contour[j].x);
            text += ',';
            appendValue(text, places->contour[j].y);
        }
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

// The regions beside the records: the region file, opened with its count read, and the pieces of
// each label so far.
struct RegionsInStep {
    std::string path;
    std::optional<BinaryReader> file;
    std::int32_t numRegions = 0;
    std::unordered_map<std::int32_t, std::int32_t> piecesOfLabel;
};

// The mismatch of `regions` with the descriptor file at `path`, in the run's words.
Status mismatch(const RegionsInStep& regions, const std::string& path, const std::string& what) {
    return Status::error(
        StatusKind::kBadData,
        "Region file " + regions.path + " does not match descriptor file " + path + ": " + what);
}

// The number of records or points a count stands for: zero or less holds none.
std::int32_t heldCount(std::int32_t count) { return count > 0 ? count : 0; }

// "1 region", "6 regions".
std::string regionsText(std::int32_t count) {
    return std::to_string(count) + (count == 1 ? " region" : " regions");
}

constexpr Option<PrintDescriptorsLine> kOptions[] = {valueOption<PrintDescriptorsLine>(
    "--regions", "R",
    [](PrintDescriptorsLine& line, std::string_view value) {
        line.regionsPath = std::string(value);
        return Status();
    },
    "the region file of the descriptors, whose labels and point counts must\n"
    "match the descriptor file's")};

}  // namespace

constexpr ProgramDefinition<PrintDescriptorsLine> kPrintDescriptorsProgram{
    .name = "print-descriptors",
    .usage =
        "Usage: print-descriptors descriptors.beam_desc [--regions regions.region]\n"
        "Prints a descriptor file of either layout as CSV, one row per contour point: label,\n"
        "point, v0 to v11, contrast in the thirteen-value layout, then key (1 for a key point).\n"
        "With --regions, the region file the descriptors were made from adds piece (the region's\n"
        "number among the regions of its label, from 0) before point, and x, y after it:\n"
        "label,piece,point,x,y,v0,...\n"
        "\n",
    .options = kOptions,
    .closing =
        "\n"
        "Exit status: 0 on success, 255 on any error (its line after the rows before it).\n",
};

int runPrintDescriptors(std::span<const char* const> args, std::ostream& out) {
    PrintDescriptorsLine line;
    if (!args.empty()) line.positional.push_back(args[0]);
    for (const CommandLineItem& item : parseCommandLine(args, kPrintDescriptorsProgram)) {
        if (item.kind == CommandLineItem::Kind::kMissingValue) {
            return failAtOnce(out,
                              "--regions needs the region file the descriptors were made from");
        }
        if (item.kind == CommandLineItem::Kind::kPositional) line.positional.push_back(item.text);
        static_cast<void>(applyOption(kPrintDescriptorsProgram.options, item, line));
    }
    std::optional<RegionsInStep> regions;
    if (line.regionsPath) {
        regions.emplace();
        regions->path = *line.regionsPath;
    }
    const std::vector<const char*>& positional = line.positional;
    if (positional.size() < 2)
        return failAtOnce(out, "Usage: print-descriptors descriptors.beam_desc");
    const std::string path = positional[1];
    std::optional<std::int32_t> recordIndex;
    DescriptorHeader header;
    // Outside the try: the reader sets its pointCount before it takes memory for the values.
    DescriptorRecord record;
    // The same for the region beside it, and its index while it is read.
    RegionRecord region;
    std::optional<std::int32_t> regionIndex;
    return runReportingShortage(
        [&] {
            BinaryReader file(path);
            if (!file.isOpen()) return failAtOnce(out, "Cannot open file " + path + " for reading");
            if (regions) {
                regions->file.emplace(regions->path);
                if (!regions->file->isOpen()) {
                    return failAtOnce(out, "Cannot open file " + regions->path + " for reading");
                }
                const Result<std::int32_t> counted = readRegionCount(*regions->file);
                if (!counted.ok()) return failAtOnce(out, counted.message());
                regions->numRegions = counted.value();
            }
            std::string text;
            std::vector<unsigned char> isKey;
            bool printed = true;
            Status placed;
            const Status read = readDescriptorFile(
                file, record,
                [&](const DescriptorHeader& given) {
                    header = given;
                    recordIndex = 0;
                    // Region and descriptor files of different counts get no header row: none of
                    // their rows would be right.
                    if (regions && heldCount(regions->numRegions) != heldCount(header.numRegions)) {
                        placed =
                            mismatch(*regions, path,
                                     "it holds " + regionsText(heldCount(regions->numRegions)) +
                                         ", the descriptor file " +
                                         std::to_string(heldCount(header.numRegions)));
                        return;
                    }
                    text =
                        headerRow(*descriptorLayoutOf(header.valuesPerPoint), regions.has_value());
                },
                [&](std::int32_t i, const DescriptorRecord& got) {
                    if (!placed.ok()) return false;
                    std::optional<PointPlaces> places;
                    if (regions) {
                        // Its memory is reused from one region to the next.
                        region.label = 0;
                        region.pointCount = 0;
                        region.contour.clear();
                        regionIndex = i;
                        placed = readRegionInto(*regions->file, i, regions->numRegions, region);
                        if (!placed.ok()) return false;
                        regionIndex.reset();
                        const std::string which = "region " + std::to_string(std::int64_t{i} + 1) +
                                                  " of " + std::to_string(regions->numRegions);
                        if (region.label != got.label) {
                            placed = mismatch(*regions, path,
                                              which + " has label " + std::to_string(region.label) +
                                                  ", its descriptor record label " +
                                                  std::to_string(got.label));
                            return false;
                        }
                        if (heldCount(region.pointCount) != heldCount(got.pointCount)) {
                            placed = mismatch(*regions, path,
                                              which + " has " +
                                                  std::to_string(heldCount(region.pointCount)) +
                                                  " points, its descriptor record " +
                                                  std::to_string(heldCount(got.pointCount)));
                            return false;
                        }
                        places.emplace(
                            PointPlaces{.contour = region.contour,
                                        .piece = regions->piecesOfLabel[region.label]++});
                    }
                    printed = printRecord(got, static_cast<std::size_t>(header.valuesPerPoint),
                                          places, isKey, text, out);
                    recordIndex = i + 1;
                    return printed;
                });
            if (!printed) return -1;
            recordIndex.reset();
            // The rows of the records before a bad one are printed before its line.
            out << text;
            if (!read.ok()) return failAtOnce(out, read.message());
            if (!placed.ok()) return failAtOnce(out, placed.message());
            out.flush();
            return out ? 0 : -1;
        },
        [&](const std::bad_alloc&) {
            // Streamed piece by piece: building the line could fail for the same reason.
            if (regionIndex) {
                printRegionShortage(out,
                                    RegionInHand{.regionIndex = regionIndex,
                                                 .pointCount = heldCount(region.pointCount)},
                                    regions->path);
                out.flush();
                return -1;
            }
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
