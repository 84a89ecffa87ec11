// describe-regions-contrast [IMAGE_DIR REGION_DIR DESCRIPTOR_DIR] [--threads N]: describes the
// regions of the image img2 with its gradient contrast, from the three directories given, or
// without them from the ones fixed when the program was built.
#include <cstdint>

#include "describe/contrast_run.hpp"
#include "describe/opencv_runtime.hpp"
#include "io/standard_streams.hpp"

#if !defined(SALIENT_CONTRAST_IMAGE_DIR) || !defined(SALIENT_CONTRAST_REGION_DIR) || \
    !defined(SALIENT_CONTRAST_DESCRIPTOR_DIR) || !defined(SALIENT_CONTRAST_MAX_PIXELS)
#error "the build defines the three directories and the image size limit of the contrast run"
#endif

int main(int argc, char** argv) {
    salient::prepareStandardStreams();
    salient::configureOpenCvRuntime();
    return salient::describeRegionsWithContrast(
        argc, argv,
        {SALIENT_CONTRAST_IMAGE_DIR, SALIENT_CONTRAST_REGION_DIR, SALIENT_CONTRAST_DESCRIPTOR_DIR},
        std::uint64_t{SALIENT_CONTRAST_MAX_PIXELS});
}
