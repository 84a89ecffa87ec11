// The polygons of a label image: each piece of a label as an exterior ring and its holes, in the
// pixel-corner geometry that tiles the image exactly, or through the pixel centres as the regions
// of label_regions.hpp are traced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "contour/contour_types.hpp"
#include "io/status.hpp"
#include "labels/label_regions.hpp"

namespace salient {

// Where a ring's vertices lie.
enum class PolygonGeometry {
    // On pixel corners: pixel (x, y) is the square (x, y)-(x + 1, y + 1). Corner vertices only;
    // exteriors counter-clockwise and holes clockwise in the coordinates as written (an exterior's
    // shoelace area is positive), as GeoJSON asks; every polygon valid, its area exactly its pixel
    // count. Validity at a corner where a label's pixels touch only diagonally (a saddle): every
    // ring through it turns there around its own pixel, never across to the diagonal one, so each
    // part is one 4-connected component of the label, whatever the connectivity. At connectivity 8
    // a piece's parts that meet at such corners are the parts of one MultiPolygon; at 4 they are
    // polygons of their own. A ring that comes back to such a corner is cut there into two rings,
    // each meeting that corner once: an exterior and a hole that touch at the corner, or two holes
    // that do. So no ring meets itself, and rings of a polygon meet at single corners only.
    kCorners,
    // Through pixel centres: the exterior is the piece's region contour of regionsFromLabels, each
    // hole the chain of the piece's own pixel centres around it, as cv::findContours (RETR_CCOMP,
    // CHAIN_APPROX_NONE) traces each on the label's own mask: a hole is a 4-connected region of
    // pixels not of the label, its ring starting at the pixel left of its first pixel in row order.
    // A piece within a hole of another piece of its label, which regionsFromLabels drops, is a
    // polygon of its own here. These rings are the region contours' kind, not valid polygons: a
    // piece one pixel wide gives a ring that runs along it and back. Pieces are 8-connected, as
    // the border follower's are: connectivity 4 is refused for this geometry (kUsage).
    kCentres,
};

// What polygonsFromLabels traces and keeps.
struct PolygonTracing {
    std::int32_t connectivity = 8;  // 8: pixels that touch at a side or a corner; 4: at a side
    PolygonGeometry geometry = PolygonGeometry::kCorners;
    // Pieces of fewer pixels (all of the piece's parts, its holes not counted) are left out, in
    // either geometry; 0 and 1 keep every piece.
    std::uint64_t minArea = 0;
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
// a label's pieces by their first pixel in row order), each piece numbered among the pieces of its
// label that are held. A hole is any region within the piece that is not of its label (the
// background, other labels, other pieces of the same label); a piece within a hole is a polygon of
// its own. A piece's parts come by their first pixels, each part's exterior first and its holes in
// the order the pass meets them. Errors are those of regionsFromLabels, with the same texts, and
// kUsage "the connectivity is 4 or 8, not N", or "the centres geometry traces 8-connected pieces:
// connectivity 8". Prints nothing. Throws std::bad_alloc when the polygons cannot be held.
//
// One raster pass over the image: each row's runs of one label joined to the runs of that label
// above them that share a side (the parts) or touch at a corner (the pieces) by a union-find over
// the runs that start a part, and each ring traced where the pass first meets it (corners: an
// unvisited top side of a pixel whose upper neighbour is not its label, a bit a pixel; centres:
// the border follower's starts, a byte a pixel of border marks), in time that grows with the
// pixels plus the border points. Beside the marks and the polygons it holds two rows of runs, 20
// bytes for each run that starts a part, 24 for each ring and its points as codes of about a byte
// each (a side's length and turn, or a follower's step), decoded into the polygons at the end.
[[nodiscard]] Result<LabelPolygons> polygonsFromLabels(const LabelImageView& labels,
                                                       const PolygonTracing& tracing = {});

}  // namespace salient
