// salient-explore's reports: the sweep table, the point-count search's line, the relative
// precision's line.
#include "programs/explore_reports.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "contour/contour.hpp"
#include "explore/polyline_distance.hpp"

namespace salient {

namespace {

// The result is bounded by the 64-byte buffer; longer text is cut and still ends in a null.
// fixed(2.0 / 3, 4) gives "0.6667".
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

void printSweep(const std::vector<SweepRow>& rows, bool csv, std::ostream& out) {
    const std::vector<std::string> header = {"precision", "points", "max_distance", "mean_distance",
                                             "kept_share"};
    // The header is row 0 and each value becomes text here, so the CSV and the aligned form print
    // identical cells and the widths below measure exactly what is printed.
    std::vector<std::vector<std::string>> table = {header};
    for (const SweepRow& row : rows) {
        table.push_back({formatPrecision(row.precision), std::to_string(row.points),
                         fixed(row.largestDistance, 3), fixed(row.meanDistance, 3),
                         fixed(row.keptShare, 4)});
    }
    if (csv) {
        for (const auto& cells : table) {
            // The comma goes before a cell unless it is the first, so a line has no trailing
            // comma.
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
            // Cells are aligned to the right. The width is the largest size in the column, this
            // cell included, so the unsigned subtraction cannot wrap. Under "precision", 9
            // characters wide, a cell of 3 gets 6 blanks if no cell is longer.
            line.append(widths[c] - cells[c].size(), ' ');
            line += cells[c];
        }
        out << line << '\n';
    }
}

void printPointsSearch(const PointsSearch& search, std::size_t target, const Contour& contour,
                       std::ostream& out) {
    const std::string asked = std::to_string(target);
    // What search.count belongs to depends on the outcome: the precision found, precision 0, or
    // the contour's whole length. The two "not searched" outcomes print none of the search's
    // numbers.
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
        case PointsSearchOutcome::kAllPointsWithin:
            out << "precision 0 gives " << search.count << " salient points, already at most "
                << asked << " (the contour has " << contour.size() << " points)\n";
            break;
        case PointsSearchOutcome::kNoneWithinLength:
            out << "no precision found: up to the contour's length, precision "
                << formatPrecision(search.precision) << ", every one tried gives more than "
                << asked << " salient points; the length gives " << search.count << "\n";
            break;
    }
}

int printRelative(const ExploreOptions& options, const Contour& contour, std::ostream& out,
                  std::ostream& err) {
    const double length = options.closed ? closedContourLength(contour) : contourLength(contour);
    const char* const lengthName = options.closed ? "closed length" : "length";
    // With a fraction of 0.01 and a length of 250 pixels this is 2.5.
    const double wanted = options.relative.fraction * length;
    // Narrowed to the nearest float, as salient-points narrows its argument.
    const float precision = wanted < 1e30 ? static_cast<float>(wanted) : HUGE_VALF;
    // Values not below 1e30 became HUGE_VALF above, and so did a NaN, whose comparison is false.
    // The conversion to float is thus never tried on a double out of its range, and this one test
    // refuses them all.
    if (!isUsablePrecision(precision)) {
        // The fraction is shown as the user typed it, not as the parsed double would print, so the
        // line can be matched with the command.
        err << kExploreName << ": --relative " << options.relative.text << " times the "
            << lengthName << " " << fixed(length, 3) << " is not a precision below 1e30\n";
        return 1;
    }
    out << "precision " << formatPrecision(precision) << " (" << options.relative.text << " of the "
        << lengthName << " " << fixed(length, 3) << ") gives "
        << countSalientPoints(contour, precision, options.closed) << " salient points\n";
    return 0;
}

}  // namespace salient
