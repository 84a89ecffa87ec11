// The module's conversions between Python objects and the libraries' arguments, and its one
// mapping of a library's failure to a Python exception.
#include "module_support.hpp"

#include <cxxabi.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "describe/descriptor_pool.hpp"

namespace salient::python {
// `object` as an array, or a null one when numpy cannot take it as one; numpy's MemoryError (a
// list too large to convert) is raised, not taken for the wrong type.
py::array arrayOrNull(const py::handle& object) {
    PyObject* converted = py::detail::npy_api::get().PyArray_FromAny_(
        object.ptr(), nullptr, 0, 0, py::detail::npy_api::NPY_ARRAY_ENSUREARRAY_, nullptr);
    if (converted == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_MemoryError)) throw py::error_already_set();
        PyErr_Clear();
        return py::array();
    }
    return py::reinterpret_steal<py::array>(converted);
}

std::string shapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (d > 0) text += ", ";
        text += std::to_string(array.shape(d));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

namespace {

template <typename Value>
std::vector<Point> convertPoints(const py::array& array, py::ssize_t count,
                                 const std::string& where) {
    const auto values = contiguousCopyOf<Value>(array);
    const Value* data = values.data();
    std::vector<Point> points(static_cast<std::size_t>(count));
    for (py::ssize_t k = 0; k < count; ++k) {
        std::int32_t xy[2];
        for (int axis = 0; axis < 2; ++axis) {
            const Value value = data[2 * k + axis];
            if (!std::in_range<std::int32_t>(value)) {
                throw py::value_error(where + "point " + std::to_string(k) + ": " +
                                      (axis == 0 ? "x" : "y") + " " + std::to_string(value) +
                                      " is outside the 32-bit integer range");
            }
            xy[axis] = static_cast<std::int32_t>(value);
        }
        points[static_cast<std::size_t>(k)] = Point(xy[0], xy[1]);
    }
    return points;
}

// For an object array of Python ints (numpy's array of a list holding an integer beyond 64
// bits), the flat position and text of its first entry outside the 32-bit range; nothing when
// an entry is not an int or every entry fits.
std::optional<std::pair<py::ssize_t, std::string>> firstIntegerOutOfRange(const py::array& array) {
    if (array.dtype().kind() != 'O') return std::nullopt;
    std::optional<std::pair<py::ssize_t, std::string>> found;
    py::ssize_t position = 0;
    for (const py::handle item : array.attr("ravel")()) {
        if (!PyLong_Check(item.ptr())) return std::nullopt;
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(item.ptr(), &overflow);
        if (!found && (overflow != 0 || !std::in_range<std::int32_t>(value))) {
            found.emplace(position, std::string(py::str(item)));
        }
        ++position;
    }
    return found;
}

bool isContiguousInt32(const py::array& array) {
    return py::isinstance<Int32Array>(array) &&
           (array.flags() & py::array::c_style) == py::array::c_style;
}

}  // namespace

// `where` goes before every message, to say which of several contours is meant.
ContourArgument contourArgument(const py::handle& object, const std::string& where) {
    py::array array = arrayOrNull(object);
    if (!array) {
        throw py::type_error(where + "a contour is an integer array of shape (n, 2) or (n, 1, 2)");
    }
    const char kind = array.dtype().kind();
    const bool pairs = array.ndim() == 2 && array.shape(1) == 2;
    const bool openCvLayout = array.ndim() == 3 && array.shape(1) == 1 && array.shape(2) == 2;
    if (pairs || openCvLayout) {
        if (const auto outside = firstIntegerOutOfRange(array)) {
            throw py::value_error(where + "point " + std::to_string(outside->first / 2) + ": " +
                                  (outside->first % 2 == 0 ? "x" : "y") + " " + outside->second +
                                  " is outside the 32-bit integer range");
        }
    }
    if (kind != 'i' && kind != 'u') {
        throw py::type_error(where + "a contour's coordinates are integers, not " +
                             std::string(py::str(array.dtype())) +
                             " (round them first, e.g. with numpy.rint(...).astype(numpy.int32))");
    }
    if (!pairs && !openCvLayout) {
        throw py::value_error(where + "a contour has the shape (n, 2) or (n, 1, 2), not " +
                              shapeText(array));
    }
    const py::ssize_t count = array.shape(0);
    if (count > std::numeric_limits<std::int32_t>::max()) {
        throw py::value_error(where + "the point count " + std::to_string(count) +
                              " is outside the 32-bit integer range");
    }
    ContourArgument argument;
    if (isContiguousInt32(array)) {
        argument.points = {static_cast<const Point*>(array.data()),
                           static_cast<std::size_t>(count)};
        argument.keepAlive = array;
        return argument;
    }
    argument.converted = kind == 'i' ? convertPoints<std::int64_t>(array, count, where)
                                     : convertPoints<std::uint64_t>(array, count, where);
    argument.points = argument.converted;
    return argument;
}

std::vector<ContourArgument> contoursArgument(const py::handle& object) {
    const std::vector<py::object> items = itemsOf(
        object, "contours is a sequence of contours (integer arrays of shape (n, 2) or (n, 1, 2))");
    std::vector<ContourArgument> contours;
    contours.reserve(items.size());
    const std::string count = std::to_string(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The arrays contourArgument would view anyway, without its conversion or the words that
        // name the contour, which only an error needs.
        if (const std::optional<std::span<const Point>> points =
                contiguousPointsOf(items[i].ptr())) {
            ContourArgument& argument = contours.emplace_back();
            argument.points = *points;
            argument.keepAlive = items[i];
            continue;
        }
        contours.push_back(
            contourArgument(items[i], "contour " + std::to_string(i + 1) + " of " + count + ": "));
    }
    return contours;
}

namespace {

template <typename Value>
std::vector<std::int32_t> convertInt32s(const py::array& array, const std::string& what) {
    const auto values = contiguousCopyOf<Value>(array);
    const Value* data = values.data();
    std::vector<std::int32_t> converted(static_cast<std::size_t>(array.shape(0)));
    for (std::size_t k = 0; k < converted.size(); ++k) {
        if (!std::in_range<std::int32_t>(data[k])) {
            throw py::value_error(what + ": entry " + std::to_string(k) + ", " +
                                  std::to_string(data[k]) +
                                  ", is outside the 32-bit integer range");
        }
        converted[k] = static_cast<std::int32_t>(data[k]);
    }
    return converted;
}

}  // namespace

// `object` as integers of shape (n,); `what` names them in the messages. kCopied takes a copy
// even of contiguous int32, for values that are checked and then used with the interpreter lock
// released: another thread could change the caller's array between the check and the use.
Int32sArgument int32sArgument(const py::handle& object, const std::string& what, Int32sUse use) {
    py::array array = arrayOrNull(object);
    if (!array) throw py::type_error(what + " are an integer array of shape (n,)");
    const char kind = array.dtype().kind();
    if (array.ndim() == 1) {
        if (const auto outside = firstIntegerOutOfRange(array)) {
            throw py::value_error(what + ": entry " + std::to_string(outside->first) + ", " +
                                  outside->second + ", is outside the 32-bit integer range");
        }
    }
    // An empty list is float64 to numpy; it holds no value of the wrong type.
    if (kind != 'i' && kind != 'u' && array.size() > 0) {
        throw py::type_error(what + " are integers, not " + std::string(py::str(array.dtype())));
    }
    if (array.ndim() != 1) {
        throw py::value_error(what + " have the shape (n,), not " + shapeText(array));
    }
    Int32sArgument argument;
    if (array.size() == 0) return argument;
    if (isContiguousInt32(array)) {
        argument.values = {static_cast<const std::int32_t*>(array.data()),
                           static_cast<std::size_t>(array.shape(0))};
        if (use == Int32sUse::kCopied) {
            argument.converted.assign(argument.values.begin(), argument.values.end());
            argument.values = argument.converted;
        } else {
            argument.keepAlive = array;
        }
        return argument;
    }
    argument.converted = kind == 'i' ? convertInt32s<std::int64_t>(array, what)
                                     : convertInt32s<std::uint64_t>(array, what);
    argument.values = argument.converted;
    return argument;
}

// One integer (a Python int, or anything with __index__) within the 32-bit range.
std::int32_t int32Argument(const py::handle& object, const std::string& what) {
    PyObject* index = PyNumber_Index(object.ptr());
    if (index == nullptr) {
        PyErr_Clear();
        throw py::type_error(what + " is an integer, not " +
                             std::string(py::str(py::type::of(object).attr("__name__"))));
    }
    const auto owned = py::reinterpret_steal<py::object>(index);
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index, &overflow);
    if (overflow != 0 || !std::in_range<std::int32_t>(value)) {
        throw py::value_error(what + " " + std::string(py::str(owned)) +
                              " is outside the 32-bit integer range");
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t threadsArgument(const py::handle& object) {
    if (object.is_none()) return availableCores();
    const std::int32_t threads = int32Argument(object, "threads");
    if (threads < 1) {
        throw py::value_error("threads is " + std::to_string(threads) +
                              ", where a whole number of at least 1 (or None) is expected");
    }
    return threads;
}

// The items of `object`, which must be iterable; `what` says what it should hold.
std::vector<py::object> itemsOf(const py::handle& object, const std::string& what) {
    if (!py::isinstance<py::iterable>(object)) {
        throw py::type_error(what + ", not " +
                             std::string(py::str(py::type::of(object).attr("__name__"))));
    }
    std::vector<py::object> items;
    for (const py::handle item : object) items.push_back(py::reinterpret_borrow<py::object>(item));
    return items;
}

// The one conversion of a library's failure, by its kind: OSError when a file cannot be opened,
// read or written, MemoryError when what it holds cannot be held, ValueError for what a file or the
// caller's data holds.
[[noreturn]] void raiseStatus(const Status& fault) {
    if (PyErr_Occurred() != nullptr || PyErr_CheckSignals() != 0) throw py::error_already_set();
    PyObject* type = PyExc_ValueError;
    switch (fault.kind()) {
        case StatusKind::kCannotRead:
        case StatusKind::kCannotWrite:
            type = PyExc_OSError;
            break;
        case StatusKind::kOutOfMemory:
            type = PyExc_MemoryError;
            break;
        case StatusKind::kInterrupted:
            // The check that stopped the work left its exception set, raised above; this is
            // for a check that said stop without one.
            type = PyExc_KeyboardInterrupt;
            break;
        case StatusKind::kOk:
        case StatusKind::kUsage:
        case StatusKind::kBadData:
            break;
    }
    // A message names a path, whose bytes need not be UTF-8: decoded as os.fsdecode decodes.
    const std::string& message = fault.message();
    const auto text = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (!text) throw py::error_already_set();
    PyErr_SetObject(type, text.ptr());
    throw py::error_already_set();
}

void warnUser(const std::string& message) {
    // Decoded as raiseStatus decodes a message; the bytes os.fsdecode cannot give back as text are
    // shown escaped, since a warning's text is UTF-8.
    const auto text = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (!text) throw py::error_already_set();
    const auto utf8 = py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(text.ptr(), "utf-8", "backslashreplace"));
    if (!utf8) throw py::error_already_set();
    if (PyErr_WarnEx(PyExc_UserWarning, PyBytes_AsString(utf8.ptr()), 1) != 0) {
        throw py::error_already_set();
    }
}

[[noreturn]] void raiseApproximationStatus(ApproximationStatus status, const std::string& where) {
    if (status == ApproximationStatus::kSpreadTooWide) {
        throw py::value_error(where + "the contour's points " + std::string(kSpreadTooWideReason));
    }
    // The precision and the count are checked before the call, the spread by it; nothing else is
    // refused.
    throw py::value_error(where + "the approximation refused this contour");
}

bool pythonSignalRaised() noexcept {
    // The thread's own state is taken back (the call released it), so the exception is left on
    // the thread that raiseStatus runs on.
    const PyGILState_STATE state = PyGILState_Ensure();
    const bool raised = PyErr_Occurred() != nullptr || PyErr_CheckSignals() != 0;
    PyGILState_Release(state);
    return raised;
}

// A path as Python's own open takes it: str, bytes or os.PathLike, a str encoded as os.fsencode
// encodes it (lone surrogates from os.fsdecode give back their bytes). A NUL byte would cut the
// name short, so it is refused as open refuses it.
std::string pathArgument(const py::handle& object) {
    const auto fsPath = py::reinterpret_steal<py::object>(PyOS_FSPath(object.ptr()));
    if (!fsPath) throw py::error_already_set();
    py::object bytes = fsPath;
    if (PyUnicode_Check(fsPath.ptr())) {
        bytes = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(fsPath.ptr()));
        if (!bytes) throw py::error_already_set();
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(bytes.ptr(), &data, &size) != 0) throw py::error_already_set();
    std::string path(data, static_cast<std::size_t>(size));
    if (path.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return path;
}

// `closed` as a bool only: True, False or numpy.bool_. None or 0 would quietly give the open
// form, which can collapse a traced contour.
bool closedArgument(const py::handle& object) {
    py::detail::make_caster<bool> flag;
    if (!flag.load(object, /*convert=*/false)) {
        throw py::type_error("closed is True or False, not " +
                             std::string(py::str(py::type::of(object).attr("__name__"))));
    }
    return py::detail::cast_op<bool>(flag);
}

// The C++ runtime's exception state is thread-local in a library loaded after the interpreter
// started, allocated on its first use in each thread; the C library aborts the process when that
// allocation fails. Each call takes it first, while a few bytes can still be had, so that running
// out of memory later in the call is MemoryError.
void holdExceptionState() {
    // Kept in a volatile: the call is declared without side effects and would be dropped.
    [[maybe_unused]] abi::__cxa_eh_globals* volatile state = abi::__cxa_get_globals();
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

namespace {

// What the array views and the new arrays take from numpy: its API table, and its own descriptor of
// native int32, which the arrays numpy and cv2 make with that type share. Looked up on first use;
// null, with ImportError set, when numpy cannot give them.
struct NumpyParts {
    const py::detail::npy_api* api = nullptr;
    PyObject* int32Descriptor = nullptr;
};

const NumpyParts* numpyParts() noexcept {
    static NumpyParts parts;
    if (parts.int32Descriptor == nullptr) {
        try {
            parts.api = &py::detail::npy_api::get();
            parts.int32Descriptor = py::dtype::of<std::int32_t>().release().ptr();
        } catch (...) {
            PyErr_SetString(PyExc_ImportError, "numpy's array interface cannot be loaded");
            return nullptr;
        }
    }
    return &parts;
}

}  // namespace

std::optional<std::span<const Point>> contiguousPointsOf(PyObject* object) noexcept {
    const NumpyParts* numpy = numpyParts();
    if (numpy == nullptr) {
        PyErr_Clear();  // the conversion the caller falls back to meets it again
        return std::nullopt;
    }
    // Exactly an ndarray: numpy's conversion gives a subclass back as a base-class view, which
    // this leaves to it.
    if (Py_TYPE(object) != numpy->api->PyArray_Type_) return std::nullopt;
    const auto* array = py::detail::array_proxy(object);
    if (array->descr != numpy->int32Descriptor ||
        (array->flags & py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_) == 0) {
        return std::nullopt;
    }
    const bool pairs = array->nd == 2 && array->dimensions[1] == 2;
    const bool openCvLayout =
        array->nd == 3 && array->dimensions[1] == 1 && array->dimensions[2] == 2;
    if ((!pairs && !openCvLayout) ||
        array->dimensions[0] > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return std::span<const Point>(reinterpret_cast<const Point*>(array->data),
                                  static_cast<std::size_t>(array->dimensions[0]));
}

PyObject* newInt32Array(const void* values, std::span<const py::ssize_t> shape) noexcept {
    const NumpyParts* numpy = numpyParts();
    if (numpy == nullptr) return nullptr;
    Py_INCREF(numpy->int32Descriptor);  // taken by the call, made or not
    PyObject* made = numpy->api->PyArray_NewFromDescr_(
        numpy->api->PyArray_Type_, numpy->int32Descriptor, static_cast<int>(shape.size()),
        shape.data(), nullptr, nullptr, 0, nullptr);
    if (made == nullptr) return nullptr;
    std::size_t count = 1;
    for (const py::ssize_t extent : shape) count *= static_cast<std::size_t>(extent);
    if (count > 0) {
        std::memcpy(py::detail::array_proxy(made)->data, values, count * sizeof(std::int32_t));
    }
    return made;
}

py::object wantedArray(Wanted wanted, const Approximation& approximation,
                       const SalientIndices& firstMatch) {
    PyObject* made = nullptr;
    switch (wanted) {
        case Wanted::kVertices: {
            const std::array<py::ssize_t, 2> shape{
                static_cast<py::ssize_t>(approximation.vertices.size()), 2};
            made = newInt32Array(approximation.vertices.data(), shape);
            break;
        }
        case Wanted::kKeptIndices: {
            const std::array<py::ssize_t, 1> shape{
                static_cast<py::ssize_t>(approximation.positions.size())};
            made = newInt32Array(approximation.positions.data(), shape);
            break;
        }
        case Wanted::kFirstMatchIndices: {
            const std::array<py::ssize_t, 1> shape{static_cast<py::ssize_t>(firstMatch.size())};
            made = newInt32Array(firstMatch.data(), shape);
            break;
        }
    }
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
}

}  // namespace salient::python
