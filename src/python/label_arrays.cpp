// labelArrayArgument and labelImageView: numpy's integer dtypes mapped onto the library's pixel
// kinds, 64-bit ones narrowed with a range check.
#include "label_arrays.hpp"

#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace salient::python {
namespace {

// What the tracing is handed: the type of the array's pixels.
struct PixelKind {
    LabelPixel pixel = LabelPixel::kUint8;
    bool wide = false;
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
Status narrowLabels(const Wide* values, std::size_t count, std::size_t cols,
                    std::vector<std::int32_t>& narrowed) {
    narrowed.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const Wide value = values[k];
        bool outside = value > static_cast<Wide>(std::numeric_limits<std::int32_t>::max());
        if constexpr (std::numeric_limits<Wide>::is_signed) outside = outside || value < 0;
        if (outside) return badPixel(k, cols, std::to_string(value));
        narrowed[k] = static_cast<std::int32_t>(value);
    }
    return {};
}

}  // namespace

LabelArrayArgument labelArrayArgument(const py::handle& object) {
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
    LabelArrayArgument labels;
    labels.pixel = kind->pixel;
    labels.wide = kind->wide;
    labels.wideUnsigned = kind->wide && given.dtype().kind() == 'u';
    labels.rows = static_cast<int>(given.shape(0));
    labels.cols = static_cast<int>(given.shape(1));
    // Read in place where each row's pixels are contiguous (a C array, or rows of a wider one);
    // otherwise a contiguous copy in the array's own dtype.
    const py::ssize_t itemBytes = given.itemsize();
    const bool inPlace = !kind->wide && labels.rows > 0 && labels.cols > 0 &&
                         given.strides(1) == itemBytes &&
                         given.strides(0) >= itemBytes * labels.cols;
    labels.pixels = inPlace ? given : py::array::ensure(given, py::array::c_style);
    if (!labels.pixels) throw std::bad_alloc();  // the copy could not be had
    labels.rowBytes =
        static_cast<std::size_t>(inPlace ? given.strides(0) : itemBytes * labels.cols);
    return labels;
}

Result<LabelImageView> labelImageView(const LabelArrayArgument& labels,
                                      std::vector<std::int32_t>& narrowed) {
    const void* data = labels.pixels.data();
    if (labels.wide) {
        const auto count =
            static_cast<std::size_t>(labels.rows) * static_cast<std::size_t>(labels.cols);
        const auto cols = static_cast<std::size_t>(labels.cols);
        const Status checked =
            labels.wideUnsigned
                ? narrowLabels(static_cast<const std::uint64_t*>(data), count, cols, narrowed)
                : narrowLabels(static_cast<const std::int64_t*>(data), count, cols, narrowed);
        if (!checked.ok()) return checked;
        data = narrowed.data();
    }
    return LabelImageView{
        .data = data,
        .rows = labels.rows,
        .cols = labels.cols,
        .rowBytes = labels.wide ? static_cast<std::size_t>(labels.cols) * 4 : labels.rowBytes,
        .pixel = labels.pixel};
}

}  // namespace salient::python
