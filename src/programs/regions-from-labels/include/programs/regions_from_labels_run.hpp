// The regions-from-labels program's run: a label image in, a region file or GeoJSON out.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>

#include "kit/option_table.hpp"

namespace salient {

// The usage line, printed for any number of arguments but two besides the options.
inline constexpr const char* kRegionsFromLabelsUsageLine =
    "Usage: regions-from-labels labels.png output.region";

// What regions-from-labels' command line asks for (regions_from_labels_run.cpp).
struct RegionsFromLabelsArguments;

// The options regions-from-labels knows besides --help and --version, with their help: --page N,
// --min-points N, --geojson, --connectivity N, --geometry G and --min-area N; any other argument
// is positional. What main's --help and runRegionsFromLabels both read.
extern const std::span<const Option<RegionsFromLabelsArguments>> kRegionsFromLabelsOptions;

// `args` is the argument vector as main receives it: args[0] the program name, then the label
// image (a PNG or TIFF, read as images/label_file.hpp reads it: --page N picks the page of a
// file of several, from 0) and the output to write, with the options anywhere among them.
// The output is a region file unless its name ends in ".geojson" (in any case) or --geojson is
// given: then it is GeoJSON.
// A region file holds one region per piece of each label, as regionsFromLabels gives them
// (labels/label_regions.hpp), through RegionFileWriter; --min-points N (1 or more) leaves out
// the pieces whose contour has fewer than N points.
// GeoJSON holds one Feature per polygon of polygonsFromLabels (labels/label_polygons.hpp), as
// appendPolygonsGeoJson writes them (programs/polygons_geojson.hpp): --connectivity 4|8 (8 unless
// given), --geometry corners|centres (corners unless given), and --min-area N (1 or more), which
// leaves out the pieces of fewer than N pixels.
// Returns 0 when the file is written, having printed nothing, or the one line "Left out K pieces
// of fewer than N points" (a region file) or "... N pixels" (GeoJSON) when some were.
// Otherwise one line on `console` and -1:
//   - the usage line;
//   - "--page needs a whole number of 0 or more (got V)", "--min-points needs a whole number of at
//     least 1 (got V)", "--connectivity needs 4 or 8 (got V)", "--geometry needs corners or
//     centres (got V)", "--min-area needs a whole number of at least 1 (got V)";
//   - "--connectivity is for a GeoJSON output (OUT.geojson, or --geojson)" (and so for the first
//     of --connectivity, --geometry and --min-area given) with a region file; "--min-points is
//     for a region file; a GeoJSON output takes --min-area" with GeoJSON; "--geometry centres
//     traces 8-connected pieces; --connectivity 4 is for --geometry corners";
//   - the label-file reader's lines (more than `maxPixels` pixels refused before a pixel is
//     decoded); "Bad label image F: <detail>" for one that holds no labels;
//   - "Cannot write file OUT: it is the input file F" when the output is the image, found once the
//     output is opened and before it is emptied; the writer's line;
//   - memory that runs out: a line that names what could not be held.
// The output is opened only once every region is traced: a run that fails before leaves it as it
// was (absent stays absent), and a failed write leaves it empty. Never waits for input.
[[nodiscard]] int runRegionsFromLabels(std::span<const char* const> args, std::uint64_t maxPixels,
                                       std::ostream& console);

}  // namespace salient
