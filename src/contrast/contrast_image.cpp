// The contrast run's image: the file read once into memory and decoded from there within the
// pixel limit, its gradient magnitude, and gradientMag.png written from it.
#include "contrast/contrast_image.hpp"

#include <cstdint>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

#include "images/image_file.hpp"
#include "whole_file_writer.hpp"

namespace salient {

Result<cv::Mat> contrastGradientMagnitude(const std::string& imagePath, std::uint64_t maxPixels,
                                          ImageReading& reading, const ExtremesFound& found,
                                          std::span<const OtherInput> apart) {
    cv::Mat grey;
    {
        cv::Mat colour;
        {
            Result<std::string> bytes = readImageFile(imagePath, reading);
            if (!bytes.ok()) return bytes.status();
            Result<cv::Mat> decoded =
                decodeImage(bytes.value(), imagePath, maxPixels, cv::IMREAD_COLOR, reading);
            if (!decoded.ok()) return decoded.status();
            colour = std::move(decoded).value();
        }
        cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    }
    // The run reads nothing but the magnitude, so no orientation is computed.
    cv::Mat magnitude;
    const Result<MagnitudeExtremes> extremes = computeGradientMagnitude(grey, magnitude, found);
    if (!extremes.ok()) return extremes.status();
    grey.release();
    std::vector<std::uint8_t> encoded;
    if (!cv::imencode(".png", magnitude, encoded)) {
        return Status::error(StatusKind::kCannotWrite,
                             std::string("Cannot write file ") + kGradientImagePath);
    }
    std::vector<OtherInput> inputs;
    if (reading.identity) inputs.push_back({*reading.identity, "the image " + imagePath});
    inputs.insert(inputs.end(), apart.begin(), apart.end());
    if (Status written = writeWholeFile(kGradientImagePath, encoded, inputs); !written.ok()) {
        return written;
    }
    return magnitude;
}

}  // namespace salient
