// The polygons of a label image: each piece of a label as an exterior ring and its holes, in the
// pixel-corner geometry that tiles the image exactly, or through the pixel centres as the regions
// of label_regions.hpp are traced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "contour/contour_types.hpp"
#include "describe/label_regions.hpp"
#include "io/status.hpp"

namespace salient {

// Where a ring's vertices lie.
enum class PolygonGeometry {
    // On pixel corners: pixel (x, y) is the square (x, y)-(x + 1, y + 1). Corner vertices only;
    // exteriors counter-clockwise and holes clockwise in the coordinates as written (an exterior's
    // shoelace area is positive), as GeoJSON asks; every polygon valid, its area exactly its pixel
    // count.
    kCorners,
    // Through pixel centres: the exterior is the piece's region contour of regionsFromLabels, each
    // hole the chain of the piece's own pixel centres around it.
    kCentres,
};

// What polygonsFromLabels traces and keeps.
struct PolygonTracing {
    std::int32_t connectivity = 8;  // 8: pixels that touch at a side or a corner; 4: at a side
    PolygonGeometry geometry = PolygonGeometry::kCorners;
    std::uint64_t minArea = 0;  // pieces of fewer pixels are left out (0 and 1 keep every piece)
};

// The polygons, held compactly. Polygon i (one piece) is label labels[i], the pieces[i]-th piece
// of that label counted from 0, made of parts [partStarts[i], partStarts[i + 1]); part j is rings
// [ringStarts[j], ringStarts[j + 1]), the first its exterior and the others its holes; ring k is
// points [pointStarts[k], pointStarts[k + 1]), each vertex once (the first is not repeated at the
// end). A polygon of several parts is a MultiPolygon.
struct LabelPolygons {
    std::vector<std::int32_t> labels;
    std::vector<std::uint32_t> pieces;
    std::vector<std::uint64_t> areas;  // each piece's pixel count
    std::vector<std::uint64_t> partStarts{0};
    std::vector<std::uint64_t> ringStarts{0};
    std::vector<std::uint64_t> pointStarts{0};
    std::vector<Point> points;
    std::uint64_t leftOut = 0;  // pieces below PolygonTracing::minArea, not held

    [[nodiscard]] std::size_t size() const noexcept { return labels.size(); }
    [[nodiscard]] std::size_t partCount(std::size_t polygon) const noexcept {
        return static_cast<std::size_t>(partStarts[polygon + 1] - partStarts[polygon]);
    }
    [[nodiscard]] std::size_t ringCount(std::size_t part) const noexcept {
        return static_cast<std::size_t>(ringStarts[part + 1] - ringStarts[part]);
    }
    [[nodiscard]] std::span<const Point> ring(std::size_t k) const noexcept {
        return std::span<const Point>(points).subspan(pointStarts[k],
                                                      pointStarts[k + 1] - pointStarts[k]);
    }
};

// The polygons of `labels`: one per piece, in the order of regionsFromLabels (labels ascending,
// a label's pieces by their first pixel in row order). A hole is any region within the piece that
// is not of its label (the background, other labels, other pieces of the same label); a piece
// within a hole is a polygon of its own. Errors are those of regionsFromLabels, with the same
// texts, and kUsage for a connectivity other than 4 or 8. Prints nothing. Throws
// std::bad_alloc when the polygons cannot be held.
[[nodiscard]] Result<LabelPolygons> polygonsFromLabels(const LabelImageView& labels,
                                                       const PolygonTracing& tracing = {});

}  // namespace salient
