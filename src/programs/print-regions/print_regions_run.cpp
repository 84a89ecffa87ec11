// print-regions: the region file is read one region at a time and its rows written as it goes, so
// memory is that of the largest region; the output is opened only once the region count (and with
// --region, the region asked for) is read, so a file that is no region file leaves it alone.
#include "programs/print_regions_run.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "contour/contour_text_writer.hpp"
#include "describe/binary_io.hpp"
#include "describe/region_file.hpp"
#include "describe/region_format.hpp"
#include "describe/region_loop.hpp"
#include "io/file_writer.hpp"
#include "io/same_file.hpp"
#include "io/status.hpp"
#include "kit/command_line.hpp"
#include "kit/option_table.hpp"
#include "kit/output_file.hpp"
#include "kit/program_entry.hpp"
#include "programs/description_run.hpp"

namespace salient {

// What the run writes.
enum class PrintedForm {
    kRows,     // every point of every region, a CSV row each
    kContour,  // one region's points as contour text
};

struct PrintRegionsRequest {
    const char* regionPath = nullptr;
    const char* outputName = nullptr;  // "-" for standard output
    PrintedForm form = PrintedForm::kRows;
    std::int32_t region = 0;  // with kContour, the region written, from 0
};

namespace {

// The name that stands for standard output in place of a file.
constexpr std::string_view kStandardStream = "-";

// A --region value: digits alone, from 0 to 2147483647; none otherwise.
std::optional<std::int32_t> regionNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// --region K: region K written as contour text.
Status readRegionOption(PrintRegionsRequest& request, std::string_view text) {
    const std::optional<std::int32_t> number = regionNumber(text);
    if (!number) {
        return Status::error(
            StatusKind::kUsage,
            "--region needs a whole number of at least 0 (got " + std::string(text) + ")");
    }
    request.form = PrintedForm::kContour;
    request.region = *number;
    return Status();
}

constexpr Option<PrintRegionsRequest> kOptions[] = {
    valueOption<PrintRegionsRequest>("--region", "K", &readRegionOption,
                                     "write region K's points as contour text instead of the CSV")};

}  // namespace

constexpr ProgramDefinition<PrintRegionsRequest> kPrintRegionsProgram{
    .name = "print-regions",
    .usage =
        "Usage: print-regions regions.region [--region K] [output]\n"
        "Prints a region file as CSV, one row per contour point: label, piece (the region's\n"
        "number among the regions of its label, from 0), point (from 0), x, y. With --region K\n"
        "writes region K (counted from 0 in file order) as contour text, which salient-points\n"
        "reads. No output, or -, writes standard output.\n"
        "\n",
    .options = kOptions,
    .closing =
        "\n"
        "Errors go to standard output, or to standard error when the output is standard output.\n"
        "Exit status: 0 on success, 255 on any error.\n",
    .words = OptionWords::kDoubleDash,
};

namespace {

// The positional arguments of `items`, in their order.
std::vector<const char*> positionalOf(std::span<const CommandLineItem> items) {
    std::vector<const char*> positional;
    for (const CommandLineItem& item : items) {
        if (item.kind == CommandLineItem::Kind::kPositional) positional.push_back(item.text);
    }
    return positional;
}

// Whether the output the positional arguments name is standard output, so that console lines
// written there would land among the data.
bool outputIsStandardOutput(std::span<const char* const> positional) {
    return positional.size() < 2 || positional[1] == kStandardStream ||
           isSameFile(STDOUT_FILENO, positional[1]);
}

// The request the command line makes, or its kUsage line.
Result<PrintRegionsRequest> readRequest(std::span<const CommandLineItem> items,
                                        std::span<const char* const> positional) {
    using Kind = CommandLineItem::Kind;
    PrintRegionsRequest request;
    for (const CommandLineItem& item : items) {
        switch (item.kind) {
            case Kind::kPositional:
            case Kind::kHelp:
            case Kind::kVersion:
                // --help and --version are answered by main before the run.
                break;
            case Kind::kOption:
            case Kind::kMissingValue: {
                Status read = applyOption(kPrintRegionsProgram.options, item, request);
                if (!read.ok()) return read;
                break;
            }
            case Kind::kUnknownOption:
            case Kind::kUnexpectedValue:
                return Status::error(StatusKind::kUsage,
                                     "Unknown option " + std::string(item.text));
        }
    }
    if (positional.empty() || positional.size() > 2) {
        return Status::error(StatusKind::kUsage, kPrintRegionsUsageLine);
    }
    request.regionPath = positional[0];
    request.outputName = positional.size() == 2 ? positional[1] : kStandardStream.data();
    return request;
}

// Appends the rows of `region`, the `piece`-th of its label.
void appendRows(FileWriter& out, const RegionRecord& region, std::int32_t piece) {
    std::int32_t point = 0;
    for (const Point& p : region.contour) {
        out.appendNumber(region.label, ',');
        out.appendNumber(piece, ',');
        out.appendNumber(point++, ',');
        out.appendNumber(p.x, ',');
        out.appendNumber(p.y, '\n');
    }
}

// What the memory line names: the region being read, whose pointCount the reader sets as soon
// as it reads it. Kept outside the run, whose locals are gone when the line is printed.
struct Reading {
    std::string regionPath;  // empty until the command line is read
    std::optional<std::int32_t> regionIndex;
    RegionRecord region;
};

// The run once the request is read.
int printRegions(const PrintRegionsRequest& request, Reading& reading, std::ostream& console) {
    const std::string& path = reading.regionPath;
    BinaryReader file(path);
    if (!file.isOpen()) return failAtOnce(console, "Cannot open file " + path + " for reading");
    const Result<std::int32_t> counted = readRegionCount(file);
    if (!counted.ok()) return failAtOnce(console, counted.message());
    const std::int32_t numRegions = counted.value();
    const std::int32_t regionsHeld = numRegions > 0 ? numRegions : 0;
    const bool oneRegion = request.form == PrintedForm::kContour;
    if (oneRegion && request.region >= regionsHeld) {
        const std::string got = " (got " + std::to_string(request.region) + ")";
        if (regionsHeld == 0) {
            return failAtOnce(
                console, "Region file " + path + " holds no region, so --region names none" + got);
        }
        if (regionsHeld == 1) {
            return failAtOnce(console,
                              "Region file " + path + " holds 1 region, so --region takes 0" + got);
        }
        return failAtOnce(console, "Region file " + path + " holds " + std::to_string(regionsHeld) +
                                       " regions, so --region takes 0 to " +
                                       std::to_string(regionsHeld - 1) + got);
    }
    RegionRecord& region = reading.region;
    // The region's memory is reused for the next one, as the shared read loop does.
    const auto readRegionAt = [&](std::int32_t i) {
        region.label = 0;
        region.pointCount = 0;
        region.contour.clear();
        reading.regionIndex = i;
        return readRegionInto(file, i, numRegions, region);
    };
    // With --region, every region up to the one asked for is read before the output is opened.
    if (oneRegion) {
        for (std::int32_t i = 0; i <= request.region; ++i) {
            if (const Status read = readRegionAt(i); !read.ok()) {
                return failAtOnce(console, read.message());
            }
        }
    }

    const bool toStandardOutput = request.outputName == kStandardStream;
    // Opening a FIFO waits for its reader: what the run has said so far is out before it waits.
    console.flush();
    bool isInput = false;
    Result<FileWriter> opened = openOutputApartFrom(request.outputName, file.descriptor(), isInput);
    if (isInput) {
        return failAtOnce(console, "Cannot write file " + std::string(request.outputName) +
                                       ": it is the input file " + path);
    }
    if (!opened.ok()) return failAtOnce(console, opened.message());
    FileWriter out = std::move(opened).value();

    if (oneRegion) {
        appendContourText(out, region.contour);
    } else {
        out.append("label,piece,point,x,y\n");
        std::unordered_map<std::int32_t, std::int32_t> piecesOfLabel;
        for (std::int32_t i = 0; i < numRegions && out.ok(); ++i) {
            if (const Status read = readRegionAt(i); !read.ok()) {
                // Standard output gets the rows before the fault ahead of the line, as a pipe
                // keeps them anyway; a regular file is left empty, so that no valid-looking start
                // of the rows stays.
                if (toStandardOutput) {
                    static_cast<void>(out.close());
                } else {
                    out.discard();
                }
                return failAtOnce(console, read.message());
            }
            appendRows(out, region, piecesOfLabel[region.label]++);
        }
    }
    reading.regionIndex.reset();
    // A failed write or close empties a regular output too; standard output keeps what it took.
    const Status closed = toStandardOutput ? out.close() : out.closeKeeping(0);
    if (!closed.ok()) return failAtOnce(console, closed.message());
    return 0;
}

}  // namespace

int runPrintRegions(std::span<const char* const> args, std::ostream& console,
                    std::ostream& errorConsole) {
    Reading reading;
    // Where the run's lines go, once the command line is read; standard error until then.
    std::ostream* lines = &errorConsole;
    return runReportingShortage(
        [&] {
            const std::vector<CommandLineItem> items = parseCommandLine(args, kPrintRegionsProgram);
            const std::vector<const char*> positional = positionalOf(items);
            // Decided before the first line, so that all of the run's lines go to one stream.
            lines = outputIsStandardOutput(positional) ? &errorConsole : &console;
            std::ostream& shown = *lines;
            const Result<PrintRegionsRequest> request = readRequest(items, positional);
            if (!request.ok()) return failAtOnce(shown, request.message());
            reading.regionPath = request.value().regionPath;
            return printRegions(request.value(), reading, shown);
        },
        [&](const std::bad_alloc&) {
            std::ostream& shown = *lines;
            // Streamed piece by piece: building the line could fail for the same reason.
            if (reading.regionIndex) {
                const std::int32_t count = reading.region.pointCount;
                printRegionShortage(shown,
                                    RegionInHand{.regionIndex = reading.regionIndex,
                                                 .pointCount = count > 0 ? count : 0},
                                    reading.regionPath);
            } else if (!reading.regionPath.empty()) {
                shown << "Not enough memory to open the region file " << reading.regionPath << '\n';
            } else {
                shown << "Not enough memory to hold the command line\n";
            }
            shown.flush();
            return -1;
        });
}

}  // namespace salient
