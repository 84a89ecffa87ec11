// The module's conversions between Python objects and the libraries' arguments, shared by every
// file of the module: each raises the Python exception that says what is wrong with an argument,
// and raiseStatus is the one mapping of a library's failure to an exception.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "contour/contour_types.hpp"
#include "contour/douglas_peucker.hpp"
#include "contour/salient_points.hpp"
#include "io/status.hpp"

namespace salient::python {

namespace py = pybind11;

using Int32Array = py::array_t<std::int32_t, py::array::c_style>;
using DoubleArray = py::array_t<double, py::array::c_style>;

// A contour as the libraries take it: a view of the caller's own memory when that is already
// contiguous int32 pairs, else a converted copy.
struct ContourArgument {
    std::span<const Point> points;
    py::object keepAlive;  // the array `points` views, held while the work runs
    std::vector<Point> converted;
};

// `array` as a C-contiguous array of `Value`, converted by numpy. A copy numpy cannot make raises
// numpy's own error (MemoryError when the copy cannot be held), never a null array.
template <typename Value>
py::array_t<Value, py::array::c_style> contiguousCopyOf(const py::handle& array) {
    auto& api = py::detail::npy_api::get();
    PyObject* converted = api.PyArray_FromAny_(
        array.ptr(), py::dtype::of<Value>().release().ptr(), 0, 0,
        static_cast<int>(py::detail::npy_api::NPY_ARRAY_ENSUREARRAY_) |
            static_cast<int>(py::array::c_style) | static_cast<int>(py::array::forcecast),
        nullptr);
    if (converted == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::array_t<Value, py::array::c_style>>(converted);
}

// `object` as an array, or a null one when numpy cannot take it as one; numpy's MemoryError is
// raised, not taken for the wrong type.
py::array arrayOrNull(const py::handle& object);

// An array's shape as Python writes a tuple: "(3,)", "(4, 2)".
std::string shapeText(const py::array& array);

// `object` as a contour of shape (n, 2) or (n, 1, 2): TypeError or ValueError when it is not one.
// `where` goes before every message, to say which of several contours is meant.
ContourArgument contourArgument(const py::handle& object, const std::string& where = "");

// The points of `object` in place when it is exactly a numpy.ndarray of numpy's own native int32
// dtype, C-contiguous, of shape (n, 2) or (n, 1, 2) with n within the 32-bit range: the arrays
// contourArgument views without a copy, recognised from the array's own fields without numpy's
// conversion. Nothing for every other object, which contourArgument converts or refuses. Needs
// the interpreter lock; the view lasts while `object` does and its memory is not resized.
std::optional<std::span<const Point>> contiguousPointsOf(PyObject* object) noexcept;

// `object` as a sequence of contours, each converted as contourArgument converts one, its messages
// led by "contour i of n: ".
std::vector<ContourArgument> contoursArgument(const py::handle& object);

// A list of int32 values (key indices, labels) as the libraries take it: a view of contiguous
// int32, else a converted copy.
struct Int32sArgument {
    std::span<const std::int32_t> values;
    py::object keepAlive;
    std::vector<std::int32_t> converted;
};

enum class Int32sUse { kInPlace, kCopied };

// `object` as integers of shape (n,); `what` names them in the messages. kCopied takes a copy
// even of contiguous int32, for values that are checked and then used with the interpreter lock
// released.
Int32sArgument int32sArgument(const py::handle& object, const std::string& what,
                              Int32sUse use = Int32sUse::kInPlace);

// One integer (a Python int, or anything with __index__) within the 32-bit range.
std::int32_t int32Argument(const py::handle& object, const std::string& what);

// A thread count: None for availableCores() (the cores this process may run on), else an integer
// of at least 1; ValueError below 1, TypeError for what is no integer.
std::int32_t threadsArgument(const py::handle& object);

// The items of `object`, which must be iterable; `what` says what it should hold.
std::vector<py::object> itemsOf(const py::handle& object, const std::string& what);

// Raises the exception of a library's failure, by its kind: OSError when a file cannot be opened,
// read or written, MemoryError when what it holds cannot be held, ValueError otherwise. A signal
// that stopped the call comes first: the KeyboardInterrupt that pythonSignalRaised left set, or
// one that interrupted an open, is raised as itself, since the failure it caused says nothing
// about the file.
[[noreturn]] void raiseStatus(const Status& fault);

// Raises the ValueError of an approximation that did not give kOk, `where` before its message.
[[noreturn]] void raiseApproximationStatus(ApproximationStatus status, const std::string& where);

// The module's interruption check (io/interruption.hpp): takes the interpreter lock for a moment
// and runs the signal handlers; true, with their exception left set, when one raised.
bool pythonSignalRaised() noexcept;

// work(), whose result it returns; when work runs out of memory, MemoryError with the line
// shortage() gives (std::optional<std::string>: the line the programs print for what could not be
// held), or, when it gives none, the std::bad_alloc passes on as pybind11's MemoryError. work may
// let the interpreter lock go; it holds it again by the time shortage() runs. With raiseStatus's
// kOutOfMemory, the one place where the module turns running out of memory into a message.
template <typename Work, typename Shortage>
auto raisingShortage(Work&& work, Shortage&& shortage) -> decltype(work()) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        const std::optional<std::string> line = shortage();
        if (!line) throw;
        raiseStatus(Status::error(StatusKind::kOutOfMemory, *line));
    }
}

// Gives `message` (a library's line, which may name a path of any bytes) as a UserWarning from the
// caller's line, with the interpreter lock held; raises when a warnings filter turns it into an
// exception.
void warnUser(const std::string& message);

// A path as Python's own open takes it (str, bytes or os.PathLike), as bytes; ValueError
// "embedded null byte" for a NUL.
std::string pathArgument(const py::handle& object);

// `closed` as a bool only (True, False or numpy.bool_); TypeError otherwise.
bool closedArgument(const py::handle& object);

// Takes the C++ runtime's thread-local exception state for this thread, first thing in every
// call, so that running out of memory later in the call is MemoryError, never an abort.
void holdExceptionState();

// The precision narrowed as salient-points narrows it; ValueError outside [0, 1e30).
float precisionArgument(double precision);

// A copy of `points` in a new array of shape (n, 2).
Int32Array pointsArray(std::span<const Point> points);

// An array over the memory of `values`, which it then owns: no copy of what a library read.
template <typename Array, typename Held>
Array arrayOwning(std::vector<Held>&& values, std::vector<py::ssize_t> shape) {
    auto held = std::make_unique<std::vector<Held>>(std::move(values));
    const py::capsule owner(held.get(),
                            [](void* vector) { delete static_cast<std::vector<Held>*>(vector); });
    const auto* data = reinterpret_cast<const typename Array::value_type*>(held.release()->data());
    return Array(std::move(shape), data, owner);
}

// What a caller asks of an approximation: its vertices, the contour positions they were kept
// from, or the first-match indices salient-points writes.
enum class Wanted { kVertices, kKeptIndices, kFirstMatchIndices };

// A new int32 array of `shape` ((m,) or (m, 2)) holding a copy of the m or 2m values at `values`;
// null, with numpy's MemoryError set, when it cannot be held. Needs the interpreter lock.
PyObject* newInt32Array(const void* values, std::span<const py::ssize_t> shape) noexcept;

// The array of what is `wanted`, a copy of `approximation`'s vertices or positions or of
// `firstMatch`: int32 of shape (m, 2) for the vertices, (m,) for either index list.
py::object wantedArray(Wanted wanted, const Approximation& approximation,
                       const SalientIndices& firstMatch);

}  // namespace salient::python
