// The salient-explore run: its options, the contour, then one of the sweep, the point-count
// search, the relative precision or the picture; or the picture of every region of a region file.
#include "programs/explore_run.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "explore/precision_search.hpp"
#include "io/io.hpp"
#include "kit/command_line.hpp"
#include "kit/program_entry.hpp"
#include "programs/explore_memory.hpp"
#include "programs/explore_options.hpp"
#include "programs/explore_picture.hpp"
#include "programs/explore_reports.hpp"

namespace salient {
namespace {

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
    UniqueFd opened;
    const bool standard = fileName == kExploreStandardStream;
    if (!standard) {
        Result<UniqueFd> input = openContourFile(fileName);
        if (!input.ok()) return input.status();
        opened = std::move(input).value();
    }
    const int fd = standard ? STDIN_FILENO : opened.get();
    LoadedContour loaded;
    struct stat info {};
    if (!standard || (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))) {
        loaded.identity = identityOf(fd);
    }
    Result<ContourText> text = readContourText(fd, fileName, count);
    if (!text.ok()) return text.status();
    ContourText read = std::move(text).value();
    if (const std::optional<std::string> note = contourTextRestNote(read, fileName)) {
        err << kExploreName << ": " << *note << '\n';
    }
    if (read.contour.empty()) {
        return Status::error(
            StatusKind::kBadData,
            fileName + ": the contour has no points (count " + std::to_string(read.count) + ")");
    }
    if (spreadStatus(read.contour) == ApproximationStatus::kSpreadTooWide) {
        return Status::error(StatusKind::kBadData, fileName + ": the contour's points " +
                                                       std::string(kSpreadTooWideReason));
    }
    loaded.contour = std::move(read.contour);
    return loaded;
}

// The run on the loaded contour. Console writes are not checked: a console that cannot take them
// changes neither the work nor the status.
int exploreContour(const ExploreOptions& options, const LoadedContour& loaded,
                   ExploreHolding& holding, std::ostream& out, std::ostream& err) {
    const Contour& contour = loaded.contour;
    switch (options.mode) {
        case ExploreMode::kSweep: {
            const std::vector<float> precisions =
                options.sweep.precisions ? *options.sweep.precisions : defaultSweepPrecisions();
            printSweep(sweepPrecisions(contour, precisions, options.closed), options.sweep.csv,
                       out);
            return 0;
        }
        case ExploreMode::kPoints:
            printPointsSearch(
                searchPrecisionForPoints(contour, options.points.most, options.closed),
                options.points.most, contour, out);
            return 0;
        case ExploreMode::kRelative:
            return printRelative(options, contour, out, err);
        case ExploreMode::kSvg:
            return drawPicture(options, contour, loaded.identity, holding, out, err);
        case ExploreMode::kRegions:
            break;
    }
    return 1;
}

int explore(const ExploreOptions& options, ExploreHolding& holding, std::ostream& out,
            std::ostream& err) {
    holding.options = &options;
    if (options.mode == ExploreMode::kRegions) return drawRegions(options, holding, out, err);
    holding.what = ExploreHolding::What::kContourFile;
    const Result<LoadedContour> loaded = loadContour(options.contourFile, holding.count, err);
    if (!loaded.ok()) {
        err << kExploreName << ": " << loaded.message() << '\n';
        return 1;
    }
    holding.what = ExploreHolding::What::kContour;
    holding.points = loaded.value().contour.size();
    return exploreContour(options, loaded.value(), holding, out, err);
}

}  // namespace

int runSalientExplore(std::span<const char* const> args, std::ostream& out, std::ostream& err) {
    // Outside the run, so that the shortage's line can still name the files it holds.
    std::optional<ExploreOptions> options;
    ExploreHolding holding;
    return runReportingShortage(
        [&] {
            const std::vector<CommandLineItem> items = parseCommandLine(args, kExploreProgram);
            Result<ExploreOptions> parsed = parseExploreOptions(items);
            if (!parsed.ok()) {
                err << kExploreName << ": " << parsed.message() << '\n'
                    << "Try '" << kExploreName << " --help' for more information.\n";
                return 1;
            }
            if (answerHelpOrVersion(items, kExploreProgram, out)) {
                return 0;
            }
            options.emplace(std::move(parsed).value());
            // Decided before the first line, so that none lands inside a picture on standard
            // output.
            std::ostream& console = pictureIsStandardOutput(*options) ? err : out;
            return explore(*options, holding, console, err);
        },
        [&](const std::bad_alloc&) {
            printExploreShortage(holding, err);
            return 1;
        });
}

}  // namespace salient
