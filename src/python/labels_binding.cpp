// regions_from_labels: a numpy label image to the regions regions-from-labels writes, traced by the
// describe_labels library in place, without a copy of a 2-D array whose rows are contiguous.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "describe/label_regions.hpp"
#include "module_parts.hpp"
#include "module_support.hpp"

namespace salient::python {
namespace {

// What the tracing is handed: the type of the array's pixels.
struct PixelKind {
    LabelPixel pixel = LabelPixel::kUint8;
    bool wide = false;  // 64-bit pixels, narrowed to int32 after a range check
};

// The pixel kind of an integer dtype, or none for any other.
std::optional<PixelKind> pixelKindOf(const py::dtype& dtype) {
    const char kind = dtype.kind();
    if (kind != 'i' && kind != 'u') return std::nullopt;
    const bool isUnsigned = kind == 'u';
    switch (dtype.itemsize()) {
        case 1:
            return PixelKind{.pixel = isUnsigned ? LabelPixel::kUint8 : LabelPixel::kInt8};
        case 2:
            return PixelKind{.pixel = isUnsigned ? LabelPixel::kUint16 : LabelPixel::kInt16};
        case 4:
            return PixelKind{.pixel = isUnsigned ? LabelPixel::kUint32 : LabelPixel::kInt32};
        case 8:
            return PixelKind{.pixel = LabelPixel::kInt32, .wide = true};
        default:
            return std::nullopt;
    }
}

Status badPixel(std::size_t index, std::size_t cols, const std::string& value) {
    return Status::error(StatusKind::kBadData,
                         "labels: pixel (" + std::to_string(index % cols) + ", " +
                             std::to_string(index / cols) + ") holds " + value +
                             ", and a label is 0 (the background) or from 1 to 2147483647");
}

// 64-bit labels narrowed to int32, each within 0..2147483647; the first outside is named.
template <typename Wide>
Result<std::vector<std::int32_t>> narrowedLabels(const Wide* values, std::size_t count,
                                                 std::size_t cols) {
    std::vector<std::int32_t> narrowed(count);
    for (std::size_t k = 0; k < count; ++k) {
        const Wide value = values[k];
        bool outside = value > static_cast<Wide>(std::numeric_limits<std::int32_t>::max());
        if constexpr (std::numeric_limits<Wide>::is_signed) outside = outside || value < 0;
        if (outside) return badPixel(k, cols, std::to_string(value));
        narrowed[k] = static_cast<std::int32_t>(value);
    }
    return narrowed;
}

// The regions of `object`, a 2-D integer array, as (label, contour) tuples; pieces of fewer than
// `minPointsObject` points left out.
py::list regionsFromLabelArray(const py::handle& object, const py::handle& minPointsObject) {
    holdExceptionState();
    const LabelTracing tracing{.minPoints = int32Argument(minPointsObject, "min_points")};
    py::array given = arrayOrNull(object);
    if (!given) throw py::type_error("labels are a 2-D integer array");
    // Pixels of the other byte order are read in this machine's.
    if (!given.dtype().attr("isnative").cast<bool>()) {
        given = given.attr("astype")(given.dtype().attr("newbyteorder")("="));
    }
    const std::optional<PixelKind> kind = pixelKindOf(given.dtype());
    if (!kind) {
        throw py::type_error("labels are integers, not " + std::string(py::str(given.dtype())));
    }
    if (given.ndim() != 2) {
        throw py::value_error("labels have the shape (rows, columns), not " + shapeText(given));
    }
    constexpr auto kMostSide = static_cast<py::ssize_t>(std::numeric_limits<int>::max());
    if (given.shape(0) > kMostSide || given.shape(1) > kMostSide) {
        throw py::value_error("labels of shape " + shapeText(given) +
                              " have more rows or columns than an image holds");
    }
    const int rows = static_cast<int>(given.shape(0));
    const int cols = static_cast<int>(given.shape(1));
    // Read in place where each row's pixels are contiguous (a C array, or rows of a wider one);
    // otherwise a contiguous copy in the array's own dtype.
    const py::ssize_t itemBytes = given.itemsize();
    const bool inPlace = !kind->wide && rows > 0 && cols > 0 && given.strides(1) == itemBytes &&
                         given.strides(0) >= itemBytes * cols;
    const py::array pixels = inPlace ? given : py::array::ensure(given, py::array::c_style);
    if (!pixels) throw std::bad_alloc();  // the copy could not be had
    const auto rowBytes = static_cast<std::size_t>(inPlace ? given.strides(0) : itemBytes * cols);
    const bool isUnsigned = given.dtype().kind() == 'u';
    const auto count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const auto trace = [&]() -> Result<LabelRegions> {
        std::vector<std::int32_t> narrowed;
        const void* data = pixels.data();
        if (kind->wide) {
            Result<std::vector<std::int32_t>> checked =
                isUnsigned ? narrowedLabels(static_cast<const std::uint64_t*>(data), count,
                                            static_cast<std::size_t>(cols))
                           : narrowedLabels(static_cast<const std::int64_t*>(data), count,
                                            static_cast<std::size_t>(cols));
            if (!checked.ok()) return checked.status();
            narrowed = std::move(checked).value();
            data = narrowed.data();
        }
        const LabelImageView labels{
            .data = data,
            .rows = rows,
            .cols = cols,
            .rowBytes = kind->wide ? static_cast<std::size_t>(cols) * 4 : rowBytes,
            .pixel = kind->pixel};
        Result<LabelRegions> regions = regionsFromLabels(labels, tracing);
        if (!regions.ok()) return regions.status().within("labels: ");
        return regions;
    };
    std::optional<Result<LabelRegions>> traced;
    {
        const py::gil_scoped_release released;
        traced.emplace(trace());
    }
    if (!traced->ok()) raiseStatus(traced->status());
    const LabelRegions& found = traced->value();
    py::list regions;
    for (std::size_t i = 0; i < found.size(); ++i) {
        regions.append(py::make_tuple(found.labels[i], pointsArray(found.contour(i))));
    }
    return regions;
}

}  // namespace

void addLabelFunctions(pybind11::module_& module) {
    module.def("regions_from_labels", &regionsFromLabelArray, py::arg("labels"), py::kw_only(),
               py::arg("min_points") = 0,
               "regions_from_labels(labels, *, min_points=0)\n--\n\n"
               "The regions regions-from-labels writes for a label image: `labels` a 2-D array "
               "of integers (uint8, uint16, int32, uint32, ...; 0 the background). One "
               "(label, contour) tuple per piece of each label, labels ascending, a label's "
               "pieces by their first pixel in row order; each contour the piece's outer border "
               "as cv2.findContours (RETR_EXTERNAL, CHAIN_APPROX_NONE) traces that label's own "
               "mask, an int32 array of shape (n, 2) of (x, y) points. Holes are not traced. "
               "Pieces whose contour has fewer than `min_points` points are left out. "
               "TypeError for an array of no integers, ValueError for one not 2-D or a label "
               "outside 0 to 2147483647.");
}

}  // namespace salient::python
