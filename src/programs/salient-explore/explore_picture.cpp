// salient-explore's pictures: the file checked apart from the run's inputs, the SVG's parts built
// whole before it is opened, the background's bytes streamed between them.
#include "programs/explore_picture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "describe/region_file.hpp"
#include "explore/contour_svg.hpp"
#include "explore/png_image.hpp"
#include "explore/precision_search.hpp"
#include "explore/regions_svg.hpp"
#include "io/io.hpp"

// Its one default is the cache entry in src/programs/CMakeLists.txt.
#ifndef SALIENT_BACKGROUND_SIZE_LIMIT
#error "the build defines the largest background image salient-explore embeds"
#endif

namespace salient {
namespace {

// The largest background file a picture embeds, in bytes.
constexpr std::uint64_t kBackgroundSizeLimit = SALIENT_BACKGROUND_SIZE_LIMIT;

}  // namespace

namespace {

// The background image of the picture, checked and open for streaming, or the line that says why
// not (nothing is written then).
Result<PngFile> openBackground(const ExploreOptions& options, ExploreHolding& holding) {
    // Comparing by name before the image is opened refuses the clash early, with no file created.
    // A name switched to an input later is caught by identity in openPicture.
    if (isSameFile(options.picture.svgFile.c_str(), options.picture.background.c_str())) {
        return Status::error(StatusKind::kCannotWrite,
                             "Cannot write file " + options.picture.svgFile +
                                 ": it is the background image " + options.picture.background);
    }
    // The shortage line names whatever the holding says at the moment memory runs out. If
    // openPngFile throws, the restoring line is skipped and kBackground stays in place for that
    // line; on a normal return the caller's value comes back.
    const ExploreHolding::What before = holding.what;
    holding.what = ExploreHolding::What::kBackground;
    Result<PngFile> opened = openPngFile(options.picture.background, kBackgroundSizeLimit);
    holding.what = before;
    return opened;
}

}  // namespace

// The mode is tested first, so the file check is skipped for runs that draw nothing. "-" is
// matched as text; other names are compared with descriptor 1 itself, so a name that leads to the
// redirected output counts too.
bool pictureIsStandardOutput(const ExploreOptions& options) {
    return (options.mode == ExploreMode::kSvg || options.mode == ExploreMode::kRegions) &&
           (options.picture.svgFile == kExploreStandardStream ||
            isSameFile(STDOUT_FILENO, options.picture.svgFile.c_str()));
}

namespace {

// The line for a picture whose file turned out to be one of the run's inputs.
Status pictureIsAnInput(const ExploreOptions& options, bool background) {
    // In kRegions the first identity given to openPicture is the region file's, otherwise the
    // contour file's, so the mode decides which input the line names.
    const std::string drawn = options.mode == ExploreMode::kRegions
                                  ? ": it is the region file " + options.picture.regionFile
                                  : ": it is the contour file " + options.contourFile;
    return Status::error(
        StatusKind::kCannotWrite,
        "Cannot write file " + options.picture.svgFile +
            (background ? ": it is the background image " + options.picture.background : drawn));
}

// The picture's file: standard output for "-" (a descriptor of its own, so that the writer's close
// leaves descriptor 1 open; a regular file there that is an input is refused), else the named
// file, opened apart from the run's inputs.
Result<FileWriter> openPicture(const ExploreOptions& options,
                               const std::optional<FileIdentity>& contour,
                               const std::optional<FileIdentity>& background) {
    if (options.picture.svgFile == kExploreStandardStream) {
        struct stat info {};
        // The comparison is limited to regular files, since a terminal or /dev/null can be input
        // and output at once. If fstat fails, the comparison is skipped and the duplication below
        // decides.
        if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
            const FileIdentity output{static_cast<std::uint64_t>(info.st_dev),
                                      static_cast<std::uint64_t>(info.st_ino)};
            // An empty optional never equals a FileIdentity, so an input without an identity
            // passes here.
            if (contour == output) return pictureIsAnInput(options, false);
            if (background == output) return pictureIsAnInput(options, true);
        }
        // The copy gets the lowest free number from 3 up, so it cannot land in a closed standard
        // slot, and it closes on exec. With descriptor 1 closed the call fails and becomes the
        // cannot-write line.
        UniqueFd fd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
        if (!fd.valid()) {
            return Status::error(StatusKind::kCannotWrite,
                                 "Cannot write file " + options.picture.svgFile);
        }
        return FileWriter(std::move(fd), options.picture.svgFile);
    }
    // Absent inputs are skipped, so an index does not tell which input matched: without a contour
    // identity the background sits at 0, otherwise at 1. That is why the last return compares
    // identities instead of testing the index.
    std::vector<FileIdentity> inputs;
    if (contour) inputs.push_back(*contour);
    if (background) inputs.push_back(*background);
    std::optional<std::size_t> matched;
    Result<FileWriter> opened =
        FileWriter::createApartFrom(options.picture.svgFile, inputs, matched);
    if (!matched) return opened;
    // The name reaches an input, though the checks by name found none: it was switched to one.
    return pictureIsAnInput(options, background && inputs[*matched] == *background);
}

// The picture's title: the file, the count at the precision and how it was approximated.
std::string pictureTitle(const ExploreOptions& options, std::size_t vertices, std::size_t points,
                         float precision) {
    std::string title = options.contourFile + ": " + std::to_string(vertices) +
                        " salient points of " + std::to_string(points) + " at precision " +
                        formatPrecision(precision);
    // Both flags share one pair of parentheses. The second branch is reached with exactly one of
    // them set, so testing closed alone picks the right word.
    if (options.closed && options.picture.keptIndices) {
        title += " (closed, kept indices)";
    } else if (options.closed || options.picture.keptIndices) {
        title += options.closed ? " (closed)" : " (kept indices)";
    }
    return title;
}

// Writes the picture's parts to its file, the background's bytes streamed between them; the
// failure's line, or ok.
Status writePicture(const ExploreOptions& options, const SvgPictureParts& parts,
                    const std::optional<PngFile>& background, FileWriter file,
                    ExploreHolding& holding) {
    file.append(parts.beforeImage);
    // Without imageAt the whole picture is in beforeImage. With it, background must hold a value,
    // since it is dereferenced below; the callers keep this by rendering with a background exactly
    // when they pass one here.
    if (parts.imageAt) {
        const ExploreHolding::What before = holding.what;
        holding.what = ExploreHolding::What::kBackground;
        Status streamed = appendBase64OfFile(*background, options.picture.background, file);
        holding.what = before;
        if (!streamed.ok()) {
            // The file already holds the first part and perhaps some of the image, so it is given
            // up instead of being closed as a finished picture.
            file.discard();
            return streamed;
        }
        file.append(parts.afterImage);
    }
    return file.close();
}

}  // namespace

// The work is ordered so that the picture's file is opened last: name check, background,
// approximation and rendering all come before openPicture, and a failure in them leaves the named
// file as it was. The result is the exit status, with one line on err when it is 1.
int drawPicture(const ExploreOptions& options, const Contour& contour,
                const std::optional<FileIdentity>& contourIdentity, ExploreHolding& holding,
                std::ostream& out, std::ostream& err) {
    // The picture would replace the contour it shows.
    if (isSameFile(options.picture.svgFile.c_str(), options.contourFile.c_str())) {
        err << kExploreName << ": Cannot write file " << options.picture.svgFile
            << ": it is the contour file " << options.contourFile << '\n';
        return 1;
    }
    std::optional<PngFile> background;
    if (!options.picture.background.empty()) {
        Result<PngFile> opened = openBackground(options, holding);
        if (!opened.ok()) {
            err << kExploreName << ": " << opened.message() << '\n';
            return 1;
        }
        background.emplace(std::move(opened).value());
    }
    const float precision = options.picture.precision.value_or(2.5f);
    const Approximation approximation = approximateAtPrecision(contour, precision, options.closed);
    const Contour& vertices = approximation.vertices;
    // The two sources differ where points repeat. In a contour A, B, A the last vertex was kept
    // from position 2, while the first contour point equal to it is at 0.
    const SalientIndices indices = options.picture.keptIndices
                                       ? approximation.positions
                                       : findSalientIndices(contour, vertices);
    SvgPictureOptions picture;
    picture.closed = options.closed;
    // This points into the local background, which therefore has to outlive the rendering;
    // writePicture reads the same object again for the image's bytes.
    picture.background = background ? &background->image : nullptr;
    picture.crop = options.picture.crop;
    const SvgPictureParts parts = renderSalientSvgParts(
        contour, vertices, indices,
        pictureTitle(options, vertices.size(), contour.size(), precision), picture);
    const std::optional<FileIdentity> backgroundIdentity =
        background ? std::optional<FileIdentity>(background->identity) : std::nullopt;
    Result<FileWriter> opened = openPicture(options, contourIdentity, backgroundIdentity);
    if (!opened.ok()) {
        err << kExploreName << ": " << opened.message() << '\n';
        return 1;
    }
    const Status written =
        writePicture(options, parts, background, std::move(opened).value(), holding);
    if (!written.ok()) {
        err << kExploreName << ": " << written.message() << '\n';
        return 1;
    }
    // Printed after close has succeeded. When the picture itself goes to standard output, the
    // caller must pass another stream as out, or this line would end up inside the picture.
    out << options.picture.svgFile << " written: " << vertices.size() << " salient points of "
        << contour.size() << " at precision " << formatPrecision(precision) << '\n';
    return 0;
}

namespace {

// The line "<name> written: ..." or the picture's title: the counts and the precision.
std::string regionsSummary(const RegionsSvg& picture, std::int32_t numRegions, float precision,
                           bool closed) {
    // The first count covers regions added to the picture, the second those the file announces. A
    // file of 5 with one region of no points reads "4 regions of 5 drawn".
    return std::to_string(picture.regions()) + " regions of " + std::to_string(numRegions) +
           " drawn, " + std::to_string(picture.salientPoints()) + " salient points of " +
           std::to_string(picture.contourPoints()) + " at precision " + formatPrecision(precision) +
           (closed ? " (closed)" : "");
}

}  // namespace

// Regions are read one at a time into the same record and turned into picture parts at once, so
// the contours are not all held together. The picture's file is opened after the last region, so a
// region file that fails midway leaves it untouched.
int drawRegions(const ExploreOptions& options, ExploreHolding& holding, std::ostream& out,
                std::ostream& err) {
    const auto fail = [&](const std::string& line) {
        err << kExploreName << ": " << line << '\n';
        return 1;
    };
    if (isSameFile(options.picture.svgFile.c_str(), options.picture.regionFile.c_str())) {
        return fail("Cannot write file " + options.picture.svgFile + ": it is the region file " +
                    options.picture.regionFile);
    }
    std::optional<PngFile> background;
    if (!options.picture.background.empty()) {
        Result<PngFile> opened = openBackground(options, holding);
        if (!opened.ok()) return fail(opened.message());
        background.emplace(std::move(opened).value());
    }
    holding.what = ExploreHolding::What::kRegionFile;
    Result<BinaryReader> opened = BinaryReader::open(options.picture.regionFile);
    if (!opened.ok()) return fail(opened.message());
    BinaryReader regions = std::move(opened).value();
    // Taken from the descriptor being read, so it stays right even if the name is switched to
    // another file meanwhile.
    const std::optional<FileIdentity> identity = identityOf(regions.descriptor());

    const float precision = options.picture.precision.value_or(2.5f);
    RegionsSvg picture(background ? &background->image : nullptr, options.closed);
    // The callback can answer just true or false, so it leaves its reason here. The status of
    // readRegionFile is checked first and this one after it, which catches a stop made by the
    // callback itself.
    Status fault;
    const Status read = readRegionFile(
        regions, holding.region, [&](std::int32_t count) { holding.numRegions = count; },
        [&](std::int32_t index, RegionRecord& region) {
            holding.what = ExploreHolding::What::kRegion;
            if (!region.contour.empty()) {
                if (spreadStatus(region.contour) == ApproximationStatus::kSpreadTooWide) {
                    // The number shown counts from 1 and is widened to 64 bits before the
                    // addition, so the largest index cannot overflow.
                    fault =
                        Status::error(StatusKind::kBadData,
                                      "Region file " + options.picture.regionFile + ", region " +
                                          std::to_string(std::int64_t{index} + 1) + " of " +
                                          std::to_string(*holding.numRegions) + ": its points " +
                                          std::string(kSpreadTooWideReason));
                    return false;
                }
                const Approximation approximation =
                    approximateAtPrecision(region.contour, precision, options.closed);
                picture.addRegion(index + 1, region.label, region.contour, approximation.vertices);
            }
            // Regions without points count as done too, which keeps regionsDone + 1 the number of
            // the region in hand.
            holding.regionsDone = index + 1;
            holding.what = ExploreHolding::What::kRegionFile;
            return true;
        });
    if (!read.ok()) return fail(read.message());
    if (!fault.ok()) return fail(fault.message());
    // Swapping with an empty contour gives back the last region's memory, which clear() need not
    // do, before the whole picture is built.
    Contour().swap(holding.region.contour);
    const std::int32_t numRegions = holding.numRegions.value_or(0);
    // A background sets the size by itself, so with one a file of no drawable regions still gives
    // a picture.
    if (!background && picture.regions() == 0) {
        return fail("Region file " + options.picture.regionFile +
                    " holds no region with points, and without --background the picture would "
                    "have no size");
    }
    holding.what = ExploreHolding::What::kRegionsPicture;
    const std::string summary = regionsSummary(picture, numRegions, precision, options.closed);
    const SvgPictureParts parts = picture.finish(options.picture.regionFile + ": " + summary);
    const std::optional<FileIdentity> backgroundIdentity =
        background ? std::optional<FileIdentity>(background->identity) : std::nullopt;
    Result<FileWriter> file = openPicture(options, identity, backgroundIdentity);
    if (!file.ok()) return fail(file.message());
    const Status written =
        writePicture(options, parts, background, std::move(file).value(), holding);
    if (!written.ok()) return fail(written.message());
    out << options.picture.svgFile << " written: " << summary << '\n';
    return 0;
}

}  // namespace salient
