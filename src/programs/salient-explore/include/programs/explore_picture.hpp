// salient-explore's SVG pictures: one contour and its salient points (--svg), or every region of a
// region file (--regions), optionally over a background PNG streamed from its file.
#pragma once

#include <iosfwd>
#include <optional>

#include "contour/contour.hpp"
#include "io/same_file.hpp"
#include "programs/explore_memory.hpp"
#include "programs/explore_options.hpp"

namespace salient {

// Whether the picture goes to the process's standard output, so that console lines written there
// would land inside it.
[[nodiscard]] bool pictureIsStandardOutput(const ExploreOptions& options);

// --svg: the picture of `contour` (read from a file of `contourIdentity`, none for a stream) and
// its salient points at the precision; its line on `out` and 0, or its error on `err` and 1.
// Everything but the background's bytes is built before the file is opened; those are streamed
// from their file.
[[nodiscard]] int drawPicture(const ExploreOptions& options, const Contour& contour,
                              const std::optional<FileIdentity>& contourIdentity,
                              ExploreHolding& holding, std::ostream& out, std::ostream& err);

// --regions: every region of the region file and its salient points at the precision, read
// region by region into the picture's text; the file is opened once every region is read, so a
// cut or inconsistent region file leaves it as it was. Its line on `out` and 0, or its error on
// `err` and 1.
[[nodiscard]] int drawRegions(const ExploreOptions& options, ExploreHolding& holding,
                              std::ostream& out, std::ostream& err);

}  // namespace salient
