// The contrast run against the literal loop, as bench/programs/description/run-describe-bench.sh
// drives it:
//   contrast_description_bench image DIR
//       DIR/img2.png: a 4000 x 3000 colour image of the regions of DIR/img2.region filled one
//       after another in colours of their own over a shaded background, with a little noise
//   contrast_description_bench run IMAGE_DIR REGION_DIR DESCRIPTOR_DIR PATH THREADS
//       one whole run in-process (runDescribeRegionsWithContrast with the three directories and
//       --threads THREADS on PATH; gradientMag.png in the working directory); prints
//       "SECONDS PEAK_KIB", its console in DESCRIPTOR_DIR/console.txt
// Exit status 1 on any failure, with a line on standard error.
#include <cstdint>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "description_bench_support.hpp"
#include "programs/contrast_run.hpp"

namespace {

int fail(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
}

int writeImage(const std::string& dir) {
    salient::Result<std::vector<salient::Contour>> regions =
        salient::bench::readRegionFile(dir + "/img2.region");
    if (!regions.ok()) return fail(regions.message());
    cv::Mat image(salient::bench::kImageHeight, salient::bench::kImageWidth, CV_8UC3);
    for (int y = 0; y < image.rows; ++y) {
        auto* row = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < image.cols; ++x) {
            row[x] = cv::Vec3b(static_cast<std::uint8_t>(40 + 150 * x / image.cols),
                               static_cast<std::uint8_t>(60 + 120 * y / image.rows), 110);
        }
    }
    cv::RNG random(2024);
    for (const salient::Contour& region : regions.value()) {
        // salient::Point has cv::Point's layout.
        const std::vector<cv::Point> polygon(
            reinterpret_cast<const cv::Point*>(region.data()),
            reinterpret_cast<const cv::Point*>(region.data() + region.size()));
        const cv::Scalar colour(random.uniform(0, 256), random.uniform(0, 256),
                                random.uniform(0, 256));
        cv::fillPoly(image, std::vector<std::vector<cv::Point>>{polygon}, colour, cv::LINE_8);
    }
    cv::Mat noise(image.size(), CV_16SC3);
    random.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(2));
    cv::Mat noisy;
    cv::add(image, noise, noisy, cv::noArray(), CV_8UC3);
    const std::string path = dir + "/img2.png";
    if (!cv::imwrite(path, noisy)) return fail("cannot write " + path);
    std::printf("%s: %d x %d, %zu regions\n", path.c_str(), noisy.cols, noisy.rows,
                regions.value().size());
    return 0;
}

int describeOnce(char** argv) {
    const std::optional<salient::DescriptorKernel> path =
        salient::kernelFromName<salient::DescriptorKernel>(argv[5]);
    if (!path) return fail(std::string("no descriptor path named ") + argv[5]);
    const std::string descriptorDir = argv[4];
    const char* args[] = {
        "describe-regions-contrast", argv[2], argv[3], argv[4], "--threads", argv[6]};
    const salient::ContrastDirectories unused;
    return salient::bench::timedRun(
        [&](std::ostream& console) {
            std::istringstream input;
            return salient::runDescribeRegionsWithContrast(
                args, unused, salient::kDefaultMaxImagePixels, input, console, *path);
        },
        descriptorDir + "/console.txt");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "image" && argc == 3) return writeImage(argv[2]);
    if (mode == "run" && argc == 7) return describeOnce(argv);
    return fail(
        "usage: contrast_description_bench image DIR | run IMAGE_DIR REGION_DIR DESCRIPTOR_DIR "
        "PATH THREADS");
}
