// The parts of the module that live in files of their own: each file defines its part's
// registration, which adds its functions to the module, and the module's entry calls every one.
#pragma once

#include <pybind11/pybind11.h>

namespace salient::python {

// read_region_file and read_descriptor_file, and the RegionRecords and DescriptorRecords sequences
// they return (file_records.cpp).
void addFileRecordFunctions(pybind11::module_& module);

// regions_from_labels, where the build found OpenCV; nothing elsewhere (labels_binding.cpp).
void addLabelFunctions(pybind11::module_& module);

// label_polygons, and the LabelPolygonList and LabelPolygon it returns (polygons_binding.cpp).
void addPolygonFunctions(pybind11::module_& module);

// approximate_many, kept_indices_many and first_match_indices_many: lists of contours over several
// threads (batch_functions.cpp).
void addBatchFunctions(pybind11::module_& module);

// approximate, kept_indices and first_match_indices as fast-call functions, each answering the
// common call itself and handing every other to the pybind11 function it replaces under the same
// name, which must be defined before (approximation_fast_calls.cpp).
void addApproximationFastCalls(pybind11::module_& module);

}  // namespace salient::python
