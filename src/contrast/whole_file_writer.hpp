// One file written whole from memory, checked to its close.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "describe/description_files.hpp"
#include "io/status.hpp"

namespace salient {

// Writes `bytes` as the whole of the file at `path` (created, or emptied first, as fopen's "w"
// opens) and closes it; or the line that says why not: "Cannot open file <path> for writing", or
// FileWriter's line for a failed write or close, which leaves the file empty rather than a cut
// image that a viewer might still open. When the file is one of `apart` (compared once it is
// opened, before it is emptied), nothing is written and the line is "Cannot open file <path> for
// writing: it is <naming>".
[[nodiscard]] Status writeWholeFile(const char* path, const std::vector<std::uint8_t>& bytes,
                                    std::span<const OtherInput> apart = {});

}  // namespace salient
