// Process-wide OpenCV settings that every entry routine applies before its first OpenCV call.
#pragma once

namespace salient {

// Runs OpenCV on the calling thread only and silences its log, so nothing reaches the error
// stream. Idempotent.
void configureOpenCvRuntime();

}  // namespace salient
