// salient-explore's command line: the options of each of its modes, read from its option table
// (kExploreProgram) and checked for which go together.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/status.hpp"
#include "kit/command_line.hpp"

namespace salient {

// The program's name, which begins each of its error lines ("salient-explore: ...").
inline constexpr const char* kExploreName = "salient-explore";
// The name that stands for a standard stream in place of a file.
inline constexpr std::string_view kExploreStandardStream = "-";

enum class ExploreMode { kSweep, kPoints, kRelative, kSvg, kRegions };

// The sweep (no mode option): --precisions, --csv.
struct SweepOptions {
    std::optional<std::vector<float>> precisions;  // none: defaultSweepPrecisions()
    bool csv = false;
};

// --points N.
struct PointsOptions {
    std::size_t most = 0;  // N, the most salient points asked for
};

// --relative F.
struct RelativeOptions {
    double fraction = 0.0;  // F
    std::string text;       // F as given, for messages
};

// --svg FILE, of one contour or (--regions) of a region file.
struct PictureOptions {
    std::string svgFile;
    std::optional<float> precision;  // none: 2.5
    bool keptIndices = false;
    std::string background;  // "": none
    bool crop = false;
    std::string regionFile;  // "--regions"; "": none
};

// What the command line asks for: the mode and the options of each mode (those of other modes
// are refused by parseExploreOptions, so they stay as they start).
struct ExploreOptions {
    bool helpOrVersion = false;  // the run then only answers it
    ExploreMode mode = ExploreMode::kSweep;
    std::string contourFile;  // every mode but kRegions
    bool closed = false;      // every mode
    SweepOptions sweep;
    PointsOptions points;
    RelativeOptions relative;
    PictureOptions picture;
};

// The options of `items` (parsed with kExploreProgram), or the first fault met in the order of
// the line, as kUsage with the line that follows "salient-explore: ". With --help or --version the
// options are those read, unchecked, helpOrVersion set.
[[nodiscard]] Result<ExploreOptions> parseExploreOptions(std::span<const CommandLineItem> items);

}  // namespace salient
