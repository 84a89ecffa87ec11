// salient-explore's option table, its --help, and the checks of which options go together:
// GNU-style long options ("--name value" or "--name=value", "--" ends them).
#include "programs/explore_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "kit/option_table.hpp"
#include "programs/explore_run.hpp"

// Its one default is the cache entry in src/programs/CMakeLists.txt.
#ifndef SALIENT_BACKGROUND_SIZE_LIMIT
#error "the build defines the largest background image salient-explore embeds"
#endif
// Two macros are needed because # quotes its argument unexpanded. The outer one expands
// SALIENT_BACKGROUND_SIZE_LIMIT first, so the help shows its number and not the macro's name. The
// result is a string literal, which joins the literals beside it in the constexpr option table.
#define SALIENT_STRINGIFY_TEXT(value) #value
#define SALIENT_STRINGIFY(value) SALIENT_STRINGIFY_TEXT(value)

namespace salient {
namespace {

// The whole text is the number a precision argument is read as, with nothing before or after it.
bool isDecimalNumber(std::string_view text) {
    const std::size_t length = decimalNumberLength(text);
    // The zero test is needed as well as the comparison: for an empty text, a length of 0 would
    // equal its size and pass as a number.
    return length != 0 && length == text.size();
}

Status usageError(std::string message) {
    return Status::error(StatusKind::kUsage, std::move(message));
}

// --precisions: a comma-separated list, each item a precision.
Result<std::vector<float>> parsePrecisionList(std::string_view text) {
    std::vector<float> list;
    std::size_t start = 0;
    while (true) {
        // A missing comma gives npos, which the minimum turns into the text's size, so the last
        // item runs to the end. For "1,2.5" the ends found are 1 and 5, giving the items "1" and
        // "2.5".
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        const std::optional<float> precision = readPrecisionArgument(item);
        if (!precision) {
            return usageError("--precisions: '" + std::string(item) +
                              "' is not a precision (a decimal number of at least 0 and below "
                              "1e30)");
        }
        list.push_back(*precision);
        // The end is tested on the comma's position and not on what is left, so "1," still goes
        // round once more with an empty item, which is put to readPrecisionArgument like the
        // others and not dropped.
        if (comma == text.size()) return list;
        start = comma + 1;
    }
}

// --points: a whole number of at least 0, with an optional '+'.
Result<std::size_t> parsePointCount(const std::string& text) {
    std::uint64_t points = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes no leading '+', so one is stepped over here. A second sign is left in
    // place for the digit test below to refuse.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, points);
    // The first test must come before the digit test, which reads *first: an empty text or a lone
    // "+" has no character there. The end test refuses "12x", where reading stops at the x, and ec
    // reports a number past 64 bits. The comparison with SIZE_MAX matters where size_t is narrower
    // than 64 bits, so that the cast below loses nothing.
    if (first == last || !isDigit(*first) || ec != std::errc() || end != last ||
        points > SIZE_MAX) {
        return usageError("--points: '" + text +
                          "' is not a number of points (a whole "
                          "number of at least 0)");
    }
    return static_cast<std::size_t>(points);
}

}  // namespace

// The options as the command line gives them, before the mode's checks.
struct ExploreLine {
    // The option readers write their values straight into this. The other fields serve the checks
    // in parseExploreOptions or wait to be copied, and are not returned themselves.
    ExploreOptions options;
    // readPrecisions sets this; --csv is joined to it from its own flag once the whole line is
    // read.
    bool sweepOption = false;  // --precisions or --csv given
    int modes = 0;             // the distinct modes chosen
    // Flags the table sets, moved into `options` once the line is read.
    bool csv = false;
    bool closed = false;
    bool keptIndices = false;
    bool crop = false;
};

namespace {

// Counts changes of mode, starting from the sweep. "--points 5 --points 9" counts 1 and the later
// value stands, while "--points 5 --svg a.svg" counts 2. Going back to an earlier mode counts
// again, which does no harm as the caller only asks whether the count is above 1.
void chooseMode(ExploreLine& line, ExploreMode mode) {
    if (line.options.mode != mode) ++line.modes;
    line.options.mode = mode;
}

Status readPrecisions(ExploreLine& line, std::string_view text) {
    Result<std::vector<float>> list = parsePrecisionList(text);
    if (!list.ok()) return list.status();
    // A repeated --precisions replaces the earlier list and does not add to it. The mode is left
    // alone, so a clash with --points, --relative or --svg is found after the line is read,
    // whichever came first.
    line.options.sweep.precisions = std::move(list).value();
    line.sweepOption = true;
    return Status();
}

Status readPoints(ExploreLine& line, std::string_view text) {
    const Result<std::size_t> points = parsePointCount(std::string(text));
    if (!points.ok()) return points.status();
    // The mode is chosen only after the value has been accepted, and the same order holds in
    // readRelative and readSvg.
    chooseMode(line, ExploreMode::kPoints);
    line.options.points.most = points.value();
    return Status();
}

Status readRelative(ExploreLine& line, std::string_view view) {
    // std::strtod needs a terminated string, which a view does not promise, so the text is copied
    // first.
    const std::string text(view);
    // Text that is not wholly a number becomes -1, so the range test below refuses it together
    // with real negatives. A number too large for a double comes back from strtod as infinity,
    // which the isfinite test catches.
    const double relative = isDecimalNumber(text) ? std::strtod(text.c_str(), nullptr) : -1;
    if (!std::isfinite(relative) || relative < 0.0) {
        return usageError("--relative: '" + text +
                          "' is not a fraction of the length (a "
                          "decimal number of at least 0)");
    }
    chooseMode(line, ExploreMode::kRelative);
    line.options.relative.fraction = relative;
    line.options.relative.text = text;
    return Status();
}

Status readSvg(ExploreLine& line, std::string_view text) {
    // An empty name is refused before the mode changes, so kSvg is never chosen without a file to
    // write.
    if (text.empty()) return usageError("--svg: the file name is empty");
    chooseMode(line, ExploreMode::kSvg);
    line.options.picture.svgFile = text;
    return Status();
}

Status readPrecision(ExploreLine& line, std::string_view text) {
    // The optional does two jobs: empty here means the text was refused, and set later means that
    // --precision was given. The default is therefore not filled in here, or the check that
    // --precision needs --svg would fire on lines without it.
    line.options.picture.precision = readPrecisionArgument(text);
    if (!line.options.picture.precision) {
        return usageError("--precision: '" + std::string(text) +
                          "' is not a precision (a decimal number "
                          "of at least 0 and below 1e30)");
    }
    return Status();
}

Status readBackground(ExploreLine& line, std::string_view text) {
    // parseExploreOptions takes an empty background to mean that the option was not given, so an
    // empty name must not get through: it would be ignored without a word.
    if (text.empty()) return usageError("--background: the file name is empty");
    line.options.picture.background = text;
    return Status();
}

Status readRegions(ExploreLine& line, std::string_view text) {
    // An empty regionFile later means that there was no --regions, so letting an empty name
    // through would send the line down the path for one contour file.
    if (text.empty()) return usageError("--regions: the file name is empty");
    if (text == kExploreStandardStream) {
        return usageError("--regions: a region file is read by its name, not from standard input");
    }
    line.options.picture.regionFile = text;
    return Status();
}

// A value option calls its reader as the line is applied, while a flag option sets a bool through
// a pointer to a member. Such a pointer cannot reach a nested field like options.picture.crop,
// which is why the flags are plain members of ExploreLine and are copied afterwards. A new flag
// needs a member there, an entry here and a copy in parseExploreOptions.
constexpr Option<ExploreLine> kOptions[] = {
    valueOption<ExploreLine>("--precisions", "LIST", &readPrecisions,
                             "comma-separated precisions for the sweep\n"
                             "(default: 0.25 times the powers of sqrt(2), up to 64)"),
    flagOption<ExploreLine>("--csv", &ExploreLine::csv,
                            "print the sweep as CSV, with a header row"),
    valueOption<ExploreLine>(
        "--points", "N", &readPoints,
        "search by bisection, from 0 to the contour's length, for a precision\n"
        "where the count falls to at most N salient points (the float just\n"
        "below it keeps more); print it and the count it gives. The count\n"
        "need not fall steadily: this is one such precision, not the only one"),
    valueOption<ExploreLine>("--relative", "F", &readRelative,
                             "take F times the contour's length as the precision; print it and\n"
                             "the count it gives"),
    flagOption<ExploreLine>("--closed", &ExploreLine::closed,
                            "approximate the contour as a closed curve, its last point joined\n"
                            "back to its first, in the sweep, --points, --relative and --svg"),
    valueOption<ExploreLine>("--svg", "FILE", &readSvg,
                             "write an SVG picture of the contour and its salient points: the\n"
                             "first a green square, the last a blue ring, the others red dots,\n"
                             "each with its contour index as a tooltip, and written beside it\n"
                             "when there are at most 200 and it overlaps no index written before"),
    valueOption<ExploreLine>("--precision", "P", &readPrecision,
                             "the precision of the picture (default 2.5)"),
    flagOption<ExploreLine>("--kept-indices", &ExploreLine::keptIndices,
                            "show in the picture the contour position each salient point was\n"
                            "kept from, not the first contour point equal to it"),
    valueOption<ExploreLine>("--background", "PNG", &readBackground,
                             "draw the picture over the PNG image the contour was traced from,\n"
                             "in that image's pixels and at its size, the legend below it; the\n"
                             "file is embedded whole and may hold at most\n" SALIENT_STRINGIFY(
                                 SALIENT_BACKGROUND_SIZE_LIMIT) " bytes"),
    flagOption<ExploreLine>("--crop", &ExploreLine::crop,
                            "show only the contour's bounding box of the background, with a\n"
                            "margin of 5% of its larger side (at least 10 pixels) each side,\n"
                            "in the image's pixels; without --background the picture is the\n"
                            "contour's box already, and --crop changes nothing"),
    valueOption<ExploreLine>("--regions", "FILE", &readRegions,
                             "draw with --svg, instead of one contour, every region of a region\n"
                             "file (as describe-regions reads it), at 1:1 in the image's pixels:\n"
                             "each contour a path, its salient points at --precision (default\n"
                             "2.5) dots, its label on it or just above or below it where that\n"
                             "overlaps no label written before. The picture is --background's\n"
                             "size, else the regions' bounding box. As for one contour, each\n"
                             "contour is open unless --closed; a region of no points is left out"),
};

}  // namespace

// The run answers --help and --version itself: a line with a fault is refused first.
constexpr ProgramDefinition<ExploreLine> kExploreProgram{
    .name = "salient-explore",
    .usage =
        "Usage: salient-explore CONTOUR_FILE [options]\n"
        "       salient-explore --regions REGION_FILE --svg FILE [--background PNG] [--precision "
        "P]\n"
        "                       [--closed]\n"
        "Shows what a Douglas-Peucker precision keeps of a contour, to choose the precision to "
        "pass\n"
        "to salient-points. CONTOUR_FILE is a contour text file as salient-points reads it.\n"
        "\n"
        "Without --points, --relative or --svg, prints a sweep: for each precision the number of\n"
        "salient points, the largest and the mean distance of the contour's points from the "
        "polyline\n"
        "through them, and the share of the contour's points kept.\n"
        "\n"
        "Options:\n",
    .options = kOptions,
    .closing =
        "\n"
        "A CONTOUR_FILE of - is standard input, and --svg - writes the picture to standard "
        "output.\n"
        "When the picture goes to standard output under any name, every other line goes to\n"
        "standard error.\n"
        "\n"
        "--points, --relative and --svg exclude each other and the sweep's options; --precision,\n"
        "--kept-indices, --background and --crop belong to --svg; --regions takes no "
        "CONTOUR_FILE,\n"
        "--kept-indices or --crop. Precisions are in pixels, a decimal number with blanks around "
        "it\n"
        "allowed, and held as 32-bit floats, as salient-points holds them: a precision printed\n"
        "here, passed to salient-points as printed (with its --closed when given here), gives the\n"
        "count printed beside it, and the picture's indices are those salient-points writes (with\n"
        "its --kept-indices when given here). Distances and lengths are in pixels; the length is\n"
        "that of the contour as an open polyline, first point to last, or with --closed as a\n"
        "closed one. Without --closed, a contour whose first and last points coincide is\n"
        "approximated as closed, but its distances still follow the open polyline through the\n"
        "vertices as returned, with no segment from the last vertex back to the first; with\n"
        "--closed they follow the closed polygon through them.\n"
        "\n"
        "Exit status: 0 on success, 1 on any error (reported on standard error).\n",
    .words = OptionWords::kAnyDash,
    .helpAlias = "-h",
    .listsVersion = false,
    .optionWidth = 0,
    .helpAnswer = HelpAnswer::kByRun,
};

const std::string& exploreHelp() {
    // The text is built on the first call and kept until the program ends, so the reference
    // returned stays valid and later calls build nothing.
    static const std::string help = helpText(kExploreProgram);
    return help;
}

namespace {

// --regions: what the picture of a region file takes besides it, or the first option it refuses.
Result<ExploreOptions> regionsOptions(ExploreOptions options,
                                      const std::vector<std::string>& positional,
                                      bool sweepOption) {
    // This comes before the test for --svg so that "--regions r --points 5" is told of the clash
    // and not asked for --svg. sweepOption is passed separately because ExploreOptions does not
    // record that --precisions was given.
    if (options.mode == ExploreMode::kPoints || options.mode == ExploreMode::kRelative ||
        sweepOption) {
        return usageError(
            "--regions draws a picture: --points, --relative, --precisions and --csv belong to "
            "one contour file");
    }
    if (options.mode != ExploreMode::kSvg) return usageError("--regions needs --svg");
    if (options.picture.keptIndices) {
        return usageError("--kept-indices belongs to one contour file, not to --regions");
    }
    // --closed, --precision and --background are not tested, as they apply to a region file too.
    if (options.picture.crop)
        return usageError("--crop belongs to one contour file, not to --regions");
    if (!positional.empty()) {
        return usageError("--regions takes no contour file: '" + positional.front() + "' given");
    }
    // kSvg has served to show that --svg was given; kRegions now replaces it. The picture's file,
    // precision and background stay as the readers stored them, and contourFile is left unset.
    options.mode = ExploreMode::kRegions;
    return options;
}

}  // namespace

// Works in three steps: each item is applied in order, stopping at the first fault; the flags are
// copied into the options; then the combinations are checked. The checks wait for the end because
// options may come in any order: "--crop --svg a.svg" is as good as the reverse.
Result<ExploreOptions> parseExploreOptions(std::span<const CommandLineItem> items) {
    using Kind = CommandLineItem::Kind;
    ExploreLine line;
    // This refers into line, so what the readers store through line is seen here as well.
    ExploreOptions& options = line.options;
    std::vector<std::string> positional;
    for (const CommandLineItem& item : items) {
        const std::string name(item.name);
        switch (item.kind) {
            case Kind::kPositional:
                // Names are only collected here, since how many are allowed depends on whether
                // --regions turns up later: none with it, exactly one without.
                positional.emplace_back(item.text);
                continue;
            case Kind::kHelp:
            case Kind::kVersion:
                // Reading goes on after --help or --version, so "--help --bogus" reports the
                // unknown option and does not print the help.
                options.helpOrVersion = true;
                continue;
            case Kind::kUnknownOption:
                return usageError("unknown option '" + name + "'");
            case Kind::kUnexpectedValue:
                return usageError("option '" + name + "' takes no value");
            case Kind::kMissingValue:
                return usageError("option '" + name + "' needs a value");
            case Kind::kOption:
                // Only kOption leaves the switch for applyOption below; the other kinds go on to
                // the next item or return.
                break;
        }
        const Status applied = applyOption(kExploreProgram.options, item, line);
        if (!applied.ok()) return applied;
    }
    options.sweep.csv = line.csv;
    options.closed = line.closed;
    options.picture.keptIndices = line.keptIndices;
    options.picture.crop = line.crop;
    const bool sweepOption = line.sweepOption || line.csv;
    const int modes = line.modes;
    // Help or version skips the checks below, so "--help --crop" is accepted without --svg or a
    // contour file.
    if (options.helpOrVersion) return options;
    // This must come before the --regions branch, as regionsOptions looks only at the last mode
    // chosen: with "--points 5 --svg a.svg" it would see kSvg and miss --points.
    if (modes > 1) return usageError("--points, --relative and --svg exclude each other");
    if (!options.picture.regionFile.empty()) {
        // Region files leave here, so the checks below hold for one contour file only and
        // regionsOptions makes its own.
        return regionsOptions(std::move(options), positional, sweepOption);
    }
    if (sweepOption && options.mode != ExploreMode::kSweep) {
        return usageError(
            "--precisions and --csv belong to the sweep, not to --points, --relative "
            "or --svg");
    }
    // These options shape only the picture, so without one they are refused and not silently
    // ignored. --closed is missing from the list because it applies to the sweep, --points and
    // --relative too.
    if (options.mode != ExploreMode::kSvg) {
        if (options.picture.precision) return usageError("--precision needs --svg");
        if (options.picture.keptIndices) return usageError("--kept-indices needs --svg");
        if (!options.picture.background.empty()) return usageError("--background needs --svg");
        if (options.picture.crop) return usageError("--crop needs --svg");
    }
    if (positional.empty()) return usageError("no contour file given");
    if (positional.size() > 1) {
        // The message names the second file, the first one too many: for "a.txt b.txt" it is
        // b.txt.
        return usageError("more than one contour file given: '" + positional[1] + "'");
    }
    options.contourFile = positional.front();
    return options;
}

}  // namespace salient
