// An SVG picture of every region of a segmentation with its salient points, at 1:1 in the image's
// pixels, built region by region so that only its text and a few numbers a region are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "contour/contour_types.hpp"
#include "explore/contour_svg.hpp"
#include "explore/png_image.hpp"

namespace salient {

// Sizes in pixels of the picture, which is drawn 1:1 (its width and height are its viewBox's).
inline constexpr double kRegionsContourWidth = 1.0;
inline constexpr double kRegionsDotRadius = 1.5;
inline constexpr double kRegionsFontSize = 10.0;
inline constexpr double kRegionsLabelOutline = 2.0;  // the pale outline's stroke width

// The picture: the background image (or white), each region's contour as one path of its own
// with the region's number and label as its tooltip, each salient point a dot, and the labels.
// Contour point (x, y) lies at the centre of pixel (x, y). The picture is the background's size,
// or without one the regions' bounding box (pixels min x to max x, min y to max y). Labels are
// placed in file order: a region's label goes centred on its bounding box when the box is a few
// pixels wider and taller than the label and the box's centre lies on the region alone, else (or
// when that fails) just above the box, else just below it, clear of its dots; the first place
// where the label stays inside the picture and overlaps no label placed before it wins, and a
// region with no such place gets none. A label's box is that of its digits, each 0.6 of the font
// size wide and 0.75 of it high, and its outline.
// The centre lies on the region alone when it lies inside or on the region's contour (taken as
// closed) and inside no other region's, but for those of regions whose boxes hold the region's
// and are larger: a region file holds only outer borders, so such a region is taken to lie in
// the other's hole, as a disc in a ring's hole does; the ring's centre, on the disc, is not the
// ring's.
class RegionsSvg {
public:
    // `background`, when given, only lends its size and must outlive the builder; `closed` draws
    // each contour as a closed curve.
    RegionsSvg(const PngImage* background, bool closed);

    // Adds region number `region` (from 1) of `label` with `contour` (at least one point) and
    // its salient points, points of the contour. A failed allocation throws std::bad_alloc.
    void addRegion(std::int32_t region, std::int32_t label, std::span<const Point> contour,
                   std::span<const Point> salient);

    [[nodiscard]] std::size_t regions() const noexcept { return labels_.size(); }
    [[nodiscard]] std::uint64_t salientPoints() const noexcept { return salientPoints_; }
    [[nodiscard]] std::uint64_t contourPoints() const noexcept { return contourPoints_; }

    // The whole picture, its title `title` (any bytes, made valid XML text), in the parts of
    // renderSalientSvgParts: with a background, the image's base64 goes between them. The
    // builder is spent. Precondition: a background, or at least one region.
    [[nodiscard]] SvgPictureParts finish(const std::string& title);

private:
    // A region's label, its contour points' bounding box, and where its path's data starts in
    // contours_ (just after the M), read back to test other regions' centres against it.
    struct LabelAnchor {
        std::int32_t label = 0;
        bool centreIsOwn = false;  // the box's centre on the region (on it alone, once tested)
        std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
        std::size_t pathAt = 0;
    };

    void appendDot(const Point& p);
    // Takes the centre place from each region whose box's centre lies inside another region's
    // contour, but for those of the regions it is taken to lie in the hole of.
    void releaseSharedCentres();

    const PngImage* background_;
    bool closed_;
    std::string contours_;  // the contours' paths
    std::string dots_;      // the dots' paths, each at most about kDotPathBytes long
    std::size_t dotPathStart_ = 0;
    bool dotsOpen_ = false;
    Point lastDot_{};
    std::vector<LabelAnchor> labels_;
    std::int64_t minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    std::uint64_t salientPoints_ = 0;
    std::uint64_t contourPoints_ = 0;
};

}  // namespace salient
