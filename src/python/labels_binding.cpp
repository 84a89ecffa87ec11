// regions_from_labels: a numpy label image (label_arrays.hpp) to the regions regions-from-labels
// writes, traced by the labels library in place, without a copy of a 2-D array whose rows
// are contiguous.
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

#include "label_arrays.hpp"
#include "labels/label_regions.hpp"
#include "module_parts.hpp"
#include "module_support.hpp"

namespace salient::python {
namespace {

// The regions of `object`, a 2-D integer array, as (label, contour) tuples; pieces of fewer than
// `minPointsObject` points left out.
py::list regionsFromLabelArray(const py::handle& object, const py::handle& minPointsObject) {
    holdExceptionState();
    const LabelTracing tracing{.minPoints = int32Argument(minPointsObject, "min_points")};
    const LabelArrayArgument labels = labelArrayArgument(object);
    const auto trace = [&]() -> Result<LabelRegions> {
        std::vector<std::int32_t> narrowed;
        const Result<LabelImageView> view = labelImageView(labels, narrowed);
        if (!view.ok()) return view.status();
        Result<LabelRegions> regions = regionsFromLabels(view.value(), tracing);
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
