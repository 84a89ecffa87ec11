// The process's error stream pointed at /dev/null for as long as an object lives.
#pragma once

#include "io/unique_fd.hpp"

namespace salient {

// libpng reports a corrupt file on the error stream itself, beside the empty image that imdecode
// hands back; the run reports that on its console instead, so for the length of the read the
// error stream points at /dev/null. No other thread runs while an image is read (the descriptor
// threads start with the first large region), so nothing else is silenced.
class ErrorStreamSilenced {
public:
    ErrorStreamSilenced();
    ~ErrorStreamSilenced();
    ErrorStreamSilenced(const ErrorStreamSilenced&) = delete;
    ErrorStreamSilenced& operator=(const ErrorStreamSilenced&) = delete;

private:
    UniqueFd saved_;  // the error stream as it was
};

}  // namespace salient
