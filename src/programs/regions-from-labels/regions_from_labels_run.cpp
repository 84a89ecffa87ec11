// regions-from-labels: the label image is read and decoded whole, its regions (or polygons) traced,
// and only then is the output opened (and compared with the image it was read from), so a run that
// fails before its last region leaves no output behind. The output is a region file, or GeoJSON
// when its name ends in ".geojson" or --geojson asks for it.
#include "programs/regions_from_labels_run.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "describe/region_file_writer.hpp"
#include "images/label_file.hpp"
#include "io/file_writer.hpp"
#include "io/same_file.hpp"
#include "io/status.hpp"
#include "kit/option_table.hpp"
#include "kit/program_entry.hpp"
#include "labels/label_polygons.hpp"
#include "labels/label_regions.hpp"
#include "programs/image_shortage.hpp"
#include "programs/polygons_geojson.hpp"

namespace salient {

// What the command line asks for.
struct RegionsFromLabelsArguments {
    std::vector<const char*> positional;  // args[0], then the image and the output
    std::optional<std::uint32_t> page;
    std::int32_t minPoints = 0;
    bool geojson = false;  // --geojson
    PolygonTracing polygons;
    // The first of --connectivity, --geometry and --min-area given, which only GeoJSON takes.
    std::string_view polygonOption;
    bool minPointsGiven = false;
};

namespace {

// The largest --min-area: the largest pixel limit a build takes, so no image has more pixels.
constexpr std::uint64_t kMostMinArea = 999'999'999'999'999'999;

// Whether `name` ends in ".geojson", in any case.
bool namesGeoJson(std::string_view name) {
    constexpr std::string_view kExtension = ".geojson";
    if (name.size() < kExtension.size()) return false;
    const std::string_view end = name.substr(name.size() - kExtension.size());
    for (std::size_t k = 0; k < kExtension.size(); ++k) {
        const char c = end[k];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kExtension[k]) {
            return false;
        }
    }
    return true;
}

// The value of `text` when it is digits alone, at most `most`; none for anything else (a sign,
// blanks, nothing at all).
std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t most) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > most) return std::nullopt;
    }
    return value;
}

using Arguments = RegionsFromLabelsArguments;

// The first of the options only GeoJSON takes, for the line that refuses it with a region file.
void notePolygonOption(Arguments& taken, std::string_view name) {
    if (taken.polygonOption.empty()) taken.polygonOption = name;
}

std::string got(std::string_view text) { return " (got " + std::string(text) + ")"; }

Status readPage(Arguments& taken, std::string_view text) {
    const std::optional<std::uint64_t> page =
        wholeNumber(text, std::numeric_limits<std::uint32_t>::max());
    if (!page) {
        return Status::error(StatusKind::kUsage,
                             "--page needs a whole number of 0 or more" + got(text));
    }
    taken.page = static_cast<std::uint32_t>(*page);
    return Status();
}

Status readMinPoints(Arguments& taken, std::string_view text) {
    const std::optional<std::uint64_t> points =
        wholeNumber(text, std::numeric_limits<std::int32_t>::max());
    if (!points || *points == 0) {
        return Status::error(StatusKind::kUsage,
                             "--min-points needs a whole number of at least 1" + got(text));
    }
    taken.minPoints = static_cast<std::int32_t>(*points);
    taken.minPointsGiven = true;
    return Status();
}

Status readConnectivity(Arguments& taken, std::string_view text) {
    notePolygonOption(taken, "--connectivity");
    if (text != "4" && text != "8") {
        return Status::error(StatusKind::kUsage, "--connectivity needs 4 or 8" + got(text));
    }
    taken.polygons.connectivity = text == "4" ? 4 : 8;
    return Status();
}

Status readGeometry(Arguments& taken, std::string_view text) {
    notePolygonOption(taken, "--geometry");
    if (text != "corners" && text != "centres") {
        return Status::error(StatusKind::kUsage, "--geometry needs corners or centres" + got(text));
    }
    taken.polygons.geometry =
        text == "corners" ? PolygonGeometry::kCorners : PolygonGeometry::kCentres;
    return Status();
}

Status readMinArea(Arguments& taken, std::string_view text) {
    notePolygonOption(taken, "--min-area");
    const std::optional<std::uint64_t> area = wholeNumber(text, kMostMinArea);
    if (!area || *area == 0) {
        return Status::error(StatusKind::kUsage,
                             "--min-area needs a whole number of at least 1" + got(text));
    }
    taken.polygons.minArea = *area;
    return Status();
}

constexpr Option<Arguments> kOptions[] = {
    valueOption<Arguments>("--page", "N", &readPage,
                           "read page N (from 0) of a TIFF of several pages, which is otherwise\n"
                           "refused with its page count"),
    valueOption<Arguments>("--min-points", "N", &readMinPoints,
                           "leave out the pieces whose contour has fewer than N points (N >= 1),\n"
                           "and say how many in one line"),
    flagOption<Arguments>("--geojson", &Arguments::geojson,
                          "write GeoJSON whatever the output's name"),
    valueOption<Arguments>("--connectivity", "N", &readConnectivity,
                           "GeoJSON: pieces of pixels that touch at a side or a corner (8, the\n"
                           "default) or at a side only (4)"),
    valueOption<Arguments>("--geometry", "G", &readGeometry,
                           "GeoJSON: rings through pixel corners (corners, the default), or\n"
                           "through pixel centres (centres: each exterior the region contour)"),
    valueOption<Arguments>("--min-area", "N", &readMinArea,
                           "GeoJSON: leave out the pieces of fewer than N pixels (N >= 1), and\n"
                           "say how many in one line"),
};

}  // namespace

const std::span<const Option<RegionsFromLabelsArguments>> kRegionsFromLabelsOptions = kOptions;

namespace {

// The table's rules, for the parse; main's definition holds the help.
constexpr ProgramDefinition<Arguments> kCommandLine{
    .name = {}, .usage = {}, .options = kOptions, .closing = {}};

Result<Arguments> parseArguments(std::span<const char* const> args) {
    using Kind = CommandLineItem::Kind;
    Arguments taken;
    if (!args.empty()) taken.positional.push_back(args[0]);
    for (const CommandLineItem& item : parseCommandLine(args, kCommandLine)) {
        if (item.kind != Kind::kOption && item.kind != Kind::kMissingValue) {
            taken.positional.push_back(item.text);
            continue;
        }
        Status read = applyOption(kCommandLine.options, item, taken);
        if (!read.ok()) return read;
    }
    return taken;
}

// How far the run had come: what its memory line names.
struct Progress {
    LabelFileReading reading;
    bool tracing = false;                // the image is decoded and its labels being traced
    std::optional<std::size_t> regions;  // the regions traced, once they are
    const char* traced = "regions";      // what they are: "regions" or "polygons"
};

// The one line of memory that ran out, streamed piece by piece (building it in a string could
// fail for the same reason).
void printShortage(std::ostream& console, const Progress& progress, const char* imagePath) {
    if (progress.regions) {
        console << "Not enough memory to write the " << *progress.regions << ' ' << progress.traced
                << " of " << imagePath << '\n';
    } else if (progress.tracing) {
        console << "Not enough memory to trace the labels of " << imagePath << '\n';
    } else {
        printImageReadingShortage(console, progress.reading, imagePath);
    }
    console.flush();
}

// The traced regions, written to `outputName` unless it is the image.
int writeRegions(const LabelRegions& regions, const char* outputName, const char* imagePath,
                 const std::optional<FileIdentity>& image, std::ostream& console) {
    constexpr std::size_t kMostInt32 = std::numeric_limits<std::int32_t>::max();
    if (regions.size() > kMostInt32) {
        return failAtOnce(console, "Bad label image " + std::string(imagePath) + ": its " +
                                       std::to_string(regions.size()) +
                                       " regions are more than a region file holds");
    }
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (regions.contour(i).size() > kMostInt32) {
            return failAtOnce(console, "Bad label image " + std::string(imagePath) +
                                           ": a piece of label " +
                                           std::to_string(regions.labels[i]) + " has a border of " +
                                           std::to_string(regions.contour(i).size()) +
                                           " points, more than a region holds");
        }
    }
    std::vector<FileIdentity> inputs;
    if (image) inputs.push_back(*image);
    std::optional<std::size_t> matched;
    Result<RegionFileWriter> created = RegionFileWriter::createApartFrom(
        outputName, static_cast<std::int32_t>(regions.size()), inputs, matched);
    if (matched) {
        return failAtOnce(console, "Cannot write file " + std::string(outputName) +
                                       ": it is the input file " + imagePath);
    }
    if (!created.ok()) return failAtOnce(console, created.message());
    RegionFileWriter out = std::move(created).value();
    for (std::size_t i = 0; i < regions.size() && out.ok(); ++i) {
        out.writeRegion(regions.labels[i], regions.contour(i));
    }
    if (const Status closed = out.close(); !closed.ok())
        return failAtOnce(console, closed.message());
    return 0;
}

// The traced polygons, written to `outputName` as GeoJSON unless it is the image; a failed write
// leaves it empty.
int writePolygons(const LabelPolygons& polygons, const char* outputName, const char* imagePath,
                  const std::optional<FileIdentity>& image, std::ostream& console) {
    std::vector<FileIdentity> inputs;
    if (image) inputs.push_back(*image);
    std::optional<std::size_t> matched;
    Result<FileWriter> created = FileWriter::createApartFrom(outputName, inputs, matched);
    if (matched) {
        return failAtOnce(console, "Cannot write file " + std::string(outputName) +
                                       ": it is the input file " + imagePath);
    }
    if (!created.ok()) return failAtOnce(console, created.message());
    FileWriter out = std::move(created).value();
    appendPolygonsGeoJson(out, polygons);
    if (const Status closed = out.closeKeeping(0); !closed.ok()) {
        return failAtOnce(console, closed.message());
    }
    return 0;
}

// The run of a GeoJSON output, once the arguments are checked.
int runPolygons(const Arguments& arguments, std::uint64_t maxPixels, Progress& progress,
                std::ostream& console) {
    const char* imagePath = arguments.positional[1];
    const char* outputName = arguments.positional[2];
    LabelPolygons polygons;
    {
        // The pixels are let go once traced, before the output is written.
        Result<LabelPixels> image = readLabelFile(
            imagePath, {.maxPixels = maxPixels, .page = arguments.page}, progress.reading);
        if (!image.ok()) return failAtOnce(console, image.message());
        progress.tracing = true;
        Result<LabelPolygons> traced = polygonsFromLabels(image.value().view(), arguments.polygons);
        if (!traced.ok()) {
            return failAtOnce(
                console, "Bad label image " + std::string(imagePath) + ": " + traced.message());
        }
        polygons = std::move(traced).value();
    }
    progress.regions = polygons.size();
    progress.traced = "polygons";
    const int written =
        writePolygons(polygons, outputName, imagePath, progress.reading.identity, console);
    if (written == 0 && polygons.leftOut > 0) {
        console << "Left out " << polygons.leftOut << (polygons.leftOut == 1 ? " piece" : " pieces")
                << " of fewer than " << arguments.polygons.minArea << " pixels\n";
        console.flush();
    }
    return written;
}

}  // namespace

int runRegionsFromLabels(std::span<const char* const> args, std::uint64_t maxPixels,
                         std::ostream& console) {
    Result<Arguments> parsed = parseArguments(args);
    if (!parsed.ok()) return failAtOnce(console, parsed.message());
    const Arguments arguments = std::move(parsed).value();
    if (arguments.positional.size() != 3) return failAtOnce(console, kRegionsFromLabelsUsageLine);
    const char* imagePath = arguments.positional[1];
    const char* outputName = arguments.positional[2];
    const bool geojson = arguments.geojson || namesGeoJson(outputName);
    if (!geojson && !arguments.polygonOption.empty()) {
        return failAtOnce(console, std::string(arguments.polygonOption) +
                                       " is for a GeoJSON output (OUT.geojson, or --geojson)");
    }
    if (geojson && arguments.minPointsGiven) {
        return failAtOnce(console,
                          "--min-points is for a region file; a GeoJSON output takes --min-area");
    }
    if (arguments.polygons.geometry == PolygonGeometry::kCentres &&
        arguments.polygons.connectivity == 4) {
        return failAtOnce(console,
                          "--geometry centres traces 8-connected pieces; --connectivity 4 is for "
                          "--geometry corners");
    }
    Progress progress;
    return runReportingShortage(
        [&] {
            if (geojson) return runPolygons(arguments, maxPixels, progress, console);
            LabelRegions regions;
            {
                // The pixels are let go once traced, before the output is written.
                Result<LabelPixels> image = readLabelFile(
                    imagePath, {.maxPixels = maxPixels, .page = arguments.page}, progress.reading);
                if (!image.ok()) return failAtOnce(console, image.message());
                progress.tracing = true;
                Result<LabelRegions> traced =
                    regionsFromLabels(image.value().view(), {.minPoints = arguments.minPoints});
                if (!traced.ok()) {
                    return failAtOnce(console, "Bad label image " + std::string(imagePath) + ": " +
                                                   traced.message());
                }
                regions = std::move(traced).value();
            }
            progress.regions = regions.size();
            const int written =
                writeRegions(regions, outputName, imagePath, progress.reading.identity, console);
            if (written == 0 && regions.leftOut > 0) {
                console << "Left out " << regions.leftOut
                        << (regions.leftOut == 1 ? " piece" : " pieces") << " of fewer than "
                        << arguments.minPoints << " points\n";
                console.flush();
            }
            return written;
        },
        [&](const std::bad_alloc&) {
            printShortage(console, progress, imagePath);
            return -1;
        });
}

}  // namespace salient
