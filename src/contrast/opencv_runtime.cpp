// OpenCV's thread runtime and log, set once for a single-threaded console process.
#include "contrast/opencv_runtime.hpp"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

namespace salient {

void configureOpenCvRuntime() {
    // 0 is OpenCV's documented "run sequentially": single-threaded like 1, without starting the
    // parallel back end's thread pool at all.
    cv::setNumThreads(0);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

}  // namespace salient
