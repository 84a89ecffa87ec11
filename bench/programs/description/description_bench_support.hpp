// What the description benchmarks share: the traced regions they run on and their region files,
// the descriptor paths by name, and one timed in-process run whose console is kept for comparison.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contour/contour_types.hpp"
#include "describe/beam_descriptor.hpp"
#include "io/status.hpp"

namespace salient::bench {

// The contrast run's image: the bench's regions lie inside it.
inline constexpr std::int32_t kImageWidth = 4000;
inline constexpr std::int32_t kImageHeight = 3000;

// One closed boundary of a blob traced pixel by pixel (8-connected, the tests' blob walk), of
// exactly `points` points (at least 16), starting part-way round; its smallest x and y are 1.
[[nodiscard]] Contour tracedRegion(std::int32_t points, std::uint32_t seed);

// `count` traced regions, their point counts drawn uniformly from [minPoints, maxPoints] with a
// fixed seed, each moved to a random place wholly inside the image, at least one pixel from its
// border. The same arguments always give the same regions. Precondition: a region of maxPoints
// points fits the image (up to about 3,500).
[[nodiscard]] std::vector<Contour> tracedRegions(std::int32_t count, std::int32_t minPoints,
                                                 std::int32_t maxPoints);

// A region file of `regions`, labels 1, 2, ...; "Cannot write file <path>" on failure.
[[nodiscard]] Status writeRegionFile(const std::string& path, std::span<const Contour> regions);
// The contours of a region file, in order; the reader's message on failure.
[[nodiscard]] Result<std::vector<Contour>> readRegionFile(const std::string& path);

// Runs `run` once with a console of its own and prints "SECONDS PEAK_KIB" on standard output: the
// run's wall time and the process's peak resident memory once it is done. What the run printed
// goes to `consolePath`, to be compared between runs. 0 when the run returned 0 and the console
// file was written; otherwise a line on standard error and 1.
[[nodiscard]] int timedRun(const std::function<int(std::ostream& console)>& run,
                           const std::string& consolePath);

}  // namespace salient::bench
