// The Python module salient_points: numpy arrays in and out of the contour and description
// libraries. Every rule (the approximation, the index mapping, the precision's narrowing, the
// descriptors and key points, the file formats and their messages) is the libraries'; this file
// only converts, and lets go of the interpreter lock while they work.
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
#include "io/interruption.hpp"
#include "module_parts.hpp"
#include "module_support.hpp"

namespace salient::python {
namespace {

// The approximation of `object` at `precision`, as the tool computes it, then what is wanted.
py::object approximate(const py::handle& object, double precision, bool closed, Wanted wanted) {
    holdExceptionState();
    // Stays in scope until the call returns, because its points are read below while the
    // interpreter lock is released. A contour of the wrong type or shape is refused here, before
    // any work starts.
    const ContourArgument contour = contourArgument(object);
    // Goes through a 32-bit float and is widened again for the call below, so the approximation
    // runs on the float's value: 0.1 arrives as about 0.1000000015, not as the double 0.1.
    const float narrowed = precisionArgument(precision);
    // A workspace of the call's own: thread-local state in a loaded module is allocated on first
    // use, and the C library aborts the process when that allocation fails.
    ApproximationWorkspace workspace;
    Approximation approximation;
    // The results are declared outside the unlocked block so that they outlive it: the library
    // fills plain C++ objects without the lock, and Python objects are made from them once the
    // lock is back.
    ApproximationStatus status = ApproximationStatus::kOk;
    SalientIndices firstMatch;
    {
        // Until this goes out of scope no Python object may be created, raised or released, so the
        // block only calls the libraries and records the outcome in locals.
        const py::gil_scoped_release released;
        status =
            approximatePolyline(contour.points, static_cast<double>(narrowed),
                                ApproximationOptions{.closed = closed, .refuseWideSpread = true},
                                approximation, workspace);
        // The search needs the finished vertices, so it runs second and only after a success. For
        // the other two kinds of result it is skipped and firstMatch stays empty.
        if (status == ApproximationStatus::kOk && wanted == Wanted::kFirstMatchIndices) {
            firstMatch = findSalientIndices(contour.points, approximation.vertices);
        }
    }
    // Raising needs the lock, so a refusal is carried out of the block as a status and becomes a
    // Python exception only here.
    if (status != ApproximationStatus::kOk) raiseApproximationStatus(status, "");
    return wantedArray(wanted, approximation, firstMatch);
}

// Opens and reads the file without the lock, then turns the outcome into an exception, a warning
// plus an array, or just an array. The work is passed to raisingShortage as two functions: the
// read itself, and the text to use when memory runs out.
Int32Array readContourTextFile(const py::handle& pathObject) {
    holdExceptionState();
    const std::string path = pathArgument(pathObject);
    // Shared by the two functions below: the read fills it in once the announced count is known,
    // and the shortage text uses it. It stays empty if the read fails earlier.
    std::optional<std::int32_t> count;
    const Result<ContourText> read = raisingShortage(
        [&]() -> Result<ContourText> {
            // Released inside this function rather than around raisingShortage, so the lock is
            // held again as soon as the function is left, whether by a return or by a failed
            // allocation passing through.
            const py::gil_scoped_release released;
            // Owns the descriptor until the return value has been built, so the file stays open
            // during the read. Being declared after the lock's release, it is destroyed first, and
            // the close also happens without the lock.
            Result<UniqueFd> opened = openContourFile(path);
            if (!opened.ok()) return opened.status();
            return readContourText(opened.value().get(), path, count);
        },
        [&]() -> std::optional<std::string> {
            // Without a count there is no number to name. With a count of 5 and the path a.txt the
            // text is "Not enough memory for the 5 points of a.txt".
            if (!count) return std::nullopt;
            return "Not enough memory for the " + std::to_string(*count) + " points of " + path;
        });
    if (!read.ok()) raiseStatus(read.status());
    // Reached only after a successful read, so the warning accompanies a result and never stands
    // in for an error.
    if (const std::optional<std::string> note = contourTextRestNote(read.value(), path)) {
        warnUser(*note);
    }
    return pointsArray(read.value().contour);
}

void writeContourTextFile(const py::handle& pathObject, const py::handle& object) {
    holdExceptionState();
    const std::string path = pathArgument(pathObject);
    // Converted before the file is created: a contour that is refused raises here, and whatever
    // was at the path is left as it was.
    const ContourArgument contour = contourArgument(object);
    Status written;
    {
        const py::gil_scoped_release released;
        Result<FileWriter> created = FileWriter::create(path);
        if (!created.ok()) {
            written = created.status();
        } else {
            // Moved into a local of this branch, so the writer is gone before the lock is taken
            // back.
            FileWriter out = std::move(created).value();
            // Reports nothing by itself; a failed write shows up in the status that closing
            // returns.
            appendContourText(out, contour.points);
            // The 0 is what is kept of the file when writing failed, which gives the empty file
            // the docstring promises.
            written = out.closeKeeping(0);
        }
    }
    if (!written.ok()) raiseStatus(written);
}

// threads: None for availableCores(), else an integer of at least 1.
DoubleArray beamDescriptors(const py::object& object, const py::object& threadsObject) {
    holdExceptionState();
    // Checked before the contour, so a bad thread count is reported first when both arguments are
    // wrong.
    const std::int32_t threads = threadsArgument(threadsObject);
    const ContourArgument contour = contourArgument(object);
    const auto count = static_cast<py::ssize_t>(contour.points.size());
    // Allocated while the lock is held, since making a numpy array needs the interpreter. A
    // contour of 200 points gives shape (200, 12), which is 2400 doubles.
    DoubleArray values({count, py::ssize_t{kNumBins}});
    // A plain view of the array's own memory: the computation writes straight into the result,
    // with no copy and no Python call. It is valid only while values lives.
    const std::span<double> out(values.mutable_data(), static_cast<std::size_t>(values.size()));
    bool whole = false;
    {
        const py::gil_scoped_release released;
        // False means the computation stopped early, leaving some rows of the array unfilled.
        whole = computeBeamDescriptors(contour.points, out, threads);
    }
    // Stopped between blocks by Ctrl-C: the half-made values are not returned.
    if (!whole) raiseStatus(Status::error(StatusKind::kInterrupted, "interrupted"));
    return values;
}

// Selects which of the two lists from a single describeKeyPoints call is handed to Python.
enum class KeyList { kSamples, kKeys };

Int32Array describedKeyPoints(const py::handle& object, KeyList wanted) {
    holdExceptionState();
    const ContourArgument contour = contourArgument(object);
    DescribedKeyPoints keys;
    {
        const py::gil_scoped_release released;
        // Produces both lists whichever is wanted, so asking for the samples alone also does the
        // work for the keys.
        keys = describeKeyPoints(contour.points);
    }
    // Not const, because the chosen list is moved from below; the other one is dropped with keys.
    std::vector<std::int32_t>& list =
        wanted == KeyList::kSamples ? keys.sampleIndices : keys.keyIndices;
    // Read before the move, which may leave the vector empty; the array's shape would otherwise be
    // wrong.
    const auto count = static_cast<py::ssize_t>(list.size());
    return arrayOwning<Int32Array>(std::move(list), {count});
}

void writeRegionFile(const py::handle& pathObject, const py::object& contoursObject,
                     const py::object& labelsObject) {
    holdExceptionState();
    const std::string path = pathArgument(pathObject);
    const std::vector<ContourArgument> contours = contoursArgument(contoursObject);
    // The number of regions is a 32-bit integer. Without this test the cast below would turn
    // 2147483648 contours into a negative count.
    if (contours.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw py::value_error(std::to_string(contours.size()) +
                              " contours are more than a region file holds");
    }
    const auto numRegions = static_cast<std::int32_t>(contours.size());
    Int32sArgument labels;
    // Declared outside the branch that fills it, so the numbers behind labels.values last until
    // the file is written.
    std::vector<std::int32_t> numbered;
    if (labelsObject.is_none()) {
        // make-region-file's labels: 1, 2, ... in order.
        for (std::int32_t i = 0; i < numRegions; ++i) numbered.push_back(i + 1);
        labels.values = numbered;
    } else {
        // Labels given by the caller are used in their order. Nothing in this function asks that
        // they be distinct or ascending, only that there is one per contour.
        labels = int32sArgument(labelsObject, "labels");
        // The writing loop indexes labels by contour position, so two labels for three contours
        // would be read past their end at i = 2.
        if (labels.values.size() != contours.size()) {
            throw py::value_error("labels holds " + std::to_string(labels.values.size()) +
                                  " labels for " + std::to_string(contours.size()) + " contours");
        }
    }
    Status written;
    {
        const py::gil_scoped_release released;
        // Takes the number of regions up front, so the loop below has to write exactly that many
        // for a complete file. With no contours the file is created for 0 regions and closed at
        // once.
        Result<RegionFileWriter> created = RegionFileWriter::create(path, numRegions);
        if (!created.ok()) {
            written = created.status();
        } else {
            RegionFileWriter& out = created.value();
            // Stops at the first failed write instead of going through the remaining contours.
            for (std::size_t i = 0; i < contours.size() && out.ok(); ++i) {
                out.writeRegion(labels.values[i], contours[i].points);
            }
            // Called after a failed write as well: its status is the only place where an error
            // from the loop is picked up.
            written = out.close();
        }
    }
    if (!written.ok()) raiseStatus(written);
}

// One record of write_descriptor_file, converted, with the arrays it views.
struct RecordArgument {
    // Points into the two members below, so a view copied out of a record is usable only while
    // that record exists. Moving the record is harmless for the values, since the array's data
    // does not move with its handle.
    DescriptorRecordView view;
    // Row-major doubles without gaps, which lets the view describe them as one flat span.
    py::array_t<double, py::array::c_style> values;
    Int32sArgument keys;
};

RecordArgument recordArgument(const py::handle& object, std::int32_t valuesPerPoint,
                              const std::string& where) {
    // A str counts as a sequence, so "abc" would pass as three items unless it were excluded. The
    // sequence test comes first because asking the length of, say, an int would raise Python's own
    // error instead of this message.
    if (!py::isinstance<py::sequence>(object) || py::isinstance<py::str>(object) ||
        py::len(object) != 3) {
        // The length is added only for sequences: a list of two items ends the message with "not
        // list of 2 items", the number 5 with "not int".
        throw py::type_error(where + "a record is a (label, values, key_indices) tuple, not " +
                             std::string(py::str(py::type::of(object).attr("__name__"))) +
                             (py::isinstance<py::sequence>(object)
                                  ? " of " + std::to_string(py::len(object)) + " items"
                                  : std::string()));
    }
    // Takes a reference of its own, so the record stays alive while its three fields are
    // converted.
    const auto fields = py::reinterpret_borrow<py::sequence>(object);
    RecordArgument record;
    record.view.label = int32Argument(fields[0], where + "the label");
    const py::array values = arrayOrNull(fields[1]);
    // The null test must come first, since a null array has no dtype to ask. Kind 'f' admits every
    // float width, while integer and complex arrays are refused.
    if (!values || values.dtype().kind() != 'f') {
        throw py::type_error(where + "the values are a floating-point array of shape (n, " +
                             std::to_string(valuesPerPoint) + ")" +
                             (values ? ", not " + std::string(py::str(values.dtype())) : ""));
    }
    // The dimension count is tested before shape(1), which does not exist for a one-dimensional
    // array. With 13 values per point, an array of shape (5, 12) is refused here.
    if (values.ndim() != 2 || values.shape(1) != valuesPerPoint) {
        throw py::value_error(where + "the values have the shape (n, " +
                              std::to_string(valuesPerPoint) + "), not " + shapeText(values));
    }
    // Has to precede the narrowing of pointCount to 32 bits below.
    if (values.shape(0) > std::numeric_limits<std::int32_t>::max()) {
        throw py::value_error(where + "the point count " + std::to_string(values.shape(0)) +
                              " is outside the 32-bit integer range");
    }
    // Done after the shape checks, so a refused array is never converted. A float32 or strided
    // array comes out as contiguous doubles.
    record.values = contiguousCopyOf<double>(values);
    record.view.pointCount = static_cast<std::int32_t>(values.shape(0));
    // Taken from record.values, not from the caller's array, whose layout may differ. Five points
    // of 12 values give a span of 60.
    record.view.values = {record.values.data(), static_cast<std::size_t>(record.values.size())};
    // The key indices are checked, then written: a copy, so what is written is what was checked.
    // The values are not checked beyond their shape, which numpy keeps fixed.
    record.keys = int32sArgument(fields[2], where + "the key indices", Int32sUse::kCopied);
    // Set only once record.keys holds its final copy, as the view refers to that copy.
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
        // No record has been looked at yet: the empty list passed to the check leaves only
        // values_per_point to be refused.
        raiseStatus(header);
    }
    // Holds a reference to each record for the whole call, so the items outlive the conversion.
    const std::vector<py::object> items =
        itemsOf(recordsObject, "records is a sequence of (label, values, key_indices) tuples");
    std::vector<RecordArgument> records;
    records.reserve(items.size());
    for (std::size_t r = 0; r < items.size(); ++r) {
        // Counts from 1 in messages: the second of three records gets the prefix "record 2 of 3:
        // ".
        records.push_back(recordArgument(
            items[r], valuesPerPoint,
            "record " + std::to_string(r + 1) + " of " + std::to_string(items.size()) + ": "));
    }
    // The library takes the views side by side, without the arrays that back them, so records must
    // stay untouched and alive until the write has ended.
    std::vector<DescriptorRecordView> views;
    views.reserve(records.size());
    for (const RecordArgument& record : records) views.push_back(record.view);
    Status written;
    {
        const py::gil_scoped_release released;
        // Checks all records before the path is opened, so one bad record near the end leaves an
        // existing file unchanged.
        written = checkDescriptorRecords(views, valuesPerPoint);
        if (written.ok()) written = writeDescriptorFile(path, valuesPerPoint, views);
    }
    if (!written.ok()) raiseStatus(written);
}

}  // namespace
}  // namespace salient::python

// The extension salient_points._core, which the package salient_points shows as its own
// (src/python/salient_points/__init__.py).
PYBIND11_MODULE(_core, module) {
    using namespace salient::python;
    // pybind11 names each class and function after the module's __name__ as it defines them
    // (their __module__, a class's repr and the type name its messages give): they are made under
    // the package's name, where users and pickle find them, and the extension's own name is put
    // back when all are defined.
    const py::object extensionName = module.attr("__name__");
    // Also holds for the functions the add... calls define further down, since those run before
    // the name is restored.
    module.attr("__name__") = "salient_points";
    // Each function's docstring opens with its signature in the form Python reads as one
    // (inspect.signature, help()); pybind11's own would add a second, naming C++ types.
    py::options options;
    // The setting lasts as long as the options object, here until the module's initialisation
    // ends, so the add... calls are covered too.
    options.disable_function_signatures();
    module.doc() =
        "Salient points of 2-D contours: the Douglas-Peucker approximation of the salient-points "
        "tool, with each kept vertex's index in the contour, and the contour text files; and the "
        "description toolkit: the beam descriptors and key points describe-regions writes, region "
        "files and descriptor files. A path is a str, bytes or os.PathLike, as open() takes it; "
        "one holding a NUL byte is ValueError (\"embedded null byte\") and nothing is opened. "
        "Ctrl-C stops a read or write that waits on a pipe, and a long computation "
        "(beam_descriptors, regions_from_labels, the _many calls) between its pieces, with "
        "KeyboardInterrupt.";
    module.attr("__version__") = SALIENT_VERSION;
    // Ctrl-C during a read or write that waits (a silent pipe), or between the pieces of a long
    // computation, ends it as KeyboardInterrupt.
    salient::setInterruptionCheck(&pythonSignalRaised);

    module.def(
        "approximate",
        [](const py::handle& contour, double precision, const py::handle& closed) {
            // closed arrives as a plain handle because a bool parameter could let pybind11 convert
            // other objects by their truth value. It is checked before approximate() runs, so a
            // bad closed is reported ahead of a bad contour.
            return approximate(contour, precision, closedArgument(closed), Wanted::kVertices);
        },
        py::arg("contour"), py::arg("precision"), py::kw_only(), py::arg("closed"),
        "approximate(contour, precision, *, closed)\n--\n\n"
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
        "kept_indices(contour, precision, *, closed)\n--\n\n"
        "The contour positions the approximation kept, one per vertex of approximate(): an int32 "
        "array of shape (m,). Where a contour passes a point twice, this is the position the "
        "vertex was kept from.");
    // Suppose a contour has the same point at positions 2 and 7, the approximation keeps it from
    // 7, and the previous vertex has index 0: this function gives 2, kept_indices() gives 7.
    module.def(
        "first_match_indices",
        [](const py::handle& contour, double precision, const py::handle& closed) {
            return approximate(contour, precision, closedArgument(closed),
                               Wanted::kFirstMatchIndices);
        },
        py::arg("contour"), py::arg("precision"), py::kw_only(), py::arg("closed"),
        "first_match_indices(contour, precision, *, closed)\n--\n\n"
        "The indices salient-points writes in index mode: for each vertex of approximate(), the "
        "first contour index after the previous vertex's whose point equals it (an int32 array "
        "of shape (m,)). They differ from kept_indices() only where a contour revisits a point.");
    addApproximationFastCalls(module);
    module.def(
        "read_contour_text", &readContourTextFile, py::arg("path"),
        "read_contour_text(path)\n--\n\n"
        "The points of a contour text file as an int32 array of shape (n, 2). Raises "
        "OSError (\"Cannot read file ...\") when the file cannot be opened, ValueError with "
        "the line salient-points prints for a malformed one, and MemoryError when its points "
        "cannot be held. A regular file that holds more after the points its count announces "
        "gives a UserWarning with salient-points' note.");
    module.def("write_contour_text", &writeContourTextFile, py::arg("path"), py::arg("contour"),
               "write_contour_text(path, contour)\n--\n\n"
               "Writes `contour` as a contour text file, which salient-points reads. Raises "
               "OSError (\"Cannot write file ...\") when the file cannot be written, and then "
               "leaves it empty.");

    module.def(
        "beam_descriptors", &beamDescriptors, py::arg("contour"), py::arg("threads") = py::none(),
        "beam_descriptors(contour, threads=None)\n--\n\n"
        "The twelve beam-descriptor values of each point of `contour` (taken as closed), the "
        "values describe-regions writes for it: a float64 array of shape (n, 12), row j for "
        "point j, with the run's window count (n // 2, at least 2). Equal bit for bit to the "
        "file's values, whatever the number of threads. `threads` (an integer of at least 1) "
        "computes the points on that many threads; None, every core this process may run on.");
    // For n = 120 the step is 120 // 50 = 2, giving 0, 2, ... 98 and no sample from the last 21
    // points. For n = 30 the step is 1 and every point is a sample.
    module.def(
        "uniform_sample_indices",
        [](const py::object& contour) { return describedKeyPoints(contour, KeyList::kSamples); },
        py::arg("contour"),
        "uniform_sample_indices(contour)\n--\n\n"
        "The uniform samples of describe-regions: min(50, n) indices 0, s, 2s, ... with the step "
        "s = n // min(50, n), an int32 array of shape (m,).");
    // If the samples are 0, 2, 4 and the vertices 0, 3, 4, the result is 0, 2, 3, 4.
    module.def(
        "key_indices",
        [](const py::object& contour) { return describedKeyPoints(contour, KeyList::kKeys); },
        py::arg("contour"),
        "key_indices(contour)\n--\n\n"
        "The key indices describe-regions writes for `contour`: its uniform samples merged with "
        "the indices of the approximation's vertices at precision 3 (as an open curve), ascending "
        "and without repeats, an int32 array of shape (k,).");
    module.def("write_region_file", &writeRegionFile, py::arg("path"), py::arg("contours"),
               py::arg("labels") = py::none(),
               "write_region_file(path, contours, labels=None)\n--\n\n"
               "Writes each contour of `contours` as one region of a region file, the bytes "
               "make-region-file writes: labelled 1, 2, ... in order, or with `labels` (one "
               "integer per contour), each with an empty second point list. Raises OSError "
               "(\"Cannot write file ...\") when the file cannot be written, and then leaves it "
               "empty.");
    // The default comes from the library's layout, but the signature and text in the docstring
    // spell out 12 by hand, so a change to one needs the other changed too.
    module.def("write_descriptor_file", &writeDescriptorFileOf, py::arg("path"), py::arg("records"),
               py::arg("values_per_point") = salient::valuesPerPoint(salient::kTwelveValueLayout),
               "write_descriptor_file(path, records, values_per_point=12)\n--\n\n"
               "Writes `records`, each (label, values, key_indices) as read_descriptor_file gives "
               "them, as a descriptor file of `values_per_point` (12 or 13) values a point: "
               "values a floating-point array of shape (n, values_per_point), key indices "
               "integers in 0 to n - 1 (none when n is 0). Every record is checked before the "
               "file is opened: ValueError for one that would not read back as given, TypeError "
               "for wrong types. Raises OSError (\"Cannot write file ...\") when the file cannot "
               "be written, and then leaves it with its header and whole records only, as "
               "describe-regions does.");
    // This and the next three calls add further functions to the same module, so they have to stay
    // above the line that restores __name__.
    addFileRecordFunctions(module);
    addLabelFunctions(module);
    addPolygonFunctions(module);
    addBatchFunctions(module);
    module.attr("__name__") = extensionName;
}
