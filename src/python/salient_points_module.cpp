// The Python module salient_points: numpy arrays in and out of the contour library. Every rule
// (the approximation, the index mapping, the precision's narrowing, the file formats and their
// messages) is the libraries'; this file only converts, and lets go of the interpreter lock while
// they work.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "io/file_writer.hpp"

namespace py = pybind11;

namespace salient::python {
namespace {

using Int32Array = py::array_t<std::int32_t, py::array::c_style>;

// A contour as the libraries take it: a view of the caller's own memory when that is already
// contiguous int32 pairs, else a converted copy.
struct ContourArgument {
    std::span<const Point> points;
    py::object keepAlive;  // the array `points` views, held while the work runs
    std::vector<Point> converted;
};

std::string shapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (d > 0) text += ", ";
        text += std::to_string(array.shape(d));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

template <typename Value>
std::vector<Point> convertPoints(const py::array& array, py::ssize_t count) {
    const auto values =
        py::array_t<Value, py::array::c_style | py::array::forcecast>::ensure(array);
    const Value* data = values.data();
    std::vector<Point> points(static_cast<std::size_t>(count));
    for (py::ssize_t k = 0; k < count; ++k) {
        std::int32_t xy[2];
        for (int axis = 0; axis < 2; ++axis) {
            const Value value = data[2 * k + axis];
            if (!std::in_range<std::int32_t>(value)) {
                throw py::value_error("point " + std::to_string(k) + ": " +
                                      (axis == 0 ? "x" : "y") + " " + std::to_string(value) +
                                      " is outside the 32-bit integer range");
            }
            xy[axis] = static_cast<std::int32_t>(value);
        }
        points[static_cast<std::size_t>(k)] = Point(xy[0], xy[1]);
    }
    return points;
}

ContourArgument contourArgument(const py::handle& object) {
    py::array array = py::array::ensure(object);
    if (!array) {
        throw py::type_error("a contour is an integer array of shape (n, 2) or (n, 1, 2)");
    }
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u') {
        throw py::type_error("a contour's coordinates are integers, not " +
                             std::string(py::str(array.dtype())) +
                             " (round them first, e.g. with numpy.rint(...).astype(numpy.int32))");
    }
    const bool pairs = array.ndim() == 2 && array.shape(1) == 2;
    const bool openCvLayout = array.ndim() == 3 && array.shape(1) == 1 && array.shape(2) == 2;
    if (!pairs && !openCvLayout) {
        throw py::value_error("a contour has the shape (n, 2) or (n, 1, 2), not " +
                              shapeText(array));
    }
    const py::ssize_t count = array.shape(0);
    if (count > std::numeric_limits<std::int32_t>::max()) {
        throw py::value_error("the point count " + std::to_string(count) +
                              " is outside the 32-bit integer range");
    }
    ContourArgument argument;
    if (py::isinstance<Int32Array>(array) &&
        (array.flags() & py::array::c_style) == py::array::c_style) {
        argument.points = {static_cast<const Point*>(array.data()),
                           static_cast<std::size_t>(count)};
        argument.keepAlive = array;
        return argument;
    }
    argument.converted = kind == 'i' ? convertPoints<std::int64_t>(array, count)
                                     : convertPoints<std::uint64_t>(array, count);
    argument.points = argument.converted;
    return argument;
}

[[noreturn]] void raiseOsError(const std::string& message) {
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

float precisionArgument(double precision) {
    const std::optional<float> narrowed = narrowPrecision(precision);
    if (!narrowed) {
        throw py::value_error("precision should be at least 0 and below 1e30 (got " +
                              std::string(py::str(py::float_(precision))) + ")");
    }
    return *narrowed;
}

Int32Array pointsArray(std::span<const Point> points) {
    Int32Array array({static_cast<py::ssize_t>(points.size()), py::ssize_t{2}});
    std::copy(points.begin(), points.end(), reinterpret_cast<Point*>(array.mutable_data()));
    return array;
}

Int32Array indexArray(std::span<const std::int32_t> indices) {
    Int32Array array(static_cast<py::ssize_t>(indices.size()));
    std::copy(indices.begin(), indices.end(), array.mutable_data());
    return array;
}

enum class Wanted { kVertices, kKeptIndices, kFirstMatchIndices };

// The approximation of `object` at `precision`, as the tool computes it, then what is wanted.
py::object approximate(const py::handle& object, double precision, bool closed, Wanted wanted) {
    const ContourArgument contour = contourArgument(object);
    const float narrowed = precisionArgument(precision);
    thread_local ApproximationWorkspace workspace;
    thread_local Approximation approximation;
    bool fits = true;
    ApproximationStatus status = ApproximationStatus::kOk;
    SalientIndices firstMatch;
    {
        const py::gil_scoped_release released;
        fits = fitsApproximation(contour.points);
        if (fits) {
            status = approximatePolyline(contour.points, static_cast<double>(narrowed),
                                         ApproximationOptions{.closed = closed}, approximation,
                                         workspace);
        }
        if (fits && status == ApproximationStatus::kOk && wanted == Wanted::kFirstMatchIndices) {
            firstMatch = findSalientIndices(contour.points, approximation.vertices);
        }
    }
    if (!fits) {
        throw py::value_error(
            "the contour's points spread over more than 2147483647 along x or y, beyond what the "
            "approximation computes exactly");
    }
    if (status != ApproximationStatus::kOk) {
        // The precision and the count were checked above; nothing else is refused.
        throw py::value_error("the approximation refused this contour");
    }
    switch (wanted) {
        case Wanted::kVertices:
            return pointsArray(approximation.vertices);
        case Wanted::kKeptIndices:
            return indexArray(approximation.positions);
        case Wanted::kFirstMatchIndices:
            return indexArray(firstMatch);
    }
    return py::none();
}

Int32Array readContourTextFile(const std::string& path) {
    Result<ContourText> read = Status::error("");
    {
        const py::gil_scoped_release released;
        Result<UniqueFd> opened = openContourFile(path);
        if (!opened.ok()) {
            read = opened.status();
        } else {
            read = readContourText(opened.value().get(), path);
        }
    }
    if (!read.ok()) {
        if (read.message().rfind("Cannot read file ", 0) == 0) raiseOsError(read.message());
        throw py::value_error(read.message());
    }
    return pointsArray(read.value().contour);
}

void writeContourTextFile(const std::string& path, const py::handle& object) {
    const ContourArgument contour = contourArgument(object);
    Status written;
    {
        const py::gil_scoped_release released;
        Result<FileWriter> created = FileWriter::create(path);
        if (!created.ok()) {
            written = created.status();
        } else {
            FileWriter out = std::move(created).value();
            appendContourText(out, contour.points);
            written = out.closeKeeping(0);
        }
    }
    if (!written.ok()) raiseOsError(written.message());
}

}  // namespace
}  // namespace salient::python

PYBIND11_MODULE(salient_points, module) {
    using namespace salient::python;
    module.doc() =
        "Salient points of 2-D contours: the Douglas-Peucker approximation of the salient-points "
        "tool, with each kept vertex's index in the contour, and the contour text files.";

    module.def(
        "approximate",
        [](const py::handle& contour, double precision, bool closed) {
            return approximate(contour, precision, closed, Wanted::kVertices);
        },
        py::arg("contour"), py::arg("precision"), py::kw_only(), py::arg("closed"),
        "approximate(contour, precision, *, closed) -> numpy.ndarray\n\n"
        "The Douglas-Peucker vertices of `contour` (an integer array of shape (n, 2) or "
        "(n, 1, 2), as cv2.findContours gives) at `precision` pixels, narrowed to a 32-bit float "
        "as salient-points narrows it. `closed=True` approximates a closed curve (contours from "
        "cv2.findContours are closed), `closed=False` an open one. Returns an int32 array of "
        "shape (m, 2): the same vertices, in the same order, as cv2.approxPolyDP of OpenCV 4.6.");
    module.def(
        "kept_indices",
        [](const py::handle& contour, double precision, bool closed) {
            return approximate(contour, precision, closed, Wanted::kKeptIndices);
        },
        py::arg("contour"), py::arg("precision"), py::kw_only(), py::arg("closed"),
        "kept_indices(contour, precision, *, closed) -> numpy.ndarray\n\n"
        "The contour positions the approximation kept, one per vertex of approximate(): an int32 "
        "array of shape (m,). Where a contour passes a point twice, this is the position the "
        "vertex was kept from.");
    module.def(
        "first_match_indices",
        [](const py::handle& contour, double precision, bool closed) {
            return approximate(contour, precision, closed, Wanted::kFirstMatchIndices);
        },
        py::arg("contour"), py::arg("precision"), py::kw_only(), py::arg("closed"),
        "first_match_indices(contour, precision, *, closed) -> numpy.ndarray\n\n"
        "The indices salient-points writes in index mode: for each vertex of approximate(), the "
        "first contour index after the previous vertex's whose point equals it (an int32 array "
        "of shape (m,)). They differ from kept_indices() only where a contour revisits a point.");
    module.def(
        "read_contour_text", &readContourTextFile, py::arg("path"),
        "read_contour_text(path) -> numpy.ndarray\n\n"
        "The points of a contour text file as an int32 array of shape (n, 2). Raises "
        "OSError (\"Cannot read file ...\") when the file cannot be opened and ValueError with "
        "the line salient-points prints for a malformed one.");
    module.def("write_contour_text", &writeContourTextFile, py::arg("path"), py::arg("contour"),
               "write_contour_text(path, contour) -> None\n\n"
               "Writes `contour` as a contour text file, which salient-points reads. Raises "
               "OSError (\"Cannot write file ...\") when the file cannot be written, and then "
               "leaves it empty.");
}
