// A label image given from Python, as the labels library reads it: what regions_from_labels and
// label_polygons share. A 2-D array whose rows are contiguous is read in place.
#pragma once

#include <pybind11/numpy.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/status.hpp"
#include "labels/label_regions.hpp"
#include "module_support.hpp"

namespace salient::python {

// The array whose pixels are read, and how.
struct LabelArrayArgument {
    py::array pixels;  // the caller's array, or a contiguous copy in its own dtype
    LabelPixel pixel = LabelPixel::kUint8;
    bool wide = false;          // 64-bit pixels, narrowed to int32 after a range check
    bool wideUnsigned = false;  // and those unsigned
    int rows = 0;
    int cols = 0;
    std::size_t rowBytes = 0;  // of `pixels`
};

// `object` as a label image: a 2-D integer array of any byte order (uint8, int32, uint64, ...).
// TypeError "labels are a 2-D integer array" or "labels are integers, not float64", ValueError
// "labels have the shape (rows, columns), not (2, 3, 4)" or for more rows or columns than an image
// holds. With the interpreter lock held.
LabelArrayArgument labelArrayArgument(const py::handle& object);

// The view the labels library reads: of `labels.pixels`, or of `narrowed`, which gets the 64-bit
// labels narrowed to int32. kBadData "labels: pixel (X, Y) holds V, and a label is 0 (the
// background) or from 1 to 2147483647" for the first 64-bit one outside. Needs no interpreter lock.
Result<LabelImageView> labelImageView(const LabelArrayArgument& labels,
                                      std::vector<std::int32_t>& narrowed);

}  // namespace salient::python
