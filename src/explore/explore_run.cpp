// The salient-explore run: GNU-style long options ("--name value" or "--name=value", "--" ends
// them), the contour, then one of the sweep, the point-count search, the relative precision or the
// picture.
#include "explore/explore_run.hpp"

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
#include "explore/contour_svg.hpp"
#include "explore/png_image.hpp"
#include "explore/polyline_distance.hpp"
#include "explore/precision_search.hpp"
#include "io/io.hpp"

namespace salient {

// The text repeats values the code holds elsewhere, so change them together: the picture's default
// precision is the 2.5 in exploreContour, and the 200 labelled points are kSvgLabelLimit. The
// rules on which options exclude or need each other are those parseOptions enforces after its
// loop.
const char* const kExploreHelp =
    "Usage: salient-explore CONTOUR_FILE [options]\n"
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
    "                     when there are at most 200\n"
    "  --precision P      the precision of the picture (default 2.5)\n"
    "  --kept-indices     show in the picture the contour position each salient point was\n"
    "                     kept from, not the first contour point equal to it\n"
    "  --background PNG   draw the picture over the PNG image the contour was traced from,\n"
    "                     in that image's pixels and at its size\n"
    "  -h, --help         print this help and exit\n"
    "\n"
    "--points, --relative and --svg exclude each other and the sweep's options; --precision,\n"
    "--kept-indices and --background belong to --svg. Precisions are in pixels, a decimal\n"
    "number with blanks around it allowed, and held as 32-bit floats, as salient-points holds\n"
    "them: a precision printed here, passed to salient-points as printed (with its --closed\n"
    "when given here), gives the count printed beside it, and the picture's indices are those\n"
    "salient-points writes (with its --kept-indices when given here). Distances and lengths are\n"
    "in pixels; the length is that of the contour as an open polyline, first point to last, or\n"
    "with --closed as a closed one. Without --closed, a contour whose first and last points\n"
    "coincide is approximated as closed, but its distances still follow the open polyline\n"
    "through the vertices as returned, with no segment from the last vertex back to the first;\n"
    "with --closed they follow the closed polygon through them.\n"
    "\n"
    "Exit status: 0 on success, 1 on any error (reported on standard error).\n";

namespace {

constexpr const char* kProgram = "salient-explore";

// One of these is chosen per run. parseOptions starts from kSweep, so a command line that names no
// other mode gets the sweep.
enum class Mode { kSweep, kPoints, kRelative, kSvg };

// What parseOptions hands to the rest of the run. Optional members record whether an option was
// given at all, which a plain default could not show: --precision without --svg is refused, while
// its default is filled in only when the picture is drawn.
struct Options {
    bool help = false;
    std::string contourFile;
    Mode mode = Mode::kSweep;
    std::optional<std::vector<float>> precisions;
    bool csv = false;
    // Meaningful only in kPoints mode. 0 is a legal request, answered by printPointsSearch, so it
    // cannot serve as a mark for "not given"; the mode does that.
    std::size_t points = 0;
    double relative = 0.0;
    std::string relativeText;  // as given, for messages
    std::string svgFile;
    std::optional<float> precision;
    bool closed = false;
    bool keptIndices = false;
    std::string background;  // "": none
};

// The whole text is the number a precision argument is read as, with nothing before or after it.
bool isDecimalNumber(std::string_view text) {
    // A length of 0 means no number was found. It is tested apart because an empty text has size 0
    // too and would otherwise pass as a number.
    const std::size_t length = decimalNumberLength(text);
    return length != 0 && length == text.size();
}

// Works in two stages: the loop reads each argument and stops at the first malformed one, then the
// checks below it compare the options with each other. Conflicts are therefore found whatever
// order the options came in. The first element of args is skipped as the program's name; an empty
// args ends in the "no contour file" error.
Result<Options> parseOptions(std::span<const char* const> args) {
    Options options;
    std::vector<std::string> positional;
    bool sweepOption = false;
    // Counts switches from one mode to another, not options seen. "--points 5 --points 8" leaves
    // it at 1 and the last value wins, while "--points 5 --svg a.svg" brings it to 2, which is
    // refused after the loop.
    int modes = 0;
    const auto fail = [](std::string message) {
        return Status::error(StatusKind::kUsage, std::move(message));
    };

    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" and an empty argument count as file names. The length test has to come before
        // arg[0], which must not be read from an empty view.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the exact spelling matches, so "--help=x" goes on to be refused as an unknown
        // option. Reading continues after a match, and a malformed argument later on the line
        // still gives an error instead of the help.
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        std::string name(arg);
        std::optional<std::string> value;
        // Splits at the first '=', so a value may hold more of them: "--svg=a=b.svg" gives the
        // name "--svg" and the value "a=b.svg". "--svg=" gives a value that is present but empty,
        // and so does not take the next argument.
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        }
        // A new option with a value needs both an entry here and a branch of its own below. With
        // the entry alone it would fall into the last branch and be read as --precision.
        const bool takesValue = name == "--precisions" || name == "--points" ||
                                name == "--relative" || name == "--svg" || name == "--precision" ||
                                name == "--background";
        if (name == "--csv" || name == "--closed" || name == "--kept-indices") {
            if (value) return fail("option '" + name + "' takes no value");
            if (name == "--csv") {
                options.csv = true;
                sweepOption = true;
            } else if (name == "--closed") {
                options.closed = true;
            } else {
                options.keptIndices = true;
            }
            continue;
        }
        if (!takesValue) return fail("unknown option '" + name + "'");
        // The next argument is taken whatever it looks like, a leading dash included: "--svg
        // --closed" writes to a file named "--closed". Advancing i keeps the value from being read
        // again as an argument.
        if (!value) {
            if (i + 1 >= args.size()) return fail("option '" + name + "' needs a value");
            value = args[++i];
        }
        const std::string& text = *value;
        if (name == "--precisions") {
            std::vector<float> list;
            std::size_t start = 0;
            while (true) {
                // The min turns "no more commas" (npos) into the end of the text, which also ends
                // the loop. For "1,2.5" the first comma is at 1 and gives "1"; then start is 2, no
                // comma follows, and the item runs to 5 as "2.5". A trailing comma yields one
                // more, empty item, for which start equals the size, still a valid place for
                // substr.
                const std::size_t comma = std::min(text.find(',', start), text.size());
                const std::string_view item = std::string_view(text).substr(start, comma - start);
                const std::optional<float> precision = readPrecisionArgument(item);
                if (!precision) {
                    return fail("--precisions: '" + std::string(item) +
                                "' is not a precision (a decimal number of at least 0 and below "
                                "1e30)");
                }
                // The order given and repeated values are kept, as nothing here sorts the list.
                list.push_back(*precision);
                if (comma == text.size()) break;
                start = comma + 1;
            }
            options.precisions = std::move(list);
            sweepOption = true;
        } else if (name == "--points") {
            std::uint64_t points = 0;
            const char* first = text.data();
            const char* last = first + text.size();
            // from_chars accepts no leading plus sign, so one is stepped over here. The digit test
            // below then looks at what follows it, and "+" alone is caught by first == last.
            if (first != last && *first == '+') ++first;
            const auto [end, ec] = std::from_chars(first, last, points);
            // Requiring end == last refuses trailing text such as "12x", which from_chars would
            // read as 12. A number too large for 64 bits shows up in ec, and one that fits there
            // but not in size_t is stopped by the SIZE_MAX test before the cast.
            if (first == last || !isDigit(*first) || ec != std::errc() || end != last ||
                points > SIZE_MAX) {
                return fail("--points: '" + text +
                            "' is not a number of points (a whole "
                            "number of at least 0)");
            }
            if (options.mode != Mode::kPoints) ++modes;
            options.mode = Mode::kPoints;
            options.points = static_cast<std::size_t>(points);
        } else if (name == "--relative") {
            // strtod alone would read a leading number and ignore the rest, so the whole text is
            // checked first. Text that is no number becomes -1 and shares the error below with
            // negative values; one too large for a double becomes infinity and fails the finite
            // test.
            const double relative = isDecimalNumber(text) ? std::strtod(text.c_str(), nullptr) : -1;
            if (!std::isfinite(relative) || relative < 0.0) {
                return fail("--relative: '" + text +
                            "' is not a fraction of the length (a "
                            "decimal number of at least 0)");
            }
            if (options.mode != Mode::kRelative) ++modes;
            options.mode = Mode::kRelative;
            options.relative = relative;
            options.relativeText = text;
        } else if (name == "--svg") {
            if (text.empty()) return fail("--svg: the file name is empty");
            if (options.mode != Mode::kSvg) ++modes;
            options.mode = Mode::kSvg;
            options.svgFile = text;
        } else if (name == "--background") {
            if (text.empty()) return fail("--background: the file name is empty");
            options.background = text;
        } else {
            // Only --precision is left here, since the names were narrowed to the six that take a
            // value.
            options.precision = readPrecisionArgument(text);
            if (!options.precision) {
                return fail("--precision: '" + text +
                            "' is not a precision (a decimal number "
                            "of at least 0 and below 1e30)");
            }
        }
    }
    // Help goes before the checks between options and before the need for a contour file, so
    // "--help" works alone or beside options that conflict.
    if (options.help) return options;
    if (modes > 1) return fail("--points, --relative and --svg exclude each other");
    if (sweepOption && options.mode != Mode::kSweep) {
        return fail(
            "--precisions and --csv belong to the sweep, not to --points, --relative "
            "or --svg");
    }
    // --closed has no check here because it applies in every mode.
    if (options.mode != Mode::kSvg) {
        if (options.precision) return fail("--precision needs --svg");
        if (options.keptIndices) return fail("--kept-indices needs --svg");
        if (!options.background.empty()) return fail("--background needs --svg");
    }
    if (positional.empty()) return fail("no contour file given");
    if (positional.size() > 1)
        return fail("more than one contour file given: '" + positional[1] + "'");
    options.contourFile = positional.front();
    return options;
}

// Every failure comes back as a status, for explore to print; only running out of memory leaves as
// an exception. A contour that is returned has at least one point and a spread that the
// approximation can handle, so the later steps do not test for either.
Result<Contour> loadContour(const std::string& fileName) {
    const Result<UniqueFd> input = openContourFile(fileName);
    if (!input.ok()) return input.status();
    Result<ContourText> text = readContourText(input.value().get(), fileName);
    if (!text.ok()) return text.status();
    ContourText read = std::move(text).value();
    if (read.contour.empty()) {
        return Status::error(
            StatusKind::kBadData,
            fileName + ": the contour has no points (count " + std::to_string(read.count) + ")");
    }
    if (spreadStatus(read.contour) == ApproximationStatus::kSpreadTooWide) {
        return Status::error(fileName + ": the contour's points " +
                             std::string(kSpreadTooWideReason));
    }
    // The move is needed: a member of a local variable is not moved implicitly on return, so
    // without it the points would be copied.
    return std::move(read.contour);
}

// For example, 2.5 with 3 decimals gives "2.500". snprintf cuts the text at 63 characters instead
// of running past the buffer.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void printSweep(const std::vector<SweepRow>& rows, bool csv, std::ostream& out) {
    const std::vector<std::string> header = {"precision", "points", "max_distance", "mean_distance",
                                             "kept_share"};
    // The header is the table's first row, so both formats print it without a special case and the
    // column widths take its names into account.
    std::vector<std::vector<std::string>> table = {header};
    for (const SweepRow& row : rows) {
        table.push_back({formatPrecision(row.precision), std::to_string(row.points),
                         fixed(row.largestDistance, 3), fixed(row.meanDistance, 3),
                         fixed(row.keptShare, 4)});
    }
    if (csv) {
        for (const auto& cells : table) {
            for (std::size_t c = 0; c < cells.size(); ++c) out << (c ? "," : "") << cells[c];
            out << '\n';
        }
        return;
    }
    // All rows are measured before any is printed. Each width is the largest cell in its column,
    // so the subtraction in the padding below cannot wrap around. A count of "12" under "points"
    // gets four blanks before it when no count is wider than the header.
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
            line.append(widths[c] - cells[c].size(), ' ');
            line += cells[c];
        }
        out << line << '\n';
    }
}

// Puts each outcome of the search into one sentence. Which fields of search are read depends on
// the outcome: countBelow and approximations are used only for kFound.
void printPointsSearch(const PointsSearch& search, std::size_t target, const Contour& contour,
                       std::ostream& out) {
    const std::string asked = std::to_string(target);
    switch (search.outcome) {
        case PointsSearchOutcome::kFound:
            out << "precision " << formatPrecision(search.precision) << " gives " << search.count
                << " salient points (at most " << asked << " asked; the float just below it gives "
                << search.countBelow << ", found by bisection in " << search.approximations
                << " approximations)\n";
            break;
        // The open case, where asking for 0 or 1 points is hopeless because both ends are kept.
        // The next case is its closed counterpart, where a single point can remain.
        case PointsSearchOutcome::kBelowTwo:
            out << "not searched: at most " << asked
                << " salient points asked, and an approximation always keeps the contour's end "
                   "points\n";
            break;
        case PointsSearchOutcome::kBelowOne:
            out << "not searched: at most " << asked
                << " salient points asked, and a closed approximation always keeps a point\n";
            break;
        case PointsSearchOutcome::kAllPointsWithin:
            out << "precision 0 gives " << search.count << " salient points, already at most "
                << asked << " (the contour has " << contour.size() << " points)\n";
            break;
        // Here search.precision holds the contour's length, the upper end of the search, and not
        // an answer.
        case PointsSearchOutcome::kNoneWithinLength:
            out << "no precision found: up to the contour's length, precision "
                << formatPrecision(search.precision) << ", every one tried gives more than "
                << asked << " salient points; the length gives " << search.count << "\n";
            break;
    }
}

// Writes the whole text; the message names the file when it cannot be opened or written.
Status writeTextFile(const std::string& fileName, const std::string& text) {
    // Opened write-only, as an output stream opens it.
    Result<FileWriter> opened = FileWriter::create(fileName);
    if (!opened.ok()) return opened.status();
    FileWriter file = std::move(opened).value();
    file.append(text);
    // The status of close is the function's result, so a failure while appending reaches the
    // caller only through it. Returning without this call would lose that report.
    return file.close();
}

// The run on the loaded contour. Console writes are not checked: a console that cannot take them
// changes neither the work nor the status.
int exploreContour(const Options& options, const Contour& contour, std::ostream& out,
                   std::ostream& err) {
    switch (options.mode) {
        case Mode::kSweep: {
            const std::vector<float> precisions =
                options.precisions ? *options.precisions : defaultSweepPrecisions();
            printSweep(sweepPrecisions(contour, precisions, options.closed), options.csv, out);
            return 0;
        }
        // A search that finds nothing is still an answer, so the exit status is 0 for every
        // outcome.
        case Mode::kPoints:
            printPointsSearch(searchPrecisionForPoints(contour, options.points, options.closed),
                              options.points, contour, out);
            return 0;
        case Mode::kRelative: {
            const double length =
                options.closed ? closedContourLength(contour) : contourLength(contour);
            const char* const lengthName = options.closed ? "closed length" : "length";
            // With F = 0.01 and a length of 250 the precision is 2.5. A contour of length 0 gives
            // 0. The bound tested next keeps the cast within the range of a float, as converting a
            // larger double would be undefined; such products become infinity and are refused.
            const double wanted = options.relative * length;
            // Narrowed to the nearest float, as salient-points narrows its argument.
            const float precision = wanted < 1e30 ? static_cast<float>(wanted) : HUGE_VALF;
            // Tested on the float and not on the double, because rounding to the nearest float can
            // move a value just under the limit up to it or beyond.
            if (!isUsablePrecision(precision)) {
                err << kProgram << ": --relative " << options.relativeText << " times the "
                    << lengthName << " " << fixed(length, 3) << " is not a precision below 1e30\n";
                return 1;
            }
            out << "precision " << formatPrecision(precision) << " (" << options.relativeText
                << " of the " << lengthName << " " << fixed(length, 3) << ") gives "
                << countSalientPoints(contour, precision, options.closed) << " salient points\n";
            return 0;
        }
        case Mode::kSvg: {
            // The picture would replace the contour it shows.
            if (isSameFile(options.svgFile.c_str(), options.contourFile.c_str())) {
                err << kProgram << ": Cannot write file " << options.svgFile
                    << ": it is the contour file " << options.contourFile << '\n';
                return 1;
            }
            std::optional<PngImage> background;
            if (!options.background.empty()) {
                // The image is read before the picture is written, so the run itself would
                // succeed, but the image would be overwritten. The check therefore comes before
                // any work is done.
                if (isSameFile(options.svgFile.c_str(), options.background.c_str())) {
                    err << kProgram << ": Cannot write file " << options.svgFile
                        << ": it is the background image " << options.background << '\n';
                    return 1;
                }
                // Declared outside the try block so that the result can be used after it. The
                // catch here names the image; without it the exception would reach explore, whose
                // message blames the number of contour points.
                std::optional<Result<PngImage>> read;
                try {
                    read.emplace(readPngImage(options.background));
                } catch (const std::bad_alloc&) {
                    err << kProgram << ": Not enough memory to hold the background image "
                        << options.background << '\n';
                    return 1;
                }
                if (!read->ok()) {
                    err << kProgram << ": " << read->message() << '\n';
                    return 1;
                }
                background.emplace(std::move(*read).value());
            }
            const float precision = options.precision.value_or(2.5f);
            const Approximation approximation =
                approximateAtPrecision(contour, precision, options.closed);
            const Contour& vertices = approximation.vertices;
            // The positions come from the approximation itself, while findSalientIndices looks the
            // vertices up in the contour afterwards. The two can differ when the contour holds
            // equal points.
            const SalientIndices indices = options.keptIndices
                                               ? approximation.positions
                                               : findSalientIndices(contour, vertices);
            std::string title = options.contourFile + ": " + std::to_string(vertices.size()) +
                                " salient points of " + std::to_string(contour.size()) +
                                " at precision " + formatPrecision(precision);
            if (options.closed && options.keptIndices) {
                title += " (closed, kept indices)";
            } else if (options.closed || options.keptIndices) {
                title += options.closed ? " (closed)" : " (kept indices)";
            }
            SvgPictureOptions picture;
            picture.closed = options.closed;
            // Only a pointer is passed, into the local optional above, which stays alive until the
            // picture has been rendered.
            picture.background = background ? &*background : nullptr;
            // The whole picture is built in memory before writeTextFile opens the file. If memory
            // runs out while rendering, a file already there under that name is left as it was.
            const Status written = writeTextFile(
                options.svgFile, renderSalientSvg(contour, vertices, indices, title, picture));
            if (!written.ok()) {
                err << kProgram << ": " << written.message() << '\n';
                return 1;
            }
            out << options.svgFile << " written: " << vertices.size() << " salient points of "
                << contour.size() << " at precision " << formatPrecision(precision) << '\n';
            return 0;
        }
    }
    // Each mode returns from its own case, so this is reached only for a value outside the
    // enumeration.
    return 1;
}

// The messages for memory that runs out are streamed piece by piece, as building them in a string
// could fail for the same reason.
int explore(const Options& options, std::ostream& out, std::ostream& err) {
    // Held outside the try block because the contour is used by reference until the end of the
    // function. Loading and working have separate try blocks so that the message can say which of
    // them ran out of memory, and the second can give the number of points.
    std::optional<Result<Contour>> loaded;
    try {
        loaded.emplace(loadContour(options.contourFile));
    } catch (const std::bad_alloc&) {
        err << kProgram << ": Not enough memory to read the contour file " << options.contourFile
            << '\n';
        return 1;
    }
    if (!loaded->ok()) {
        err << kProgram << ": " << loaded->message() << '\n';
        return 1;
    }
    const Contour& contour = loaded->value();
    try {
        return exploreContour(options, contour, out, err);
    } catch (const std::bad_alloc&) {
        err << kProgram << ": Not enough memory for the " << contour.size() << " points of "
            << options.contourFile << '\n';
        return 1;
    }
}

}  // namespace

int runSalientExplore(std::span<const char* const> args, std::ostream& out, std::ostream& err) {
    try {
        // The parsed options must outlive the call to explore, which takes them by reference.
        const Result<Options> parsed = parseOptions(args);
        if (!parsed.ok()) {
            err << kProgram << ": " << parsed.message() << '\n'
                << "Try '" << kProgram << " --help' for more information.\n";
            return 1;
        }
        if (parsed.value().help) {
            out << kExploreHelp;
            return 0;
        }
        return explore(parsed.value(), out, err);
    } catch (const std::bad_alloc&) {
        err << kProgram << ": Not enough memory to hold the command line\n";
        return 1;
    }
}

}  // namespace salient
