// The salient-explore run: GNU-style long options ("--name value" or "--name=value", "--" ends
// them), the contour, then one of the sweep, the point-count search, the relative precision or the
// picture; or the picture of every region of a region file.
#include "programs/explore_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "describe/region_file.hpp"
#include "explore/contour_svg.hpp"
#include "explore/png_image.hpp"
#include "explore/polyline_distance.hpp"
#include "explore/precision_search.hpp"
#include "explore/regions_svg.hpp"
#include "io/io.hpp"
#include "kit/command_line.hpp"
#include "kit/program_entry.hpp"

// Its one default is the cache entry in src/programs/CMakeLists.txt.
#ifndef SALIENT_BACKGROUND_SIZE_LIMIT
#error "the build defines the largest background image salient-explore embeds"
#endif
// The two levels are needed because # takes its argument unexpanded. SALIENT_STRINGIFY expands the
// limit first and passes the result on, so a limit of 1000 gives "1000"; with one level the help
// would show the macro's own name.
#define SALIENT_STRINGIFY_TEXT(value) #value
#define SALIENT_STRINGIFY(value) SALIENT_STRINGIFY_TEXT(value)

namespace salient {

// The pieces are joined at compile time, with the limit spelled as the build spells it. The text
// repeats rules kept elsewhere, such as the default precision 2.5 in drawPicture and drawRegions
// and the exclusions in parseOptions, so a change there needs one here.
const char* const kExploreHelp =
    "Usage: salient-explore CONTOUR_FILE [options]\n"
    "       salient-explore --regions REGION_FILE --svg FILE [--background PNG] [--precision P]\n"
    "                       [--closed]\n"
    "Shows what a Douglas-Peucker precision keeps of a contour, to choose the precision to pass\n"
    "to salient-points. CONTOUR_FILE is a contour text file as salient-points reads it.\n"
    "\n"
    "Without --points, --relative or --svg, prints a sweep: for each precision the number of\n"
    "salient points, the largest and the mean distance of the contour's points from the polyline\n"
    "through them, and the share of the contour's points kept.\n"
    "\n"
    "Options:\n"
    "  --precisions LIST  comma-separated precisions for the sweep\n"
    "                     (default: 0.25 times the powers of sqrt(2), up to 64)\n"
    "  --csv              print the sweep as CSV, with a header row\n"
    "  --points N         search by bisection, from 0 to the contour's length, for a precision\n"
    "                     where the count falls to at most N salient points (the float just\n"
    "                     below it keeps more); print it and the count it gives. The count\n"
    "                     need not fall steadily: this is one such precision, not the only one\n"
    "  --relative F       take F times the contour's length as the precision; print it and\n"
    "                     the count it gives\n"
    "  --closed           approximate the contour as a closed curve, its last point joined\n"
    "                     back to its first, in the sweep, --points, --relative and --svg\n"
    "  --svg FILE         write an SVG picture of the contour and its salient points: the\n"
    "                     first a green square, the last a blue ring, the others red dots,\n"
    "                     each with its contour index as a tooltip, and written beside it\n"
    "                     when there are at most 200 and it overlaps no index written before\n"
    "  --precision P      the precision of the picture (default 2.5)\n"
    "  --kept-indices     show in the picture the contour position each salient point was\n"
    "                     kept from, not the first contour point equal to it\n"
    "  --background PNG   draw the picture over the PNG image the contour was traced from,\n"
    "                     in that image's pixels and at its size, the legend below it; the\n"
    "                     file is embedded whole and may hold at most\n"
    "                     " SALIENT_STRINGIFY(SALIENT_BACKGROUND_SIZE_LIMIT) " bytes\n"
    "  --crop             show only the contour's bounding box of the background, with a\n"
    "                     margin of 5% of its larger side (at least 10 pixels) each side,\n"
    "                     in the image's pixels; without --background the picture is the\n"
    "                     contour's box already, and --crop changes nothing\n"
    "  --regions FILE     draw with --svg, instead of one contour, every region of a region\n"
    "                     file (as describe-regions reads it), at 1:1 in the image's pixels:\n"
    "                     each contour a path, its salient points at --precision (default\n"
    "                     2.5) dots, its label on it or just above or below it where that\n"
    "                     overlaps no label written before. The picture is --background's\n"
    "                     size, else the regions' bounding box. As for one contour, each\n"
    "                     contour is open unless --closed; a region of no points is left out\n"
    "  -h, --help         print this help and exit\n"
    "\n"
    "A CONTOUR_FILE of - is standard input, and --svg - writes the picture to standard output.\n"
    "When the picture goes to standard output under any name, every other line goes to\n"
    "standard error.\n"
    "\n"
    "--points, --relative and --svg exclude each other and the sweep's options; --precision,\n"
    "--kept-indices, --background and --crop belong to --svg; --regions takes no CONTOUR_FILE,\n"
    "--kept-indices or --crop. Precisions are in pixels, a decimal number with blanks around it\n"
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
    "Exit status: 0 on success, 1 on any error (reported on standard error).\n";

namespace {

constexpr const char* kProgram = "salient-explore";
// As a contour file this means standard input and as the picture's file standard output; --regions
// refuses it.
constexpr std::string_view kStandardStream = "-";
// The largest background file a picture embeds, in bytes.
constexpr std::uint64_t kBackgroundSizeLimit = SALIENT_BACKGROUND_SIZE_LIMIT;

// kSweep is what remains when no option chooses a mode. kRegions is not chosen by an option
// directly: --regions comes with --svg, so the mode is kSvg until regionsOptions has checked the
// rest and changes it.
enum class Mode { kSweep, kPoints, kRelative, kSvg, kRegions };

// applyOption fills this in the order of the command line, and parseOptions judges combinations
// once the line is read. The optional fields keep "not given" apart from a given value, which
// matters because 0 is a valid precision.
struct Options {
    bool helpOrVersion = false;  // the run then only answers it
    std::string contourFile;
    Mode mode = Mode::kSweep;
    std::optional<std::vector<float>> precisions;
    bool csv = false;
    // 0 can also be asked for, so the mode, not this value, tells whether --points was given.
    std::size_t points = 0;
    double relative = 0.0;
    std::string relativeText;  // as given, for messages
    std::string svgFile;
    std::optional<float> precision;
    bool closed = false;
    bool keptIndices = false;
    std::string background;  // "": none
    bool crop = false;
    std::string regionFile;  // "--regions"; "": none
};

// The whole text is the number a precision argument is read as, with nothing before or after it.
bool isDecimalNumber(std::string_view text) {
    const std::size_t length = decimalNumberLength(text);
    // A length of 0 means no number was found, which also refuses an empty text. For "2.5x" the
    // number ends before the text does, so the sizes differ.
    return length != 0 && length == text.size();
}

// The options salient-explore knows besides --help (-h) and --version.
constexpr OptionRule kOptionRules[] = {
    {.name = "--precisions", .takesValue = true},    {.name = "--points", .takesValue = true},
    {.name = "--relative", .takesValue = true},      {.name = "--svg", .takesValue = true},
    {.name = "--precision", .takesValue = true},     {.name = "--background", .takesValue = true},
    {.name = "--csv", .takesValue = false},          {.name = "--closed", .takesValue = false},
    {.name = "--kept-indices", .takesValue = false}, {.name = "--crop", .takesValue = false},
    {.name = "--regions", .takesValue = true},
};
constexpr CommandLineRules kCommandLineRules{
    .options = kOptionRules, .words = OptionWords::kAnyDash, .helpAlias = "-h"};

// The message carries no program name: runSalientExplore puts it in front and adds the hint about
// --help.
Status usageError(std::string message) {
    return Status::error(StatusKind::kUsage, std::move(message));
}

// --precisions: a comma-separated list, each item a precision.
Result<std::vector<float>> parsePrecisionList(std::string_view text) {
    std::vector<float> list;
    std::size_t start = 0;
    // One item is read before the end is tested, so an empty text, a doubled comma and a trailing
    // comma each hand an empty item to readPrecisionArgument instead of being passed over.
    while (true) {
        // With no comma left, find gives npos, the largest size_t, and min turns it into the
        // text's end. For "1,2" the first item ends at 1; the second starts at 2 and ends at 3,
        // the size, which finishes the list.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        const std::optional<float> precision = readPrecisionArgument(item);
        if (!precision) {
            return usageError("--precisions: '" + std::string(item) +
                              "' is not a precision (a decimal number of at least 0 and below "
                              "1e30)");
        }
        list.push_back(*precision);
        if (comma == text.size()) return list;
        // A comma found lies inside the text, so the new start is at most its size and substr
        // stays in range even after a trailing comma.
        start = comma + 1;
    }
}

// --points: a whole number of at least 0, with an optional '+'.
Result<std::size_t> parsePointCount(const std::string& text) {
    std::uint64_t points = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes no plus sign, so one is stepped over by hand.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, points);
    // The emptiness test has to come before *first is read; it catches "" and "+". The digit test
    // refuses a second sign, as in "++5". An error code covers numbers beyond 64 bits, end != last
    // covers text after the digits, as in "12a", and the last comparison keeps the cast below from
    // losing bits where size_t is narrower.
    if (first == last || !isDigit(*first) || ec != std::errc() || end != last ||
        points > SIZE_MAX) {
        return usageError("--points: '" + text +
                          "' is not a number of points (a whole "
                          "number of at least 0)");
    }
    return static_cast<std::size_t>(points);
}

// One option with its value into `options`; `modes` counts the distinct modes chosen.
Status applyOption(std::string_view name, const std::string& text, Options& options,
                   bool& sweepOption, int& modes) {
    // The count rises when the mode changes, so --svg given twice counts once and the later value
    // stands, while --svg with --points makes at least 2. parseOptions refuses anything above 1.
    const auto chooseMode = [&](Mode mode) {
        if (options.mode != mode) ++modes;
        options.mode = mode;
    };
    if (name == "--csv") {
        options.csv = true;
        // Just recorded here, because an option that chooses another mode may still follow on the
        // line.
        sweepOption = true;
    } else if (name == "--closed") {
        options.closed = true;
    } else if (name == "--kept-indices") {
        options.keptIndices = true;
    } else if (name == "--crop") {
        options.crop = true;
    } else if (name == "--precisions") {
        Result<std::vector<float>> list = parsePrecisionList(text);
        if (!list.ok()) return list.status();
        options.precisions = std::move(list).value();
        sweepOption = true;
    } else if (name == "--points") {
        const Result<std::size_t> points = parsePointCount(text);
        if (!points.ok()) return points.status();
        chooseMode(Mode::kPoints);
        options.points = points.value();
    } else if (name == "--relative") {
        // strtod alone would skip leading blanks and stop quietly at trailing text, so the whole
        // text is checked first. The -1 stands for a refused text and falls under the range test
        // below, which also refuses a negative number and one so large that strtod returns
        // infinity.
        const double relative = isDecimalNumber(text) ? std::strtod(text.c_str(), nullptr) : -1;
        if (!std::isfinite(relative) || relative < 0.0) {
            return usageError("--relative: '" + text +
                              "' is not a fraction of the length (a "
                              "decimal number of at least 0)");
        }
        chooseMode(Mode::kRelative);
        options.relative = relative;
        options.relativeText = text;
    } else if (name == "--svg") {
        if (text.empty()) return usageError("--svg: the file name is empty");
        chooseMode(Mode::kSvg);
        options.svgFile = text;
    } else if (name == "--background") {
        // In Options an empty name means no background, so accepting one would drop the option
        // without a word. The same holds for --regions below.
        if (text.empty()) return usageError("--background: the file name is empty");
        options.background = text;
    } else if (name == "--regions") {
        if (text.empty()) return usageError("--regions: the file name is empty");
        if (text == kStandardStream) {
            return usageError(
                "--regions: a region file is read by its name, not from standard input");
        }
        options.regionFile = text;
    } else {
        // This branch takes the one name left, --precision. A name added to kOptionRules needs a
        // branch of its own above, or its value would be read here as a precision.
        options.precision = readPrecisionArgument(text);
        if (!options.precision) {
            return usageError("--precision: '" + text +
                              "' is not a precision (a decimal number "
                              "of at least 0 and below 1e30)");
        }
    }
    return Status();
}

// --regions: what the picture of a region file takes besides it, or the first option it refuses.
Result<Options> regionsOptions(Options options, const std::vector<std::string>& positional,
                               bool sweepOption) {
    // A sweep option is tested apart from the mode because it leaves the mode as it was.
    if (options.mode == Mode::kPoints || options.mode == Mode::kRelative || sweepOption) {
        return usageError(
            "--regions draws a picture: --points, --relative, --precisions and --csv belong to "
            "one contour file");
    }
    // After the first test the mode can be kSweep or kSvg, so this refuses exactly the line
    // without --svg.
    if (options.mode != Mode::kSvg) return usageError("--regions needs --svg");
    if (options.keptIndices) {
        return usageError("--kept-indices belongs to one contour file, not to --regions");
    }
    if (options.crop) return usageError("--crop belongs to one contour file, not to --regions");
    if (!positional.empty()) {
        return usageError("--regions takes no contour file: '" + positional.front() + "' given");
    }
    // Changed last, once nothing is left to refuse. explore, pictureIsStandardOutput and
    // pictureIsAnInput branch on this value; contourFile stays empty in this mode.
    options.mode = Mode::kRegions;
    return options;
}

// The options of `items`, or the first fault met, in the order of the line.
Result<Options> parseOptions(std::span<const CommandLineItem> items) {
    using Kind = CommandLineItem::Kind;
    Options options;
    std::vector<std::string> positional;
    bool sweepOption = false;
    int modes = 0;
    // Faults of a single item end the loop at once, so the first on the line is the one reported.
    // Rules about combinations wait until after the loop, since options may come in any order.
    for (const CommandLineItem& item : items) {
        const std::string name(item.name);
        switch (item.kind) {
            case Kind::kPositional:
                positional.emplace_back(item.text);
                continue;
            case Kind::kHelp:
            case Kind::kVersion:
                // The loop goes on, so a fault in a later item is still reported instead of the
                // help.
                options.helpOrVersion = true;
                continue;
            case Kind::kUnknownOption:
                return usageError("unknown option '" + name + "'");
            case Kind::kUnexpectedValue:
                return usageError("option '" + name + "' takes no value");
            case Kind::kMissingValue:
                return usageError("option '" + name + "' needs a value");
            case Kind::kOption:
                break;
        }
        const Status applied =
            applyOption(item.name, std::string(item.value), options, sweepOption, modes);
        if (!applied.ok()) return applied;
    }
    // Asking for help skips the rules on combinations, which is why --help needs no contour file.
    if (options.helpOrVersion) return options;
    // Checked before --regions is looked at, so regionsOptions can count on one chosen mode at
    // most.
    if (modes > 1) return usageError("--points, --relative and --svg exclude each other");
    if (!options.regionFile.empty()) {
        return regionsOptions(std::move(options), positional, sweepOption);
    }
    if (sweepOption && options.mode != Mode::kSweep) {
        return usageError(
            "--precisions and --csv belong to the sweep, not to --points, --relative "
            "or --svg");
    }
    // Each of these options has a mark for "not given" (an empty optional, false or an empty
    // name), so giving one without --svg is refused rather than ignored. --closed is not among
    // them, as it applies in every mode.
    if (options.mode != Mode::kSvg) {
        if (options.precision) return usageError("--precision needs --svg");
        if (options.keptIndices) return usageError("--kept-indices needs --svg");
        if (!options.background.empty()) return usageError("--background needs --svg");
        if (options.crop) return usageError("--crop needs --svg");
    }
    if (positional.empty()) return usageError("no contour file given");
    if (positional.size() > 1) {
        // The second name is shown because it is the first one too many.
        return usageError("more than one contour file given: '" + positional[1] + "'");
    }
    options.contourFile = positional.front();
    return options;
}

// A contour read, with the identity of the file it was read from (none for a standard input
// that is no regular file: a terminal or /dev/null may be standard output too).
struct LoadedContour {
    Contour contour;
    std::optional<FileIdentity> identity;
};

// `count` is set as soon as the contour's count is read, before its points are. A file that holds
// more after its points gets its note on `err`, before any line about its contour.
Result<LoadedContour> loadContour(const std::string& fileName, std::optional<std::int32_t>& count,
                                  std::ostream& err) {
    // Owns the descriptor of a named file until the function returns; fd below borrows its number.
    // For standard input it stays empty, so descriptor 0 is not closed here.
    UniqueFd opened;
    const bool standard = fileName == kStandardStream;
    if (!standard) {
        Result<UniqueFd> input = openContourFile(fileName);
        if (!input.ok()) return input.status();
        opened = std::move(input).value();
    }
    const int fd = standard ? STDIN_FILENO : opened.get();
    LoadedContour loaded;
    struct stat info {};
    // A named file is asked for its identity whatever its type, standard input when it is a
    // regular file. openPicture later compares this identity with the picture's file.
    if (!standard || (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))) {
        loaded.identity = identityOf(fd);
    }
    // The caller passes a field of its Holding as count, so if memory runs out while the points
    // are read, the shortage's line can still say how many there were.
    Result<ContourText> text = readContourText(fd, fileName, count);
    if (!text.ok()) return text.status();
    ContourText read = std::move(text).value();
    if (const std::optional<std::string> note = contourTextRestNote(read, fileName)) {
        err << kProgram << ": " << *note << '\n';
    }
    // Refusing an empty contour here means that the sweep, the searches and the picture start from
    // at least one point.
    if (read.contour.empty()) {
        return Status::error(
            StatusKind::kBadData,
            fileName + ": the contour has no points (count " + std::to_string(read.count) + ")");
    }
    // Tested once after loading, before anything approximates the contour, so the later steps need
    // no check of their own. drawRegions makes the same test for each region with points.
    if (spreadStatus(read.contour) == ApproximationStatus::kSpreadTooWide) {
        return Status::error(StatusKind::kBadData, fileName + ": the contour's points " +
                                                       std::string(kSpreadTooWideReason));
    }
    loaded.contour = std::move(read.contour);
    return loaded;
}

// Longer results are cut to 63 characters and a null, never written past the buffer. fixed(2.5, 3)
// gives "2.500".
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void printSweep(const std::vector<SweepRow>& rows, bool csv, std::ostream& out) {
    const std::vector<std::string> header = {"precision", "points", "max_distance", "mean_distance",
                                             "kept_share"};
    // Values are turned into text once, under the header as row 0. Both output forms print these
    // cells, so a column added to the header needs a cell in each row, and the widths are sized by
    // the header.
    std::vector<std::vector<std::string>> table = {header};
    for (const SweepRow& row : rows) {
        table.push_back({formatPrecision(row.precision), std::to_string(row.points),
                         fixed(row.largestDistance, 3), fixed(row.meanDistance, 3),
                         fixed(row.keptShare, 4)});
    }
    // The CSV form returns before the widths are measured, so its cells carry no padding.
    if (csv) {
        for (const auto& cells : table) {
            for (std::size_t c = 0; c < cells.size(); ++c) out << (c ? "," : "") << cells[c];
            out << '\n';
        }
        return;
    }
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& cells : table) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            widths[c] = std::max(widths[c], cells[c].size());
        }
    }
    for (const auto& cells : table) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c) line += "  ";
            // Padding goes in front, which lines numbers up on their right edge. "0.750" under
            // "max_distance" gets 12 - 5 = 7 blanks if nothing in the column is longer. The width
            // is at least the size of every cell in the column, so the difference is never
            // negative.
            line.append(widths[c] - cells[c].size(), ' ');
            line += cells[c];
        }
        out << line << '\n';
    }
}

void printPointsSearch(const PointsSearch& search, std::size_t target, const Contour& contour,
                       std::ostream& out) {
    const std::string asked = std::to_string(target);
    // There is no default branch, and each outcome fills the line from other fields of search:
    // countBelow and approximations are read for kFound alone.
    switch (search.outcome) {
        case PointsSearchOutcome::kFound:
            out << "precision " << formatPrecision(search.precision) << " gives " << search.count
                << " salient points (at most " << asked << " asked; the float just below it gives "
                << search.countBelow << ", found by bisection in " << search.approximations
                << " approximations)\n";
            break;
        case PointsSearchOutcome::kBelowTwo:
            out << "not searched: at most " << asked
                << " salient points asked, and an approximation always keeps the contour's end "
                   "points\n";
            break;
        case PointsSearchOutcome::kBelowOne:
            out << "not searched: at most " << asked
                << " salient points asked, and a closed approximation always keeps a point\n";
            break;
        // Precision 0 already meets the target, so the contour's size is shown beside the count to
        // explain why.
        case PointsSearchOutcome::kAllPointsWithin:
            out << "precision 0 gives " << search.count << " salient points, already at most "
                << asked << " (the contour has " << contour.size() << " points)\n";
            break;
        // Here search.precision is the upper end of the search, the contour's length, and
        // search.count is what that length gives, still above the target. The wording speaks of
        // precisions tried, because the count need not fall steadily between them.
        case PointsSearchOutcome::kNoneWithinLength:
            out << "no precision found: up to the contour's length, precision "
                << formatPrecision(search.precision) << ", every one tried gives more than "
                << asked << " salient points; the length gives " << search.count << "\n";
            break;
    }
}

// What the run holds when memory runs out, so that its one line says what could not be held.
struct Holding {
    enum class What {
        kCommandLine,
        kContourFile,
        kContour,
        kBackground,
        kRegionFile,     // a region of it read, or its count
        kRegion,         // a region read and drawn
        kRegionsPicture  // the whole picture of the regions made
    };
    // The starting value fits the first thing done, reading the command line, when there are no
    // options to name yet.
    What what = What::kCommandLine;
    // Null until explore sets it. printShortage reads through it for every value but kCommandLine,
    // so it has to be set before what is changed.
    const Options* options = nullptr;
    std::optional<std::int32_t> count;  // kContourFile: the contour's count, once read
    std::size_t points = 0;             // the contour's, once read
    // --regions: the file's count once read, the regions done, and the one in hand (its
    // pointCount set as soon as read), kept here so that the shortage's line can name it.
    std::optional<std::int32_t> numRegions;
    // The region in hand is number regionsDone + 1: with 2 done, a shortage names region 3.
    std::int32_t regionsDone = 0;
    // One record serves for every region of the file, and readRegionFile fills it in place.
    RegionRecord region;
};

// Streamed piece by piece: building the line in a string could fail for the same reason.
void printShortage(const Holding& holding, std::ostream& err) {
    err << kProgram << ": Not enough memory ";
    switch (holding.what) {
        case Holding::What::kCommandLine:
            err << "to hold the command line";
            break;
        case Holding::What::kContourFile:
            // The count is known once the file's count has been read. Before that the line can
            // speak of reading the file but not of its points.
            if (holding.count) {
                err << "for the " << *holding.count << " points of "
                    << holding.options->contourFile;
            } else {
                err << "to read the contour file " << holding.options->contourFile;
            }
            break;
        case Holding::What::kContour:
            err << "for the " << holding.points << " points of " << holding.options->contourFile;
            break;
        case Holding::What::kBackground:
            err << "to hold the background image " << holding.options->background;
            break;
        case Holding::What::kRegionFile:
        case Holding::What::kRegion:
            // Three stages are told apart: the file's region count not yet read, a region whose
            // point count is known, and a region whose point count is still 0. Widening to 64 bits
            // before adding 1 keeps the largest count from overflowing.
            if (!holding.numRegions) {
                err << "to open the region file " << holding.options->regionFile;
            } else if (holding.region.pointCount > 0) {
                err << "for the " << holding.region.pointCount << " points of region "
                    << std::int64_t{holding.regionsDone} + 1 << " of "
                    << holding.options->regionFile;
            } else {
                err << "to read region " << std::int64_t{holding.regionsDone} + 1 << " of "
                    << holding.options->regionFile;
            }
            break;
        case Holding::What::kRegionsPicture:
            err << "for the picture of the " << holding.regionsDone << " regions of "
                << holding.options->regionFile;
            break;
    }
    err << '\n';
}

// --relative: the precision that fraction of the contour's length gives, and its count.
int printRelative(const Options& options, const Contour& contour, std::ostream& out,
                  std::ostream& err) {
    // The length has to follow the same choice as the approximation. The closed length adds the
    // segment from the last point back to the first: for three corners of a unit square it is 2
    // plus the square root of 2, where the open length is 2.
    const double length = options.closed ? closedContourLength(contour) : contourLength(contour);
    const char* const lengthName = options.closed ? "closed length" : "length";
    const double wanted = options.relative * length;
    // Narrowed to the nearest float, as salient-points narrows its argument.
    const float precision = wanted < 1e30 ? static_cast<float>(wanted) : HUGE_VALF;
    // The conversion above replaces anything not below 1e30, a NaN included, with HUGE_VALF,
    // because converting a double beyond float's range is undefined. An infinity is no usable
    // precision, so such values end here with the typed fraction and the length that made them too
    // large.
    if (!isUsablePrecision(precision)) {
        err << kProgram << ": --relative " << options.relativeText << " times the " << lengthName
            << " " << fixed(length, 3) << " is not a precision below 1e30\n";
        return 1;
    }
    // The precision printed is the narrowed float that the count was made with, not the double
    // before it, so passing it on gives the same count.
    out << "precision " << formatPrecision(precision) << " (" << options.relativeText << " of the "
        << lengthName << " " << fixed(length, 3) << ") gives "
        << countSalientPoints(contour, precision, options.closed) << " salient points\n";
    return 0;
}

// The background image of the picture, checked and open for streaming, or the line that says why
// not (nothing is written then).
Result<PngFile> openBackground(const Options& options, Holding& holding) {
    // Made before the image is opened, while both are still known by name alone. openPicture
    // repeats the question by identity when the file is really opened, because a name can lead
    // elsewhere by then.
    if (isSameFile(options.svgFile.c_str(), options.background.c_str())) {
        return Status::error(StatusKind::kCannotWrite, "Cannot write file " + options.svgFile +
                                                           ": it is the background image " +
                                                           options.background);
    }
    // The value is put back by hand rather than by a destructor, and that is deliberate in effect:
    // when openPngFile runs out of memory, the last line is skipped and the shortage is blamed on
    // the background.
    const Holding::What before = holding.what;
    holding.what = Holding::What::kBackground;
    Result<PngFile> opened = openPngFile(options.background, kBackgroundSizeLimit);
    holding.what = before;
    return opened;
}

// Whether the picture goes to the process's standard output, so that console lines written there
// would land inside it.
bool pictureIsStandardOutput(const Options& options) {
    // For the sweep, the searches and --relative this is false without a look at any file.
    // Otherwise "-" settles it, and another name is compared with descriptor 1, so a picture named
    // like the file output is redirected to also moves the console lines to standard error.
    return (options.mode == Mode::kSvg || options.mode == Mode::kRegions) &&
           (options.svgFile == kStandardStream ||
            isSameFile(STDOUT_FILENO, options.svgFile.c_str()));
}

// The line for a picture whose file turned out to be one of the run's inputs.
Status pictureIsAnInput(const Options& options, bool background) {
    // The flag separates the background from the file drawn, and the mode tells which file that
    // is: a region file in kRegions, a contour file otherwise.
    const std::string drawn = options.mode == Mode::kRegions
                                  ? ": it is the region file " + options.regionFile
                                  : ": it is the contour file " + options.contourFile;
    return Status::error(
        StatusKind::kCannotWrite,
        "Cannot write file " + options.svgFile +
            (background ? ": it is the background image " + options.background : drawn));
}

// The picture's file: standard output for "-" (a descriptor of its own, so that the writer's close
// leaves descriptor 1 open; a regular file there that is an input is refused), else the named
// file, opened apart from the run's inputs.
Result<FileWriter> openPicture(const Options& options, const std::optional<FileIdentity>& contour,
                               const std::optional<FileIdentity>& background) {
    if (options.svgFile == kStandardStream) {
        struct stat info {};
        // The shell opened this file, so its name is unknown here and the device and inode numbers
        // are compared instead. Other kinds of output are let through, since writing to a terminal
        // does not replace what was read from it.
        if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
            const FileIdentity output{static_cast<std::uint64_t>(info.st_dev),
                                      static_cast<std::uint64_t>(info.st_ino)};
            // Comparing an empty optional with a value is false, so an input without an identity
            // cannot match by accident.
            if (contour == output) return pictureIsAnInput(options, false);
            if (background == output) return pictureIsAnInput(options, true);
        }
        // The 3 is the lowest number the copy may take, which keeps it out of the standard
        // descriptors even if one is closed. A closed standard output makes the call fail,
        // reported just below.
        UniqueFd fd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
        if (!fd.valid()) {
            return Status::error(StatusKind::kCannotWrite, "Cannot write file " + options.svgFile);
        }
        return FileWriter(std::move(fd), options.svgFile);
    }
    // The list is packed, so its positions shift when the contour has no identity: the background
    // is then 0 rather than 1. The final comparison by identity gives the right name in both
    // cases, and names the background if both inputs are one file.
    std::vector<FileIdentity> inputs;
    if (contour) inputs.push_back(*contour);
    if (background) inputs.push_back(*background);
    std::optional<std::size_t> matched;
    Result<FileWriter> opened = FileWriter::createApartFrom(options.svgFile, inputs, matched);
    // No match covers both a writer ready for use and a failure of another kind, so the result is
    // passed on with its own message.
    if (!matched) return opened;
    // The name reaches an input, though the checks by name found none: it was switched to one.
    return pictureIsAnInput(options, background && inputs[*matched] == *background);
}

// The picture's title: the file, the count at the precision and how it was approximated.
std::string pictureTitle(const Options& options, std::size_t vertices, std::size_t points,
                         float precision) {
    std::string title = options.contourFile + ": " + std::to_string(vertices) +
                        " salient points of " + std::to_string(points) + " at precision " +
                        formatPrecision(precision);
    // The combined form is tested first; after it, one flag alone or none is left. With neither,
    // the title ends at the precision.
    if (options.closed && options.keptIndices) {
        title += " (closed, kept indices)";
    } else if (options.closed || options.keptIndices) {
        title += options.closed ? " (closed)" : " (kept indices)";
    }
    return title;
}

// Writes the picture's parts to its file, the background's bytes streamed between them; the
// failure's line, or ok.
Status writePicture(const Options& options, const SvgPictureParts& parts,
                    const std::optional<PngFile>& background, FileWriter file, Holding& holding) {
    file.append(parts.beforeImage);
    // Unset means there is no image and beforeImage was the whole picture. Otherwise the image's
    // base64 belongs exactly between the two texts, so the order of the three appends is the order
    // in the file. background must then hold a value.
    if (parts.imageAt) {
        const Holding::What before = holding.what;
        // Streaming can run out of memory as well, so the background is named for its duration, as
        // in openBackground. The earlier value returns before the status is examined, so the
        // failure path leaves the holding right too.
        holding.what = Holding::What::kBackground;
        Status streamed = appendBase64OfFile(*background, options.background, file);
        holding.what = before;
        if (!streamed.ok()) {
            // By now part of the picture has been appended, so the writer is told to give it up;
            // close would present a cut picture as finished.
            file.discard();
            return streamed;
        }
        file.append(parts.afterImage);
    }
    // The appends of text are not checked where they stand, so the status of close is where their
    // failure can come out. The caller prints its success line after this is ok.
    return file.close();
}

// --svg: the picture of the contour and its salient points at the precision. Everything but the
// background's bytes is built before the file is opened; those are streamed from their file.
int drawPicture(const Options& options, const LoadedContour& loaded, Holding& holding,
                std::ostream& out, std::ostream& err) {
    const Contour& contour = loaded.contour;
    // The picture would replace the contour it shows.
    if (isSameFile(options.svgFile.c_str(), options.contourFile.c_str())) {
        err << kProgram << ": Cannot write file " << options.svgFile << ": it is the contour file "
            << options.contourFile << '\n';
        return 1;
    }
    // Declared out here because it is needed three times after the opening: its image for the
    // rendering, its identity for openPicture and its file for the streaming.
    std::optional<PngFile> background;
    if (!options.background.empty()) {
        Result<PngFile> opened = openBackground(options, holding);
        if (!opened.ok()) {
            err << kProgram << ": " << opened.message() << '\n';
            return 1;
        }
        background.emplace(std::move(opened).value());
    }
    const float precision = options.precision.value_or(2.5f);
    // Owns both the vertices and their positions. vertices below is a reference into it, so it has
    // to live until the last line has printed the count.
    const Approximation approximation = approximateAtPrecision(contour, precision, options.closed);
    const Contour& vertices = approximation.vertices;
    // The first form keeps where each vertex came from, the second looks the point up. If the
    // points at 0 and 9 are equal and the last vertex was kept from 9, they give 9 and 0.
    const SalientIndices indices =
        options.keptIndices ? approximation.positions : findSalientIndices(contour, vertices);
    SvgPictureOptions picture;
    picture.closed = options.closed;
    // A null pointer tells the renderer that there is no image.
    picture.background = background ? &background->image : nullptr;
    picture.crop = options.crop;
    const SvgPictureParts parts = renderSalientSvgParts(
        contour, vertices, indices,
        pictureTitle(options, vertices.size(), contour.size(), precision), picture);
    const std::optional<FileIdentity> backgroundIdentity =
        background ? std::optional<FileIdentity>(background->identity) : std::nullopt;
    // Rendering is finished at this point, so running out of memory in it cannot leave a truncated
    // file behind. What can still fail is the writing itself and the reading of the background's
    // bytes.
    Result<FileWriter> opened = openPicture(options, loaded.identity, backgroundIdentity);
    if (!opened.ok()) {
        err << kProgram << ": " << opened.message() << '\n';
        return 1;
    }
    const Status written =
        writePicture(options, parts, background, std::move(opened).value(), holding);
    if (!written.ok()) {
        err << kProgram << ": " << written.message() << '\n';
        return 1;
    }
    out << options.svgFile << " written: " << vertices.size() << " salient points of "
        << contour.size() << " at precision " << formatPrecision(precision) << '\n';
    return 0;
}

// The run on the loaded contour. Console writes are not checked: a console that cannot take them
// changes neither the work nor the status.
int exploreContour(const Options& options, const LoadedContour& loaded, Holding& holding,
                   std::ostream& out, std::ostream& err) {
    const Contour& contour = loaded.contour;
    // Each mode ends in its own exit status. The sweep and the point search report 0 even when no
    // precision was found, since that is an answer and not an error.
    switch (options.mode) {
        case Mode::kSweep: {
            const std::vector<float> precisions =
                options.precisions ? *options.precisions : defaultSweepPrecisions();
            printSweep(sweepPrecisions(contour, precisions, options.closed), options.csv, out);
            return 0;
        }
        case Mode::kPoints:
            // The target goes both to the search and to the printer, which quotes it in every
            // outcome.
            printPointsSearch(searchPrecisionForPoints(contour, options.points, options.closed),
                              options.points, contour, out);
            return 0;
        case Mode::kRelative:
            return printRelative(options, contour, out, err);
        case Mode::kSvg:
            return drawPicture(options, loaded, holding, out, err);
        // explore sends this mode to drawRegions before a contour is loaded, so the case completes
        // the switch and ends in status 1.
        case Mode::kRegions:
            break;
    }
    return 1;
}

// The line "<name> written: ..." or the picture's title: the counts and the precision.
std::string regionsSummary(const RegionsSvg& picture, std::int32_t numRegions, float precision,
                           bool closed) {
    // Regions without points are in numRegions but not in picture.regions(), so 3 drawn of a
    // file's 4 reads "3 regions of 4 drawn". The point counts cover the drawn regions together.
    return std::to_string(picture.regions()) + " regions of " + std::to_string(numRegions) +
           " drawn, " + std::to_string(picture.salientPoints()) + " salient points of " +
           std::to_string(picture.contourPoints()) + " at precision " + formatPrecision(precision) +
           (closed ? " (closed)" : "");
}

// --regions: every region of the region file and its salient points at the precision, read
// region by region into the picture's text; the file is opened once every region is read, so a
// cut or inconsistent region file leaves it as it was.
int drawRegions(const Options& options, Holding& holding, std::ostream& out, std::ostream& err) {
    // Returns the exit status 1, so a failing step can print its line and leave in one statement.
    const auto fail = [&](const std::string& line) {
        err << kProgram << ": " << line << '\n';
        return 1;
    };
    if (isSameFile(options.svgFile.c_str(), options.regionFile.c_str())) {
        return fail("Cannot write file " + options.svgFile + ": it is the region file " +
                    options.regionFile);
    }
    std::optional<PngFile> background;
    if (!options.background.empty()) {
        Result<PngFile> opened = openBackground(options, holding);
        if (!opened.ok()) return fail(opened.message());
        background.emplace(std::move(opened).value());
    }
    // Set before the file is opened. While numRegions is still empty, a shortage here reads as one
    // of opening the region file.
    holding.what = Holding::What::kRegionFile;
    Result<BinaryReader> opened = BinaryReader::open(options.regionFile);
    if (!opened.ok()) return fail(opened.message());
    BinaryReader regions = std::move(opened).value();
    // The identity belongs to the file actually open, whatever its name leads to when the picture
    // is created.
    const std::optional<FileIdentity> identity = identityOf(regions.descriptor());

    const float precision = options.precision.value_or(2.5f);
    RegionsSvg picture(background ? &background->image : nullptr, options.closed);
    // Carries a refusal out of the callback below, whose bool can stop the reading but not say
    // why.
    Status fault;
    const Status read = readRegionFile(
        regions, holding.region, [&](std::int32_t count) { holding.numRegions = count; },
        [&](std::int32_t index, RegionRecord& region) {
            holding.what = Holding::What::kRegion;
            // An empty region is passed over for drawing but still counted as done, so later
            // regions keep their numbers in the file.
            if (!region.contour.empty()) {
                // The test has to come before the approximation. Returning false ends the reading,
                // and the line stored names the region counted from 1: index 0 is region 1.
                // numRegions can be dereferenced because the count's callback has set it before
                // any region arrives.
                if (spreadStatus(region.contour) == ApproximationStatus::kSpreadTooWide) {
                    fault = Status::error(StatusKind::kBadData,
                                          "Region file " + options.regionFile + ", region " +
                                              std::to_string(std::int64_t{index} + 1) + " of " +
                                              std::to_string(*holding.numRegions) +
                                              ": its points " + std::string(kSpreadTooWideReason));
                    return false;
                }
                const Approximation approximation =
                    approximateAtPrecision(region.contour, precision, options.closed);
                // The label and the number go in with the points, and after this the record may be
                // overwritten by the next region.
                picture.addRegion(index + 1, region.label, region.contour, approximation.vertices);
            }
            holding.regionsDone = index + 1;
            // What follows is the reading of the next region, so a shortage there is one of the
            // file and no longer of drawing.
            holding.what = Holding::What::kRegionFile;
            return true;
        });
    // A failure of the reading itself is reported first; fault is set just when the callback
    // stopped it. Both have to be clear before the picture is used, or it would lack regions.
    if (!read.ok()) return fail(read.message());
    if (!fault.ok()) return fail(fault.message());
    // The record lives in the holding and would keep the last contour's memory until the end of
    // the run. The swap frees it before finish needs room for the whole picture.
    Contour().swap(holding.region.contour);
    const std::int32_t numRegions = holding.numRegions.value_or(0);
    if (!background && picture.regions() == 0) {
        return fail("Region file " + options.regionFile +
                    " holds no region with points, and without --background the picture would "
                    "have no size");
    }
    // From here a shortage concerns the picture as a whole, and the line gives regionsDone, by now
    // the number of regions read.
    holding.what = Holding::What::kRegionsPicture;
    const std::string summary = regionsSummary(picture, numRegions, precision, options.closed);
    const SvgPictureParts parts = picture.finish(options.regionFile + ": " + summary);
    const std::optional<FileIdentity> backgroundIdentity =
        background ? std::optional<FileIdentity>(background->identity) : std::nullopt;
    // The region file is still open through regions, and its identity takes the contour's place
    // among the inputs that must not be overwritten.
    Result<FileWriter> file = openPicture(options, identity, backgroundIdentity);
    if (!file.ok()) return fail(file.message());
    const Status written =
        writePicture(options, parts, background, std::move(file).value(), holding);
    if (!written.ok()) return fail(written.message());
    // The same summary stands in the picture's title, so the line and the picture cannot disagree.
    out << options.svgFile << " written: " << summary << '\n';
    return 0;
}

int explore(const Options& options, Holding& holding, std::ostream& out, std::ostream& err) {
    // Has to come before any change of holding.what, since every later value makes the shortage's
    // line read the file names through this pointer.
    holding.options = &options;
    if (options.mode == Mode::kRegions) return drawRegions(options, holding, out, err);
    holding.what = Holding::What::kContourFile;
    const Result<LoadedContour> loaded = loadContour(options.contourFile, holding.count, err);
    if (!loaded.ok()) {
        err << kProgram << ": " << loaded.message() << '\n';
        return 1;
    }
    // The loading is over, so a shortage from here on is put down to working on the points, with
    // their real number instead of the count read from the file.
    holding.what = Holding::What::kContour;
    holding.points = loaded.value().contour.size();
    return exploreContour(options, loaded.value(), holding, out, err);
}

}  // namespace

int runSalientExplore(std::span<const char* const> args, std::ostream& out, std::ostream& err) {
    // Outside the run, so that the shortage's line can still name the files it holds.
    std::optional<Options> options;
    // It outlives the first lambda, whose locals are gone when the second one prints the shortage.
    // The pointer in it leads to options above, declared earlier and so destroyed later.
    Holding holding;
    return runReportingShortage(
        [&] {
            const std::vector<CommandLineItem> items = parseCommandLine(args, kCommandLineRules);
            // Parsing comes before the help is answered, so a faulty line is an error with status
            // 1 even if it asks for help.
            Result<Options> parsed = parseOptions(items);
            if (!parsed.ok()) {
                err << kProgram << ": " << parsed.message() << '\n'
                    << "Try '" << kProgram << " --help' for more information.\n";
                return 1;
            }
            if (answerHelpOrVersion(items, {.name = kProgram, .help = kExploreHelp}, out)) {
                return 0;
            }
            // Moved out of parsed, which dies with this lambda, into the variable that the
            // shortage's line can still reach.
            options.emplace(std::move(parsed).value());
            // Decided before the first line, so that none lands inside a picture on standard
            // output.
            std::ostream& console = pictureIsStandardOutput(*options) ? err : out;
            // The chosen stream carries the ordinary lines, while errors go to err in either case.
            // The picture's own bytes pass through a FileWriter and not through this stream.
            return explore(*options, holding, console, err);
        },
        [&](const std::bad_alloc&) {
            // The stack has been unwound here, so what the run held locally is free again, and the
            // line is written in pieces without building a string.
            printShortage(holding, err);
            return 1;
        });
}

}  // namespace salient
