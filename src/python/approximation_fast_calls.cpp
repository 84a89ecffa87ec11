// approximate, kept_indices and first_match_indices as CPython fast-call functions, for the small
// contours where pybind11's dispatch cost more than the approximation: a call of the common form
// (a C-contiguous int32 array, a float, closed=True or False) is converted and answered here; any
// other call is handed, arguments untouched, to the pybind11 function of the same name.
#include <pthread.h>

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <span>

#include "contour/contour.hpp"
#include "module_parts.hpp"
#include "module_support.hpp"

namespace salient::python {
namespace {

// Below this many points the call keeps the interpreter lock. A thread that lets it go while
// others run Python can wait a switch interval to take it back, so four Python threads calling
// approximate on a 1,000-point ring made 0.13 M calls a second letting it go against 0.49 M
// keeping it (one thread: 0.50 M); the two broke even near 4,000 points (about 5 us of work), and
// from 6,000 letting it go paid (0.15-0.28 M against 0.13 M).
constexpr std::size_t kReleaseLockFrom = 4096;

// What a call computes into, kept by each thread between its calls so that a call allocates
// nothing but its result array.
struct CallScratch {
    ApproximationWorkspace workspace;
    Approximation approximation;
    SalientIndices firstMatch;
};

// Each thread's CallScratch, freed as the thread ends. A POSIX key rather than thread_local: a
// module's thread-local storage is allocated on a thread's first use, and the C library aborts
// the process when that fails; pthread_setspecific reports it.
pthread_key_t scratchKey;

CallScratch* threadScratch() noexcept {
    if (auto* scratch = static_cast<CallScratch*>(pthread_getspecific(scratchKey))) return scratch;
    auto* made = new (std::nothrow) CallScratch;
    if (made != nullptr && pthread_setspecific(scratchKey, made) != 0) {
        delete made;
        made = nullptr;
    }
    return made;
}

// The pybind11 functions that take every call off the fast path, by Wanted's order; held for the
// module's life.
std::array<PyObject*, 3> pybindForms{};
PyObject* closedKeyword = nullptr;  // "closed", interned as the names of keyword arguments are

// Why a call answered here gives what the pybind11 form gives. That form binds a call of two
// positional arguments and the keyword closed without an error; closedArgument reads True and
// False as themselves; its double is PyFloat_AsDouble's value, which for a float is the stored
// value and for an int that fits a double is PyLong_AsDouble's; contourArgument views an exact
// ndarray of numpy's int32 descriptor, C-contiguous, of shape (n, 2) or (n, 1, 2) with n within
// 32 bits in place, as contiguousPointsOf does. It then narrows the precision with
// narrowPrecision and runs approximatePolyline (and findSalientIndices) with the same options on
// the same points, as here, and returns int32 arrays of the same shapes holding those values,
// which here are copied into new ones. Every other call, a precision narrowPrecision refuses and
// an approximation that is refused or runs out of memory go to that form itself.
//
// The arguments of a call of the form approximate(contour, precision, closed=flag), when it is
// that form with `contour` an array contiguousPointsOf views and `precision` a float or int that
// the pybind11 form reads the same way; nothing otherwise.
struct FastArguments {
    std::span<const Point> points;
    double precision = 0.0;
    bool closed = false;
};

std::optional<FastArguments> fastArguments(PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) noexcept {
    if (nargs != 2 || kwnames == nullptr || PyTuple_GET_SIZE(kwnames) != 1) return std::nullopt;
    PyObject* keyword = PyTuple_GET_ITEM(kwnames, 0);
    if (keyword != closedKeyword && PyUnicode_Compare(keyword, closedKeyword) != 0) {
        PyErr_Clear();  // a keyword that is no str: the pybind11 form says what is wrong
        return std::nullopt;
    }
    FastArguments fast;
    // True and False themselves; numpy.bool_ goes through closedArgument.
    if (args[2] == Py_True) {
        fast.closed = true;
    } else if (args[2] != Py_False) {
        return std::nullopt;
    }
    // pybind11 reads a double with PyFloat_AsDouble, whose value this is for a float (a subclass
    // too: it reads the stored value) and for an int that converts; an int it cannot convert is
    // its TypeError.
    PyObject* precision = args[1];
    if (PyFloat_Check(precision)) {
        fast.precision = PyFloat_AS_DOUBLE(precision);
    } else if (PyLong_CheckExact(precision)) {
        fast.precision = PyLong_AsDouble(precision);
        if (fast.precision == -1.0 && PyErr_Occurred() != nullptr) {
            PyErr_Clear();
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    const std::optional<std::span<const Point>> points = contiguousPointsOf(args[0]);
    if (!points) return std::nullopt;
    fast.points = *points;
    return fast;
}

enum class Computed { kOk, kRefused, kOutOfMemory };

// The approximation of `fast`, and the first-match indices when they are wanted, into `scratch`.
Computed compute(const FastArguments& fast, float precision, Wanted wanted,
                 CallScratch& scratch) noexcept {
    try {
        const ApproximationStatus status = approximatePolyline(
            fast.points, static_cast<double>(precision),
            ApproximationOptions{.closed = fast.closed, .refuseWideSpread = true},
            scratch.approximation, scratch.workspace);
        if (status != ApproximationStatus::kOk) return Computed::kRefused;
        if (wanted == Wanted::kFirstMatchIndices) {
            findSalientIndices(fast.points, scratch.approximation.vertices, scratch.firstMatch);
        }
        return Computed::kOk;
    } catch (const std::bad_alloc&) {
        return Computed::kOutOfMemory;
    }
}

// The array of what is `wanted` from `scratch`.
PyObject* wantedFrom(Wanted wanted, const CallScratch& scratch) noexcept {
    const Approximation& approximation = scratch.approximation;
    const auto m = static_cast<py::ssize_t>(approximation.vertices.size());
    switch (wanted) {
        case Wanted::kVertices:
            return newInt32Array(approximation.vertices.data(), std::array<py::ssize_t, 2>{m, 2});
        case Wanted::kKeptIndices:
            return newInt32Array(approximation.positions.data(), std::array<py::ssize_t, 1>{m});
        case Wanted::kFirstMatchIndices:
            return newInt32Array(scratch.firstMatch.data(), std::array<py::ssize_t, 1>{m});
    }
    return nullptr;
}

// The call, arguments untouched, to the pybind11 form.
PyObject* handOver(PyObject* pybindForm, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames) noexcept {
    return PyObject_Vectorcall(pybindForm, args, static_cast<std::size_t>(nargs), kwnames);
}

template <Wanted wanted>
PyObject* approximateFast(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) noexcept {
    PyObject* pybindForm = pybindForms[static_cast<std::size_t>(wanted)];
    holdExceptionState();
    const std::optional<FastArguments> fast = fastArguments(args, nargs, kwnames);
    // A precision the tool refuses, a contour the approximation refuses and a shortage are the
    // pybind11 form's to report: it computes the same and meets the same fault.
    const std::optional<float> precision = fast ? narrowPrecision(fast->precision) : std::nullopt;
    if (!precision) return handOver(pybindForm, args, nargs, kwnames);
    if (fast->points.size() < kReleaseLockFrom) {
        // The thread's scratch, used with the lock held, so it holds no more than the vertices
        // of a contour below kReleaseLockFrom points between calls.
        CallScratch* scratch = threadScratch();
        if (scratch == nullptr || compute(*fast, *precision, wanted, *scratch) != Computed::kOk) {
            return handOver(pybindForm, args, nargs, kwnames);
        }
        return wantedFrom(wanted, *scratch);
    }
    // A large contour's approximation costs far more than its allocations, which are then the
    // call's own and let go with it.
    CallScratch own;
    PyThreadState* const released = PyEval_SaveThread();
    const Computed computed = compute(*fast, *precision, wanted, own);
    PyEval_RestoreThread(released);
    if (computed != Computed::kOk) return handOver(pybindForm, args, nargs, kwnames);
    return wantedFrom(wanted, own);
}

// Method definitions live as long as the functions made from them.
std::array<PyMethodDef, 3> fastDefinitions{{
    {"approximate",
     reinterpret_cast<PyCFunction>(
         reinterpret_cast<void (*)()>(&approximateFast<Wanted::kVertices>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"kept_indices",
     reinterpret_cast<PyCFunction>(
         reinterpret_cast<void (*)()>(&approximateFast<Wanted::kKeptIndices>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"first_match_indices",
     reinterpret_cast<PyCFunction>(
         reinterpret_cast<void (*)()>(&approximateFast<Wanted::kFirstMatchIndices>)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
}};

}  // namespace

void addApproximationFastCalls(py::module_& module) {
    if (pthread_key_create(&scratchKey,
                           [](void* scratch) { delete static_cast<CallScratch*>(scratch); }) != 0) {
        throw py::import_error("salient_points: no thread key for the approximation's scratch");
    }
    closedKeyword = py::str("closed").release().ptr();
    PyUnicode_InternInPlace(&closedKeyword);
    for (std::size_t k = 0; k < fastDefinitions.size(); ++k) {
        PyMethodDef& definition = fastDefinitions[k];
        py::object pybindForm = module.attr(definition.ml_name);
        // The same docstring, signature line and all: help() and inspect see what they saw.
        definition.ml_doc = reinterpret_cast<PyCFunctionObject*>(pybindForm.ptr())->m_ml->ml_doc;
        pybindForms[k] = pybindForm.release().ptr();
        const py::object name = module.attr("__name__");
        auto fast = py::reinterpret_steal<py::object>(
            PyCFunction_NewEx(&definition, module.ptr(), name.ptr()));
        if (!fast) throw py::error_already_set();
        module.attr(definition.ml_name) = fast;
    }
}

}  // namespace salient::python
