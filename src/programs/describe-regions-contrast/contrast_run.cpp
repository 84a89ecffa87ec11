// The describe-regions-contrast run: its arguments, the image's gradient magnitude, the shared
// region loop over the thirteen-value describer, its console lines, the wait and the status.
#include "programs/contrast_run.hpp"

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <istream>
#include <new>
#include <opencv2/core.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "contrast/contrast_describer.hpp"
#include "contrast/contrast_image.hpp"
#include "contrast/opencv_runtime.hpp"
#include "describe/description_files.hpp"
#include "describe/descriptor_format.hpp"
#include "describe/descriptor_pool.hpp"
#include "describe/region_loop.hpp"
#include "io/same_file.hpp"
#include "io/status.hpp"
#include "io/unique_fd.hpp"
#include "kit/program_entry.hpp"
#include "programs/description_run.hpp"
#include "programs/image_shortage.hpp"

namespace salient {
namespace {

constexpr const char* kImageName = "img2";
constexpr const char* kImageExtension = "png";

// The identity of the file `path` reaches now, through a descriptor that reads nothing and waits
// for nothing (a FIFO's writer is not released by it); none when nothing is there.
std::optional<FileIdentity> identityAt(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    return identityOf(fd.get());
}

// The run's other files that gradientMag.png must not be, each with the words of its line. The
// region file and the descriptor file are opened only after it is written, so their identities
// are taken now.
std::vector<OtherInput> filesApartFromGradient(const std::string& regionPath,
                                               const std::string& descriptorPath) {
    std::vector<OtherInput> apart;
    if (const std::optional<FileIdentity> region = identityAt(regionPath)) {
        apart.push_back({*region, "the region file " + regionPath});
    }
    if (const std::optional<FileIdentity> descriptors = identityAt(descriptorPath)) {
        apart.push_back({*descriptors, "the descriptor file " + descriptorPath});
    }
    return apart;
}

}  // namespace

int runContrastDescription(const ContrastDirectories& directories, std::uint64_t maxImagePixels,
                           std::istream& input, std::ostream& console, DescriptionOptions options,
                           ProgressTerminal terminal) {
    configureOpenCvRuntime();
    ProgressLine progress(console, std::move(terminal));
    std::ostream& shown = progress.console();
    // The one line is written to the console before the wait; a console that cannot take it
    // changes neither the files nor the status.
    const auto end = [&] { return progress.endFailedRun(input); };
    const auto fail = [&](const std::string& line) { return progress.fail(input, line); };
    const std::string imagePath = directories.imageDirectory + kImageName + "." + kImageExtension;
    const std::string regionPath = directories.regionDirectory + kImageName + ".region";
    const std::string descriptorPath = directories.descriptorDirectory + kImageName + ".beam_desc";
    ImageReading reading;
    // From here on the run holds its image's magnitude and opens the region file; the region loop
    // names the region that could not be held in `inHand`.
    bool regionsOpening = false;
    RegionInHand inHand;
    // A failed allocation anywhere in the run (the image's bytes, its pixels, the gradient images,
    // a region's points, the writer's buffer) ends it as any other error does, with the one line
    // that says what could not be held.
    return runReportingShortage(
        [&] {
            const std::vector<OtherInput> apart =
                filesApartFromGradient(regionPath, descriptorPath);
            const Result<cv::Mat> magnitude = [&]() -> Result<cv::Mat> {
                try {
                    return contrastGradientMagnitude(
                        imagePath, maxImagePixels, reading,
                        [&](const MagnitudeExtremes& found) {
                            // Formatted in place: a string could fail to be allocated.
                            char line[96];
                            std::snprintf(line, sizeof line, "min_mag: %.2f, max_mag: %.2f\n",
                                          found.minMagnitude, found.maxMagnitude);
                            shown << line;
                        },
                        apart);
                } catch (const cv::Exception& error) {
                    if (error.code == cv::Error::StsNoMem) throw std::bad_alloc();
                    return Status::error(
                        StatusKind::kBadData,
                        "Cannot make the gradient images of " + imagePath + ": " + error.err);
                }
            }();
            if (!magnitude.ok()) return fail(magnitude.message());

            regionsOpening = true;
            // The image was read whole and closed: its identity was taken while it was open.
            std::vector<OtherInput> image;
            if (reading.identity) image.push_back({*reading.identity, "the image " + imagePath});
            Result<DescriptionFiles> files =
                openDescriptionFiles(regionPath, descriptorPath, kThirteenValueLayout, image);
            if (!files.ok()) return fail(files.message());
            shown << "numRegions: " << files.value().numRegions << '\n';
            DescriptorPool pool(threadsOrAvailableCores(options.threads), options.kernel);
            const std::unique_ptr<RegionDescriber> describer =
                makeContrastDescriber(pool, magnitude.value(), regionPath, imagePath);
            const Status described =
                describeEachRegion(files.value(), *describer, progress.reporter(), inHand);
            if (!described.ok()) return fail(described.message());
            progress.clear();
            return 0;
        },
        [&](const std::bad_alloc&) {
            // Once a region is in hand, the loop has closed the descriptor file with its whole
            // records.
            if (inHand.regionIndex || regionsOpening) {
                printDescriptionShortage(shown, inHand, regionPath);
            } else {
                printImageReadingShortage(shown, reading, imagePath);
            }
            return end();
        });
}

int runDescribeRegionsWithContrast(std::span<const char* const> args,
                                   const ContrastDirectories& configured,
                                   std::uint64_t maxImagePixels, std::istream& input,
                                   std::ostream& console, DescriptorKernel kernel,
                                   ProgressTerminal terminal) {
    const auto refuse = [&](const std::string& line) {
        console << line << '\n';
        return endFailedRun(FailedRunEnd::kAfterOneCharacter, console, input);
    };
    const Result<DescriptionArguments> taken = parseDescriptionArguments(args);
    if (!taken.ok()) return refuse(taken.message());
    const Result<ContrastDirectories> directories =
        contrastDirectoriesFrom(taken.value().rest, configured);
    if (!directories.ok()) return refuse(directories.message());
    return runContrastDescription(directories.value(), maxImagePixels, input, console,
                                  {.threads = taken.value().threads, .kernel = kernel},
                                  std::move(terminal));
}

}  // namespace salient
