// label_polygons: a numpy label image (label_arrays.hpp) to the polygons of the labels library,
// traced with the interpreter lock released. The polygons stay as the library holds them (one
// point array, offsets into it): the call returns a sequence that makes each piece's LabelPolygon
// when it is asked for, and a polygon's arrays view the held points, so millions of pieces cost
// no Python object until they are read.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "label_arrays.hpp"
#include "labels/label_polygons.hpp"
#include "module_parts.hpp"
#include "module_support.hpp"

namespace salient::python {
namespace {

using Store = std::shared_ptr<const LabelPolygons>;

// What label_polygons returns: every polygon, held as the library holds them.
struct LabelPolygonList {
    // Shared with the LabelPolygon objects polygonAt makes, so the points outlive the list while
    // one of those polygons, or an array viewing them, is alive. The pointee is const, so its
    // offsets and points stay put under the views.
    Store store;
};

// One polygon of a LabelPolygonList, which it keeps alive.
struct LabelPolygon {
    // A copy of the list's pointer, not of the points.
    Store store;
    // Position in the store's parallel arrays labels, pieces and areas, and in partStarts, where
    // entries index and index + 1 bound the polygon's parts. It is not checked on use, so whoever
    // makes a LabelPolygon must give one below store->size().
    std::size_t index = 0;
};

// The value `self` holds when one of the module's calls made it. An instance that none made
// (LabelPolygon.__new__(LabelPolygon)) holds no store, and every method refuses it: pybind11 would
// otherwise hand over memory that no constructor filled.
template <typename Held>
const Held& heldBy(const py::handle& self, const char* name) {
    // The type test must come first: the cast below it is valid only for an object whose layout
    // pybind11 laid out.
    if (py::isinstance<Held>(self)) {
        auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
        const py::detail::value_and_holder made =
            instance->get_value_and_holder(py::detail::get_type_info(typeid(Held)));
        // Both tests come before the value is read: the first is false when the value pointer is
        // null, the second when no holder was built around it.
        if (made && made.holder_constructed()) {
            const Held* held = made.template value_ptr<Held>();
            // A null store is refused too, so the callers dereference `store` without a test of
            // their own.
            if (held->store) return *held;
        }
    }
    // Reached both by an object of another type and by an instance that holds nothing, with the
    // same TypeError.
    throw py::type_error(std::string(name) + " holds no polygons: only label_polygons makes one");
}

// The reference points into the Python object itself, so it is good only while the caller keeps
// `self` alive.
const LabelPolygon& polygonOf(const py::handle& self) {
    return heldBy<LabelPolygon>(self, "LabelPolygon");
}

// Ring k as an int32 array of shape (n, 2) over the held points, kept alive by `owner`; with
// `closed`, a copy with the first point again at the end, as GeoJSON writes a ring.
py::array ringArray(const LabelPolygons& polygons, std::size_t k, const py::handle& owner,
                    bool closed) {
    const std::span<const Point> ring = polygons.ring(k);
    const auto count = static_cast<py::ssize_t>(ring.size());
    // Reads the points as a flat run of int32 values, x before y. This depends on Point being
    // exactly two adjacent int32 fields in that order; another field or a reordering would garble
    // the views.
    const auto* data = reinterpret_cast<const std::int32_t*>(ring.data());
    // Passing `owner` as the base makes pybind11 view the memory instead of copying it; without a
    // base it would copy. The array holds a reference to `owner`, whose store holds the points.
    if (!closed) return py::array_t<std::int32_t>({count, py::ssize_t{2}}, data, owner);
    // An empty ring gives zero rows, since it has no first point to repeat. A ring of 4 points
    // gives 5 rows, that is 10 values.
    const py::ssize_t rows = count == 0 ? 0 : count + 1;
    Int32Array out({rows, py::ssize_t{2}});
    std::int32_t* to = out.mutable_data();
    for (const Point& p : ring) {
        *to++ = p.x;
        *to++ = p.y;
    }
    // After the loop `to` stands at the start of the extra row, which exists only when the ring
    // has a point; front() of an empty span would be undefined.
    if (count > 0) {
        *to++ = ring.front().x;
        *to = ring.front().y;
    }
    return out;
}

// Part j's rings: (exterior, [holes]) for parts, [exterior, hole, ...] closed for GeoJSON.
py::object partOf(const LabelPolygons& polygons, std::size_t j, const py::handle& owner,
                  bool geoJson) {
    // ringStarts holds one entry more than there are parts. With ringStarts 0, 3, 4, part 0 has
    // rings 0 to 2 and part 1 has ring 3 alone. The first ring of a part is its exterior and the
    // rest are its holes.
    const std::size_t first = polygons.ringStarts[j];
    const std::size_t end = polygons.ringStarts[j + 1];
    py::list holes;
    // Starts past the exterior, so a part of a single ring leaves the list empty.
    for (std::size_t k = first + 1; k < end; ++k) {
        holes.append(ringArray(polygons, k, owner, geoJson));
    }
    // Reads ring `first` without comparing it with `end`: a part must have at least one ring.
    py::object exterior = ringArray(polygons, first, owner, geoJson);
    if (!geoJson) return py::make_tuple(std::move(exterior), std::move(holes));
    // GeoJSON tells the exterior from the holes by position alone, so it has to go in front of
    // them.
    holes.insert(0, exterior);
    return holes;
}

// Builds new lists and tuples on each access, but their arrays are views. `self` is their owner,
// so an array kept by the caller keeps this LabelPolygon alive and, through it, the store.
py::list partsOf(const py::object& self) {
    const LabelPolygon& polygon = polygonOf(self);
    const LabelPolygons& polygons = *polygon.store;
    py::list parts;
    for (std::size_t j = polygons.partStarts[polygon.index];
         j < polygons.partStarts[polygon.index + 1]; ++j) {
        parts.append(partOf(polygons, j, self, false));
    }
    return parts;
}

// The geometry as GeoJSON gives it (RFC 7946): a Polygon, or a MultiPolygon of several parts.
py::dict geometryOf(const py::object& self) {
    const LabelPolygon& polygon = polygonOf(self);
    const LabelPolygons& polygons = *polygon.store;
    const std::size_t first = polygons.partStarts[polygon.index];
    const std::size_t parts = polygons.partCount(polygon.index);
    py::dict geometry;
    // GeoJSON nests the two types differently: a Polygon's coordinates are a list of rings, a
    // MultiPolygon's a list of such lists, so a single part must not go through the other branch.
    if (parts == 1) {
        geometry["type"] = "Polygon";
        // The closed rings are copies, so the result does not depend on `self` once it is
        // returned.
        geometry["coordinates"] = partOf(polygons, first, self, true);
    } else {
        py::list coordinates;
        for (std::size_t j = first; j < first + parts; ++j) {
            coordinates.append(partOf(polygons, j, self, true));
        }
        geometry["type"] = "MultiPolygon";
        geometry["coordinates"] = std::move(coordinates);
    }
    return geometry;
}

const LabelPolygonList& listOf(const py::handle& self) {
    return heldBy<LabelPolygonList>(self, "LabelPolygonList");
}

// Signed, so that the index and slice arithmetic can add it to negative indices.
py::ssize_t lengthOf(const LabelPolygonList& list) {
    return static_cast<py::ssize_t>(list.store->size());
}

// Makes a new Python object on each call, so list[0] is list[0] is false in Python. It does not
// check `i`; the callers pass positions already within the list.
py::object polygonAt(const LabelPolygonList& list, std::size_t i) {
    return py::cast(LabelPolygon{list.store, i});
}

// A Feature a polygon, its label and piece the properties, as GeoPandas' from_features reads it.
py::dict featureCollectionOf(const py::object& self) {
    const LabelPolygonList& list = listOf(self);
    py::list features;
    // Unlike indexing, this builds everything at once, with a closed copy of each ring, so its
    // memory grows with the whole list.
    for (std::size_t i = 0; i < list.store->size(); ++i) {
        py::dict properties;
        properties["label"] = list.store->labels[i];
        properties["piece"] = list.store->pieces[i];
        py::dict feature;
        feature["type"] = "Feature";
        feature["properties"] = std::move(properties);
        // geometryOf takes a Python object, hence the temporary LabelPolygon. It may go at the end
        // of the statement because the geometry holds copies and no views.
        feature["geometry"] = geometryOf(polygonAt(list, i));
        features.append(std::move(feature));
    }
    py::dict collection;
    collection["type"] = "FeatureCollection";
    collection["features"] = std::move(features);
    return collection;
}

PolygonGeometry geometryArgument(const py::handle& object) {
    // Tested before the cast, because pybind11 would also turn bytes into a std::string.
    if (!py::isinstance<py::str>(object)) {
        throw py::type_error("geometry is \"corners\" or \"centres\", not " +
                             std::string(py::str(py::type::of(object).attr("__name__"))));
    }
    const auto text = object.cast<std::string>();
    // The match is exact: "Corners" falls through to the ValueError, whose repr shows the text in
    // quotes.
    if (text == "corners") return PolygonGeometry::kCorners;
    if (text == "centres") return PolygonGeometry::kCentres;
    throw py::value_error("geometry is \"corners\" or \"centres\", not " +
                          std::string(py::repr(object)));
}

// int32Argument refuses what is no 32-bit integer, which leaves just the two allowed values to
// check here.
std::int32_t connectivityArgument(const py::handle& object) {
    const std::int32_t connectivity = int32Argument(object, "connectivity");
    if (connectivity != 4 && connectivity != 8) {
        throw py::value_error("connectivity is 4 or 8, not " + std::to_string(connectivity));
    }
    return connectivity;
}

// A pixel count of 0 or more, any size.
std::uint64_t minAreaArgument(const py::handle& object) {
    // Takes an int or anything with __index__, such as a numpy integer, and refuses a float, even
    // 2.0.
    PyObject* index = PyNumber_Index(object.ptr());
    if (index == nullptr) {
        // Drops Python's own error so that the TypeError raised next, which names the parameter,
        // is the one the caller sees.
        PyErr_Clear();
        throw py::type_error("min_area is an integer, not " +
                             std::string(py::str(py::type::of(object).attr("__name__"))));
    }
    // PyNumber_Index gave a new reference; owning it here releases it on the throwing path as well
    // as on the returning ones.
    const auto owned = py::reinterpret_steal<py::object>(index);
    // Compared as Python integers before the conversion, which fails for a negative number as it
    // does for one too large. Without this test -1 would reach the overflow branch and leave out
    // all the pieces instead of raising.
    if (PyObject_RichCompareBool(index, py::int_(0).ptr(), Py_LT) == 1) {
        throw py::value_error("min_area is " + std::string(py::str(owned)) +
                              ", where a pixel count of 0 or more is expected");
    }
    // A failure returns the largest 64-bit value, which is also a valid result for 2**64 - 1, so
    // the error state and not the value tells the two apart.
    const unsigned long long value = PyLong_AsUnsignedLongLong(index);
    // Beyond 64 bits no image has that many pixels: every piece is left out.
    if (PyErr_Occurred() != nullptr) {
        // The OverflowError must not stay set while the call goes on to succeed. So min_area=2**70
        // becomes 2**64 - 1.
        PyErr_Clear();
        return ~std::uint64_t{0};
    }
    return value;
}

py::object labelPolygons(const py::handle& object, const py::handle& connectivityObject,
                         const py::handle& geometryObject, const py::handle& minAreaObject) {
    holdExceptionState();
    // The braces evaluate in order, so with several bad options connectivity is reported first,
    // then geometry, then min_area, and all of them before the label array is looked at.
    const PolygonTracing tracing{.connectivity = connectivityArgument(connectivityObject),
                                 .geometry = geometryArgument(geometryObject),
                                 .minArea = minAreaArgument(minAreaObject)};
    if (tracing.geometry == PolygonGeometry::kCentres && tracing.connectivity == 4) {
        throw py::value_error(
            "connectivity=4 is for geometry=\"corners\": the \"centres\" geometry traces "
            "8-connected pieces");
    }
    // Declared outside the block below, so it lives through the tracing and is destroyed with the
    // interpreter lock held again.
    const LabelArrayArgument labels = labelArrayArgument(object);
    // Empty at first, because the outcome is made inside the block without the lock and read after
    // it.
    std::optional<Result<LabelPolygons>> traced;
    {
        // Nothing in this block may touch a Python object or raise a Python exception, so failures
        // are kept in `traced` as a status and raised once the block has ended.
        const py::gil_scoped_release released;
        // Declared before `view` so that it outlives it: labelImageView is given this buffer to
        // work with.
        std::vector<std::int32_t> narrowed;
        const Result<LabelImageView> view = labelImageView(labels, narrowed);
        if (!view.ok()) {
            traced.emplace(view.status());
        } else {
            traced.emplace(polygonsFromLabels(view.value(), tracing));
            if (!traced->ok()) traced.emplace(traced->status().within("labels: "));
        }
    }
    // The lock is held again here, so an exception can be raised. On success the polygons are
    // moved, not copied, into the shared store.
    if (!traced->ok()) raiseStatus(traced->status());
    return py::cast(
        LabelPolygonList{std::make_shared<const LabelPolygons>(std::move(*traced).value())});
}

}  // namespace

void addPolygonFunctions(py::module_& module) {
    // No py::init is given, so calling LabelPolygon() from Python raises TypeError; polygonAt is
    // what makes usable ones.
    py::class_<LabelPolygon> polygon(
        module, "LabelPolygon",
        "One polygon of label_polygons: a piece of a label, its exterior and holes. Its arrays "
        "view the points the LabelPolygonList holds, which they keep alive.");
    // The getters take `self` as a plain py::object and go through polygonOf. A parameter of type
    // const LabelPolygon& would let pybind11 convert the instance before heldBy could refuse an
    // empty one.
    polygon
        .def_property_readonly(
            "label",
            [](const py::object& self) {
                const LabelPolygon& held = polygonOf(self);
                return held.store->labels[held.index];
            },
            "The piece's label, its pixel value.")
        .def_property_readonly(
            "piece",
            [](const py::object& self) {
                const LabelPolygon& held = polygonOf(self);
                return held.store->pieces[held.index];
            },
            "The piece's number among the pieces of its label, from 0, as print-regions numbers "
            "them.")
        .def_property_readonly(
            "area",
            [](const py::object& self) {
                const LabelPolygon& held = polygonOf(self);
                return held.store->areas[held.index];
            },
            "The piece's pixel count, which is the area of its polygon in corners geometry.")
        .def_property_readonly(
            "parts", &partsOf,
            "The polygon's parts, one unless the piece's pixels meet only at corners: each an "
            "(exterior, holes) tuple, the exterior an int32 array of shape (n, 2) of (x, y) "
            "vertices, each once, and holes a list of such arrays.")
        .def_property_readonly(
            "__geo_interface__", &geometryOf,
            "The geometry as GeoJSON gives it: {\"type\": \"Polygon\", \"coordinates\": [exterior, "
            "hole, ...]}, or a MultiPolygon of several parts, each ring an int32 array of shape "
            "(n + 1, 2) that repeats its first vertex at the end; shapely.geometry.shape takes "
            "it.");
    {
        // The options object restores the earlier setting when it is destroyed, so the braces
        // limit the generated signature to this one method.
        py::options generated;
        generated.enable_function_signatures();
        polygon.def("__repr__", [](const py::object& self) {
            const LabelPolygon& held = polygonOf(self);
            const std::size_t parts = held.store->partCount(held.index);
            // For example "<LabelPolygon label 7 piece 0, 2 parts>".
            return "<LabelPolygon label " + std::to_string(held.store->labels[held.index]) +
                   " piece " + std::to_string(held.store->pieces[held.index]) + ", " +
                   std::to_string(parts) + (parts == 1 ? " part>" : " parts>");
        });
    }

    py::class_<LabelPolygonList> list(
        module, "LabelPolygonList",
        "The polygons label_polygons returns, one per piece in the order of regions_from_labels: "
        "a sequence (len, indexing from either end, slices as lists, iteration) of "
        "LabelPolygon, each made when it is indexed. __geo_interface__ is the FeatureCollection "
        "of them all, each Feature with its label and piece as properties, which "
        "geopandas.GeoDataFrame.from_features takes.");
    {
        py::options generated;
        generated.enable_function_signatures();
        list.def("__len__", [](const py::object& self) { return lengthOf(listOf(self)); })
            .def("__getitem__",
                 [](const py::object& self, py::ssize_t index) {
                     const LabelPolygonList& held = listOf(self);
                     // Counts a negative index from the end once: of 5 polygons, -1 becomes 4,
                     // while -6 becomes -1 and is refused below.
                     if (index < 0) index += lengthOf(held);
                     if (index < 0 || index >= lengthOf(held)) {
                         // It must be an IndexError: the class defines no __iter__, so Python
                         // iterates by indexing from 0 until this exception ends the loop.
                         throw py::index_error("polygon index out of range");
                     }
                     return polygonAt(held, static_cast<std::size_t>(index));
                 })
            .def("__getitem__",
                 [](const py::object& self, const py::slice& slice) {
                     const LabelPolygonList& held = listOf(self);
                     py::ssize_t start = 0;
                     py::ssize_t stop = 0;
                     py::ssize_t step = 0;
                     py::ssize_t length = 0;
                     // Applies Python's slice rules, clamping the bounds to the length. It returns
                     // false with the Python error set, as for a step of 0.
                     if (!slice.compute(lengthOf(held), &start, &stop, &step, &length)) {
                         throw py::error_already_set();
                     }
                     py::list out;
                     for (py::ssize_t k = 0; k < length; ++k) {
                         // `length` counts the items, so the positions stay in range for a
                         // negative step too: [::-2] of 5 polygons gives start 4, step -2 and
                         // length 3, hence 4, 2, 0.
                         out.append(polygonAt(held, static_cast<std::size_t>(start + k * step)));
                     }
                     return out;
                 })
            .def("__repr__", [](const py::object& self) {
                return "<LabelPolygonList of " + std::to_string(lengthOf(listOf(self))) +
                       " polygons>";
            });
    }
    list.def_property_readonly("__geo_interface__", &featureCollectionOf,
                               "The FeatureCollection of every polygon, in order.");
    // Makes isinstance(polygons, collections.abc.Sequence) true. Registering adds no methods, so
    // index() and count() do not come with it.
    py::module_::import("collections.abc").attr("Sequence").attr("register")(list);

    // The docstring opens with its own signature line and "--", the form Python reads as a text
    // signature. The defaults there are written by hand and must be kept equal to the py::arg
    // values here.
    module.def("label_polygons", &labelPolygons, py::arg("labels"), py::kw_only(),
               py::arg("connectivity") = 8, py::arg("geometry") = "corners",
               py::arg("min_area") = 0,
               "label_polygons(labels, *, connectivity=8, geometry=\"corners\", min_area=0)\n--\n\n"
               "The polygons of a label image, `labels` a 2-D array of integers as "
               "regions_from_labels takes it (0 the background): one LabelPolygon per piece of "
               "each label, with its label, piece and parts (an exterior and its holes), in the "
               "order of regions_from_labels; a LabelPolygonList. Pieces are 8-connected "
               "(`connectivity=4`: pixels that touch at a side only). In \"corners\" geometry "
               "each ring runs through pixel corners, pixel (x, y) being the square from (x, y) "
               "to (x + 1, y + 1): corner vertices only, exteriors counter-clockwise and holes "
               "clockwise (as GeoJSON asks), every polygon valid, its area its pixel count; a "
               "piece whose pixels meet only at corners has several parts (a MultiPolygon). In "
               "\"centres\" geometry each exterior is the piece's contour of "
               "regions_from_labels and each hole the chain of the piece's own pixel centres "
               "around it. A hole is any region within a piece that is not of its label; a "
               "piece within a hole is a polygon of its own. Pieces of fewer than `min_area` "
               "pixels are left out. TypeError and ValueError as regions_from_labels raises "
               "them, and ValueError for a connectivity other than 4 or 8 or another geometry, "
               "and for connectivity=4 with the \"centres\" geometry.");
}

}  // namespace salient::python
