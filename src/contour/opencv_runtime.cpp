// OpenCV's thread pool and log, set once for a single-threaded console process.
#include "contour/opencv_runtime.hpp"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

namespace salient {

void configureOpenCvRuntime() {
    cv::setNumThreads(1);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

}  // namespace salient
