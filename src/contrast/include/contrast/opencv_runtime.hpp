// Process-wide OpenCV settings that the contrast run's entry applies before its first OpenCV call.
#pragma once

namespace salient {

// Runs OpenCV sequentially on the calling thread and silences its log, so nothing reaches the
// error stream. Idempotent.
void configureOpenCvRuntime();

}  // namespace salient
