// The Python module salient_points: numpy arrays in and out of the contour and description
// libraries. Every rule (the approximation, the index mapping, the precision's narrowing, the
// descriptors and key points, the file formats and their messages) is the libraries'; this file
// only converts, and lets go of the interpreter lock while they work.
#include <cxxabi.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "describe/descriptor_file_reader.hpp"
#include "describe/descriptor_file_writer.hpp"
#include "describe/descriptor_format.hpp"
#include "describe/descriptor_pool.hpp"
#include "describe/key_points.hpp"
#include "describe/region_file.hpp"
#include "describe/region_file_writer.hpp"
#include "io/file_writer.hpp"

namespace py = pybind11;

namespace salient::python {
namespace {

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

// `where` goes before every message, to say which of several contours is meant.
ContourArgument contourArgument(const py::handle& object, const std::string& where = "") {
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

// A list of int32 values (key indices, labels) as the libraries take it: a view of contiguous
// int32, else a converted copy.
struct Int32sArgument {
    std::span<const std::int32_t> values;
    py::object keepAlive;
    std::vector<std::int32_t> converted;
};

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

enum class Int32sUse { kInPlace, kCopied };

// `object` as integers of shape (n,); `what` names them in the messages. kCopied takes a copy
// even of contiguous int32, for values that are checked and then used with the interpreter lock
// released: another thread could change the caller's array between the check and the use.
Int32sArgument int32sArgument(const py::handle& object, const std::string& what,
                              Int32sUse use = Int32sUse::kInPlace) {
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
    PyObject* type = PyExc_ValueError;
    switch (fault.kind()) {
        case StatusKind::kCannotRead:
        case StatusKind::kCannotWrite:
            type = PyExc_OSError;
            break;
        case StatusKind::kOutOfMemory:
            type = PyExc_MemoryError;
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

Int32Array indexArray(std::span<const std::int32_t> indices) {
    Int32Array array(static_cast<py::ssize_t>(indices.size()));
    std::copy(indices.begin(), indices.end(), array.mutable_data());
    return array;
}

enum class Wanted { kVertices, kKeptIndices, kFirstMatchIndices };

// The approximation of `object` at `precision`, as the tool computes it, then what is wanted.
py::object approximate(const py::handle& object, double precision, bool closed, Wanted wanted) {
    holdExceptionState();
    const ContourArgument contour = contourArgument(object);
    const float narrowed = precisionArgument(precision);
    // A workspace of the call's own: thread-local state in a loaded module is allocated on first
    // use, and the C library aborts the process when that allocation fails.
    ApproximationWorkspace workspace;
    Approximation approximation;
    ApproximationStatus status = ApproximationStatus::kOk;
    SalientIndices firstMatch;
    {
        const py::gil_scoped_release released;
        status =
            approximatePolyline(contour.points, static_cast<double>(narrowed),
                                ApproximationOptions{.closed = closed, .refuseWideSpread = true},
                                approximation, workspace);
        if (status == ApproximationStatus::kOk && wanted == Wanted::kFirstMatchIndices) {
            firstMatch = findSalientIndices(contour.points, approximation.vertices);
        }
    }
    if (status == ApproximationStatus::kSpreadTooWide) {
        throw py::value_error("the contour's points " + std::string(kSpreadTooWideReason));
    }
    if (status != ApproximationStatus::kOk) {
        // The precision and the count were checked above, the spread by the call; nothing else
        // is refused.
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

Int32Array readContourTextFile(const py::handle& pathObject) {
    holdExceptionState();
    const std::string path = pathArgument(pathObject);
    std::optional<Result<ContourText>> read;
    {
        const py::gil_scoped_release released;
        Result<UniqueFd> opened = openContourFile(path);
        if (!opened.ok()) {
            read.emplace(opened.status());
        } else {
            read.emplace(readContourText(opened.value().get(), path));
        }
    }
    if (!read->ok()) raiseStatus(read->status());
    return pointsArray(read->value().contour);
}

void writeContourTextFile(const py::handle& pathObject, const py::handle& object) {
    holdExceptionState();
    const std::string path = pathArgument(pathObject);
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
    if (!written.ok()) raiseStatus(written);
}

// An array over the memory of `values`, which it then owns: no copy of what a library read.
template <typename Array, typename Held>
Array arrayOwning(std::vector<Held>&& values, std::vector<py::ssize_t> shape) {
    auto held = std::make_unique<std::vector<Held>>(std::move(values));
    const py::capsule owner(held.get(),
                            [](void* vector) { delete static_cast<std::vector<Held>*>(vector); });
    const auto* data = reinterpret_cast<const typename Array::value_type*>(held.release()->data());
    return Array(std::move(shape), data, owner);
}

// threads: None for availableCores(), else an integer of at least 1.
DoubleArray beamDescriptors(const py::object& object, const py::object& threadsObject) {
    holdExceptionState();
    std::int32_t threads = 0;
    if (!threadsObject.is_none()) {
        threads = int32Argument(threadsObject, "threads");
        if (threads < 1) {
            throw py::value_error("threads is " + std::to_string(threads) +
                                  ", where a whole number of at least 1 (or None) is expected");
        }
    }
    const ContourArgument contour = contourArgument(object);
    const auto count = static_cast<py::ssize_t>(contour.points.size());
    DoubleArray values({count, py::ssize_t{kNumBins}});
    const std::span<double> out(values.mutable_data(), static_cast<std::size_t>(values.size()));
    {
        const py::gil_scoped_release released;
        computeBeamDescriptors(contour.points, out, threads > 0 ? threads : availableCores());
    }
    return values;
}

enum class KeyList { kSamples, kKeys };

Int32Array describedKeyPoints(const py::handle& object, KeyList wanted) {
    holdExceptionState();
    const ContourArgument contour = contourArgument(object);
    DescribedKeyPoints keys;
    {
        const py::gil_scoped_release released;
        keys = describeKeyPoints(contour.points);
    }
    std::vector<std::int32_t>& list =
        wanted == KeyList::kSamples ? keys.sampleIndices : keys.keyIndices;
    const auto count = static_cast<py::ssize_t>(list.size());
    return arrayOwning<Int32Array>(std::move(list), {count});
}

py::list readRegionFile(const py::handle& pathObject) {
    holdExceptionState();
    const std::string path = pathArgument(pathObject);
    std::vector<RegionRecord> regions;
    Status fault;
    {
        const py::gil_scoped_release released;
        Result<BinaryReader> opened = BinaryReader::open(path);
        if (!opened.ok()) {
            fault = opened.status();
        } else {
            // Memory grows with the records actually read, never with what numRegions announces.
            RegionRecord region;
            fault = salient::readRegionFile(
                opened.value(), region, [](std::int32_t /*numRegions*/) {},
                [&](std::int32_t /*regionIndex*/, RegionRecord& read) {
                    regions.push_back(std::move(read));
                    return true;
                });
        }
    }
    if (!fault.ok()) raiseStatus(fault);
    py::list out;
    for (RegionRecord& region : regions) {
        const auto count = static_cast<py::ssize_t>(region.contour.size());
        out.append(py::make_tuple(region.label, arrayOwning<Int32Array>(std::move(region.contour),
                                                                        {count, py::ssize_t{2}})));
    }
    return out;
}

void writeRegionFile(const py::handle& pathObject, const py::object& contoursObject,
                     const py::object& labelsObject) {
    holdExceptionState();
    const std::string path = pathArgument(pathObject);
    const std::vector<py::object> items =
        itemsOf(contoursObject,
                "contours is a sequence of contours (integer arrays of shape (n, 2) or "
                "(n, 1, 2))");
    std::vector<ContourArgument> contours;
    contours.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        contours.push_back(contourArgument(items[i], "contour " + std::to_string(i + 1) + " of " +
                                                         std::to_string(items.size()) + ": "));
    }
    if (contours.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw py::value_error(std::to_string(contours.size()) +
                              " contours are more than a region file holds");
    }
    const auto numRegions = static_cast<std::int32_t>(contours.size());
    Int32sArgument labels;
    std::vector<std::int32_t> numbered;
    if (labelsObject.is_none()) {
        // make-region-file's labels: 1, 2, ... in order.
        for (std::int32_t i = 0; i < numRegions; ++i) numbered.push_back(i + 1);
        labels.values = numbered;
    } else {
        labels = int32sArgument(labelsObject, "labels");
        if (labels.values.size() != contours.size()) {
            throw py::value_error("labels holds " + std::to_string(labels.values.size()) +
                                  " labels for " + std::to_string(contours.size()) + " contours");
        }
    }
    Status written;
    {
        const py::gil_scoped_release released;
        Result<RegionFileWriter> created = RegionFileWriter::create(path, numRegions);
        if (!created.ok()) {
            written = created.status();
        } else {
            RegionFileWriter& out = created.value();
            for (std::size_t i = 0; i < contours.size() && out.ok(); ++i) {
                out.writeRegion(labels.values[i], contours[i].points);
            }
            written = out.close();
        }
    }
    if (!written.ok()) raiseStatus(written);
}

py::list readDescriptorFile(const py::handle& pathObject) {
    holdExceptionState();
    const std::string path = pathArgument(pathObject);
    std::vector<DescriptorRecord> records;
    DescriptorHeader header;
    Status fault;
    {
        const py::gil_scoped_release released;
        Result<BinaryReader> opened = BinaryReader::open(path);
        if (!opened.ok()) {
            fault = opened.status();
        } else {
            BinaryReader& file = opened.value();
            DescriptorRecord record;
            fault = salient::readDescriptorFile(
                file, record, [&](const DescriptorHeader& read) { header = read; },
                [&](std::int32_t /*recordIndex*/, DescriptorRecord& read) {
                    records.push_back(std::move(read));
                    return true;
                });
        }
    }
    if (!fault.ok()) raiseStatus(fault);
    py::list out;
    for (DescriptorRecord& record : records) {
        const py::ssize_t points = record.pointCount > 0 ? record.pointCount : 0;
        const auto keyCount = static_cast<py::ssize_t>(record.keyIndices.size());
        out.append(
            py::make_tuple(record.label,
                           arrayOwning<DoubleArray>(std::move(record.values),
                                                    {points, py::ssize_t{header.valuesPerPoint}}),
                           arrayOwning<Int32Array>(std::move(record.keyIndices), {keyCount})));
    }
    return out;
}

// One record of write_descriptor_file, converted, with the arrays it views.
struct RecordArgument {
    DescriptorRecordView view;
    py::array_t<double, py::array::c_style> values;
    Int32sArgument keys;
};

RecordArgument recordArgument(const py::handle& object, std::int32_t valuesPerPoint,
                              const std::string& where) {
    if (!py::isinstance<py::sequence>(object) || py::isinstance<py::str>(object) ||
        py::len(object) != 3) {
        throw py::type_error(where + "a record is a (label, values, key_indices) tuple, not " +
                             std::string(py::str(py::type::of(object).attr("__name__"))) +
                             (py::isinstance<py::sequence>(object)
                                  ? " of " + std::to_string(py::len(object)) + " items"
                                  : std::string()));
    }
    const auto fields = py::reinterpret_borrow<py::sequence>(object);
    RecordArgument record;
    record.view.label = int32Argument(fields[0], where + "the label");
    const py::array values = arrayOrNull(fields[1]);
    if (!values || values.dtype().kind() != 'f') {
        throw py::type_error(where + "the values are a floating-point array of shape (n, " +
                             std::to_string(valuesPerPoint) + ")" +
                             (values ? ", not " + std::string(py::str(values.dtype())) : ""));
    }
    if (values.ndim() != 2 || values.shape(1) != valuesPerPoint) {
        throw py::value_error(where + "the values have the shape (n, " +
                              std::to_string(valuesPerPoint) + "), not " + shapeText(values));
    }
    if (values.shape(0) > std::numeric_limits<std::int32_t>::max()) {
        throw py::value_error(where + "the point count " + std::to_string(values.shape(0)) +
                              " is outside the 32-bit integer range");
    }
    record.values = contiguousCopyOf<double>(values);
    record.view.pointCount = static_cast<std::int32_t>(values.shape(0));
    record.view.values = {record.values.data(), static_cast<std::size_t>(record.values.size())};
    // The key indices are checked, then written: a copy, so what is written is what was checked.
    // The values are not checked beyond their shape, which numpy keeps fixed.
    record.keys = int32sArgument(fields[2], where + "the key indices", Int32sUse::kCopied);
    record.view.keyIndices = record.keys.values;
    return record;
}

void writeDescriptorFileOf(const py::handle& pathObject, const py::object& recordsObject,
                           const py::object& valuesPerPointObject) {
    holdExceptionState();
    const std::string path = pathArgument(pathObject);
    const std::int32_t valuesPerPoint = int32Argument(valuesPerPointObject, "values_per_point");
    // The header's rule first: the shape each record's values must have depends on it.
    if (Status header = checkDescriptorRecords({}, valuesPerPoint); !header.ok()) {
        raiseStatus(header);
    }
    const std::vector<py::object> items =
        itemsOf(recordsObject, "records is a sequence of (label, values, key_indices) tuples");
    std::vector<RecordArgument> records;
    records.reserve(items.size());
    for (std::size_t r = 0; r < items.size(); ++r) {
        records.push_back(recordArgument(
            items[r], valuesPerPoint,
            "record " + std::to_string(r + 1) + " of " + std::to_string(items.size()) + ": "));
    }
    std::vector<DescriptorRecordView> views;
    views.reserve(records.size());
    for (const RecordArgument& record : records) views.push_back(record.view);
    Status written;
    {
        const py::gil_scoped_release released;
        written = checkDescriptorRecords(views, valuesPerPoint);
        if (written.ok()) written = writeDescriptorFile(path, valuesPerPoint, views);
    }
    if (!written.ok()) raiseStatus(written);
}

}  // namespace
}  // namespace salient::python

PYBIND11_MODULE(salient_points, module) {
    using namespace salient::python;
    module.doc() =
        "Salient points of 2-D contours: the Douglas-Peucker approximation of the salient-points "
        "tool, with each kept vertex's index in the contour, and the contour text files; and the "
        "description toolkit: the beam descriptors and key points describe-regions writes, region "
        "files and descriptor files. A path is a str, bytes or os.PathLike, as open() takes it; "
        "one holding a NUL byte is ValueError (\"embedded null byte\") and nothing is opened.";

    module.def(
        "approximate",
        [](const py::handle& contour, double precision, const py::handle& closed) {
            return approximate(contour, precision, closedArgument(closed), Wanted::kVertices);
        },
        py::arg("contour"), py::arg("precision"), py::kw_only(), py::arg("closed"),
        "approximate(contour, precision, *, closed) -> numpy.ndarray\n\n"
        "The Douglas-Peucker vertices of `contour` (an integer array of shape (n, 2) or "
        "(n, 1, 2), as cv2.findContours gives) at `precision` pixels, narrowed to a 32-bit float "
        "as salient-points narrows it. `closed=True` approximates a closed curve (contours from "
        "cv2.findContours are closed), `closed=False` an open one; `closed` takes True or False "
        "(or numpy.bool_) only, anything else is TypeError. Returns an int32 array of "
        "shape (m, 2): the same vertices, in the same order, as cv2.approxPolyDP of OpenCV 4.6.");
    module.def(
        "kept_indices",
        [](const py::handle& contour, double precision, const py::handle& closed) {
            return approximate(contour, precision, closedArgument(closed), Wanted::kKeptIndices);
        },
        py::arg("contour"), py::arg("precision"), py::kw_only(), py::arg("closed"),
        "kept_indices(contour, precision, *, closed) -> numpy.ndarray\n\n"
        "The contour positions the approximation kept, one per vertex of approximate(): an int32 "
        "array of shape (m,). Where a contour passes a point twice, this is the position the "
        "vertex was kept from.");
    module.def(
        "first_match_indices",
        [](const py::handle& contour, double precision, const py::handle& closed) {
            return approximate(contour, precision, closedArgument(closed),
                               Wanted::kFirstMatchIndices);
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
        "OSError (\"Cannot read file ...\") when the file cannot be opened, ValueError with "
        "the line salient-points prints for a malformed one, and MemoryError when its points "
        "cannot be held.");
    module.def("write_contour_text", &writeContourTextFile, py::arg("path"), py::arg("contour"),
               "write_contour_text(path, contour) -> None\n\n"
               "Writes `contour` as a contour text file, which salient-points reads. Raises "
               "OSError (\"Cannot write file ...\") when the file cannot be written, and then "
               "leaves it empty.");

    module.def(
        "beam_descriptors", &beamDescriptors, py::arg("contour"), py::arg("threads") = py::none(),
        "beam_descriptors(contour, threads=None) -> numpy.ndarray\n\n"
        "The twelve beam-descriptor values of each point of `contour` (taken as closed), the "
        "values describe-regions writes for it: a float64 array of shape (n, 12), row j for "
        "point j, with the run's window count (n // 2, at least 2). Equal bit for bit to the "
        "file's values, whatever the number of threads. `threads` (an integer of at least 1) "
        "computes the points on that many threads; None, every core this process may run on.");
    module.def(
        "uniform_sample_indices",
        [](const py::object& contour) { return describedKeyPoints(contour, KeyList::kSamples); },
        py::arg("contour"),
        "uniform_sample_indices(contour) -> numpy.ndarray\n\n"
        "The uniform samples of describe-regions: min(50, n) indices 0, s, 2s, ... with the step "
        "s = n // min(50, n), an int32 array of shape (m,).");
    module.def(
        "key_indices",
        [](const py::object& contour) { return describedKeyPoints(contour, KeyList::kKeys); },
        py::arg("contour"),
        "key_indices(contour) -> numpy.ndarray\n\n"
        "The key indices describe-regions writes for `contour`: its uniform samples merged with "
        "the indices of the approximation's vertices at precision 3 (as an open curve), ascending "
        "and without repeats, an int32 array of shape (k,).");
    module.def("read_region_file", &readRegionFile, py::arg("path"),
               "read_region_file(path) -> list[tuple[int, numpy.ndarray]]\n\n"
               "The regions of a region file, in order, as (label, points) with the points an "
               "int32 array of shape (n, 2); a region whose stored count is 0 or less has none. "
               "Each region's second point list is skipped unread, as describe-regions skips it. "
               "Raises OSError (\"Cannot open file ... for reading\") when the file cannot be "
               "opened or read, and ValueError with describe-regions' line for a cut or "
               "inconsistent one.");
    module.def("write_region_file", &writeRegionFile, py::arg("path"), py::arg("contours"),
               py::arg("labels") = py::none(),
               "write_region_file(path, contours, labels=None) -> None\n\n"
               "Writes each contour of `contours` as one region of a region file, the bytes "
               "make-region-file writes: labelled 1, 2, ... in order, or with `labels` (one "
               "integer per contour), each with an empty second point list. Raises OSError "
               "(\"Cannot write file ...\") when the file cannot be written, and then leaves it "
               "empty.");
    module.def("read_descriptor_file", &readDescriptorFile, py::arg("path"),
               "read_descriptor_file(path) -> list[tuple[int, numpy.ndarray, numpy.ndarray]]\n\n"
               "The records of a descriptor file of either layout, in order, as (label, values, "
               "key_indices): values a float64 array of shape (n, V) with V the file's 12 or 13 "
               "values a point, key_indices an int32 array. A record whose stored count is 0 or "
               "less has shape (0, V) and no keys. Raises OSError (\"Cannot open file ... for "
               "reading\") when the file cannot be opened or read, and ValueError with "
               "print-descriptors' line for a cut or inconsistent one, or one with bytes after "
               "its last record.");
    module.def("write_descriptor_file", &writeDescriptorFileOf, py::arg("path"), py::arg("records"),
               py::arg("values_per_point") = salient::valuesPerPoint(salient::kTwelveValueLayout),
               "write_descriptor_file(path, records, values_per_point=12) -> None\n\n"
               "Writes `records`, each (label, values, key_indices) as read_descriptor_file gives "
               "them, as a descriptor file of `values_per_point` (12 or 13) values a point: "
               "values a floating-point array of shape (n, values_per_point), key indices "
               "integers in 0 to n - 1 (none when n is 0). Every record is checked before the "
               "file is opened: ValueError for one that would not read back as given, TypeError "
               "for wrong types. Raises OSError (\"Cannot write file ...\") when the file cannot "
               "be written, and then leaves it with its header and whole records only, as "
               "describe-regions does.");
}
