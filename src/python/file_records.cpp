// read_region_file and read_descriptor_file, and the sequences they return. A file of many small
// records would cost several Python objects a record if each record were built on reading (a 40 MB
// file of empty records took 2.3 GB that way); the records are held instead as the file holds
// them, every record's values after the last one's, and each record's tuple is made when it is
// asked for. Its arrays view the held values, so a change made through them is seen by the next
// access, as with a list of arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "describe/binary_io.hpp"
#include "describe/descriptor_file_reader.hpp"
#include "describe/descriptor_format.hpp"
#include "describe/region_file.hpp"
#include "module_parts.hpp"
#include "module_support.hpp"

namespace salient::python {
namespace {

// The smallest record of each file: label and pointCount, and a region's second count.
constexpr std::uint64_t kSmallestRegionRecord = 12;
constexpr std::uint64_t kSmallestDescriptorRecord = 8;

// The most entries reserved before they are read: beyond it, a list grows as a vector does.
constexpr std::uint64_t kMostReserved = std::uint64_t{1} << 24;

// Room for the `announced` entries of a regular file, up to what its size can hold (`bound`) and
// kMostReserved, so that growing seldom holds two copies at once; a stream grows as it is read.
// Only what the file announces is reserved, never what its size alone allows: bytes after the
// last record (a sparse tail) are no records.
template <typename Vector>
void reserveAtMost(Vector& entries, std::uint64_t announced, std::optional<std::uint64_t> bound) {
    if (!bound) return;
    entries.reserve(static_cast<std::size_t>(std::min({announced, *bound, kMostReserved})));
}

// Room for the `count` entries a record brings beyond those held: twice what is held, as a vector
// grows, but never more than the whole file can hold (`bound`), so that the last growth does not
// overshoot.
template <typename Vector>
void growFor(Vector& entries, std::size_t count, std::optional<std::uint64_t> bound) {
    const std::uint64_t needed = std::uint64_t{entries.size()} + count;
    if (needed <= entries.capacity()) return;
    std::uint64_t wanted = std::max<std::uint64_t>(needed, std::uint64_t{2} * entries.capacity());
    if (bound) wanted = std::max(needed, std::min(wanted, *bound));
    entries.reserve(static_cast<std::size_t>(wanted));
}

// The regions of a region file: labels[i], and points[pointStarts[i] .. pointStarts[i + 1]).
struct RegionStore {
    std::vector<std::int32_t> labels;
    std::vector<std::uint64_t> pointStarts{0};
    std::vector<Point> points;
};

// The records of a descriptor file: labels[i], the values values[valueStarts[i] ..
// valueStarts[i + 1]) of (valueStarts[i + 1] - valueStarts[i]) / valuesPerPoint points, and the
// key indices keys[keyStarts[i] .. keyStarts[i + 1]).
struct DescriptorStore {
    std::int32_t valuesPerPoint = 0;
    std::vector<std::int32_t> labels;
    std::vector<std::uint64_t> valueStarts{0};
    std::vector<std::uint64_t> keyStarts{0};
    std::vector<double> values;
    std::vector<std::int32_t> keys;
};

// The sequence object a Python caller holds: the store, and the records' tuples on access.
template <typename Store>
struct Records {
    std::shared_ptr<Store> store;

    [[nodiscard]] py::ssize_t size() const {
        return static_cast<py::ssize_t>(store->labels.size());
    }
    // `index` as Python indexes a list: from the end when negative, IndexError outside.
    [[nodiscard]] std::size_t position(py::ssize_t index) const {
        if (index < 0) index += size();
        if (index < 0 || index >= size()) throw py::index_error("record index out of range");
        return static_cast<std::size_t>(index);
    }
};

using RegionRecords = Records<RegionStore>;
using DescriptorRecords = Records<DescriptorStore>;

// The records `self` holds. Only the readers make these sequences; one made otherwise
// (RegionRecords.__new__(RegionRecords)) holds no store, and every method refuses it.
template <typename Sequence>
const Sequence& recordsOf(const py::handle& self) {
    // pybind11 would hand over the uninitialised memory of an instance that no constructor made
    // (it allocates the value on first use), so whether one was made is asked of the instance.
    if (py::isinstance<Sequence>(self)) {
        auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
        const py::detail::value_and_holder made =
            instance->get_value_and_holder(py::detail::get_type_info(typeid(Sequence)));
        if (made && made.holder_constructed()) {
            const Sequence* records = made.template value_ptr<Sequence>();
            if (records->store) return *records;
        }
    }
    throw py::type_error(std::string(py::str(py::type::of(self).attr("__name__"))) +
                         " holds no records: only read_region_file and read_descriptor_file "
                         "make one");
}

// An array of `shape` over `data`, kept alive by `owner` (the sequence object).
template <typename Value>
py::array_t<Value> viewOf(const Value* data, std::vector<py::ssize_t> shape,
                          const py::handle& owner) {
    return py::array_t<Value>(std::move(shape), data, owner);
}

py::tuple regionAt(const py::object& self, std::size_t i) {
    const RegionStore& store = *recordsOf<RegionRecords>(self).store;
    const std::uint64_t start = store.pointStarts[i];
    const auto count = static_cast<py::ssize_t>(store.pointStarts[i + 1] - start);
    const auto* data = reinterpret_cast<const std::int32_t*>(store.points.data() + start);
    return py::make_tuple(store.labels[i], viewOf(data, {count, py::ssize_t{2}}, self));
}

py::tuple descriptorAt(const py::object& self, std::size_t i) {
    const DescriptorStore& store = *recordsOf<DescriptorRecords>(self).store;
    const std::uint64_t valueStart = store.valueStarts[i];
    const std::uint64_t keyStart = store.keyStarts[i];
    const auto points = static_cast<py::ssize_t>((store.valueStarts[i + 1] - valueStart) /
                                                 static_cast<std::uint64_t>(store.valuesPerPoint));
    const auto keyCount = static_cast<py::ssize_t>(store.keyStarts[i + 1] - keyStart);
    return py::make_tuple(
        store.labels[i],
        viewOf(store.values.data() + valueStart, {points, py::ssize_t{store.valuesPerPoint}}, self),
        viewOf(store.keys.data() + keyStart, {keyCount}, self));
}

// Opens `path` and hands the open reader to `read`, all with the interpreter lock released;
// raises the first failure. `read(file, bound)` gets `bound(entryBytes)`: how many entries of that
// size the rest of a regular file can hold, none for a stream.
template <typename Read>
void readReleased(const py::handle& pathObject, Read&& read) {
    holdExceptionState();
    const std::string path = pathArgument(pathObject);
    Status fault;
    {
        const py::gil_scoped_release released;
        Result<BinaryReader> opened = BinaryReader::open(path);
        if (!opened.ok()) {
            fault = opened.status();
        } else {
            BinaryReader& file = opened.value();
            const std::optional<std::uint64_t> bytes = file.remaining();
            const auto bound = [&](std::uint64_t entryBytes) {
                return bytes ? std::optional(*bytes / entryBytes) : std::nullopt;
            };
            fault = read(file, bound);
        }
    }
    if (!fault.ok()) raiseStatus(fault);
}

py::object regionRecords(const py::handle& pathObject) {
    auto store = std::make_shared<RegionStore>();
    readReleased(pathObject, [&](BinaryReader& file, const auto& bound) {
        RegionRecord region;
        return salient::readRegionFile(
            file, region,
            [&](std::int32_t numRegions) {
                // Memory grows with the records actually read, never with what numRegions
                // announces beyond what the file can hold.
                const auto announced = static_cast<std::uint64_t>(std::max(numRegions, 0));
                reserveAtMost(store->labels, announced, bound(kSmallestRegionRecord));
                reserveAtMost(store->pointStarts, announced + 1, bound(kSmallestRegionRecord));
            },
            [&](std::int32_t /*regionIndex*/, RegionRecord& read) {
                store->labels.push_back(read.label);
                growFor(store->points, read.contour.size(), bound(sizeof(Point)));
                store->points.insert(store->points.end(), read.contour.begin(), read.contour.end());
                store->pointStarts.push_back(store->points.size());
                return true;
            });
    });
    return py::cast(RegionRecords{std::move(store)});
}

py::object descriptorRecords(const py::handle& pathObject) {
    auto store = std::make_shared<DescriptorStore>();
    readReleased(pathObject, [&](BinaryReader& file, const auto& bound) {
        DescriptorRecord record;
        return salient::readDescriptorFile(
            file, record,
            [&](const DescriptorHeader& header) {
                store->valuesPerPoint = header.valuesPerPoint;
                const auto announced = static_cast<std::uint64_t>(std::max(header.numRegions, 0));
                reserveAtMost(store->labels, announced, bound(kSmallestDescriptorRecord));
                reserveAtMost(store->valueStarts, announced + 1, bound(kSmallestDescriptorRecord));
                reserveAtMost(store->keyStarts, announced + 1, bound(kSmallestDescriptorRecord));
            },
            [&](std::int32_t /*recordIndex*/, DescriptorRecord& read) {
                store->labels.push_back(read.label);
                growFor(store->values, read.values.size(), bound(sizeof(double)));
                growFor(store->keys, read.keyIndices.size(), bound(sizeof(std::int32_t)));
                store->values.insert(store->values.end(), read.values.begin(), read.values.end());
                store->keys.insert(store->keys.end(), read.keyIndices.begin(),
                                   read.keyIndices.end());
                store->valueStarts.push_back(store->values.size());
                store->keyStarts.push_back(store->keys.size());
                return true;
            });
    });
    return py::cast(DescriptorRecords{std::move(store)});
}

// __len__, __getitem__ (an index or a slice, as a list takes them) and __repr__ for a sequence
// whose record i is `at(self, i)`; `kind` names it in the repr.
template <typename Sequence>
void addSequenceMethods(py::class_<Sequence>& type, py::tuple (*at)(const py::object&, std::size_t),
                        const char* kind) {
    // These methods have no docstrings: pybind11's signatures are all help() has to show.
    py::options generated;
    generated.enable_function_signatures();
    type.def("__len__", [](const py::object& self) { return recordsOf<Sequence>(self).size(); })
        .def("__getitem__",
             [at](const py::object& self, py::ssize_t index) {
                 return at(self, recordsOf<Sequence>(self).position(index));
             })
        .def("__getitem__",
             [at](const py::object& self, const py::slice& slice) {
                 const auto& records = recordsOf<Sequence>(self);
                 py::ssize_t start = 0;
                 py::ssize_t stop = 0;
                 py::ssize_t step = 0;
                 py::ssize_t length = 0;
                 if (!slice.compute(records.size(), &start, &stop, &step, &length)) {
                     throw py::error_already_set();
                 }
                 py::list out;
                 for (py::ssize_t k = 0; k < length; ++k) {
                     out.append(at(self, static_cast<std::size_t>(start + k * step)));
                 }
                 return out;
             })
        .def("__repr__", [kind](const py::object& self) {
            return "<" + std::string(kind) + " of " +
                   std::to_string(recordsOf<Sequence>(self).size()) + " records>";
        });
}

}  // namespace

void addFileRecordFunctions(py::module_& module) {
    py::class_<RegionRecords> regions(
        module, "RegionRecords",
        "The regions of a region file, in order, as read_region_file returns them: a sequence "
        "(len, indexing from either end, slices as lists, iteration) of (label, points) tuples, "
        "points an int32 array of shape (n, 2). Each region costs 20 bytes beside its points "
        "(8 bytes each) while the sequence lives; its tuple and array are made each time it is "
        "indexed and view the held points, which they keep alive.");
    addSequenceMethods(regions, &regionAt, "RegionRecords");
    py::class_<DescriptorRecords> descriptors(
        module, "DescriptorRecords",
        "The records of a descriptor file, in order, as read_descriptor_file returns them: a "
        "sequence (len, indexing from either end, slices as lists, iteration) of (label, values, "
        "key_indices) tuples. Each record costs 20 bytes beside its values (8 bytes each) and key "
        "indices (4 bytes each) while the sequence lives; its tuple and arrays are made each time "
        "it is indexed and view the held values, which they keep alive.");
    addSequenceMethods(descriptors, &descriptorAt, "DescriptorRecords");
    descriptors.def_property_readonly(
        "values_per_point",
        [](const py::object& self) {
            return recordsOf<DescriptorRecords>(self).store->valuesPerPoint;
        },
        "The file's values a point: 12, or 13 for the layout with each point's contrast.");
    // Both are sequences to isinstance(..., collections.abc.Sequence) too.
    const py::object sequence = py::module_::import("collections.abc").attr("Sequence");
    sequence.attr("register")(regions);
    sequence.attr("register")(descriptors);

    module.def("read_region_file", &regionRecords, py::arg("path"),
               "read_region_file(path)\n--\n\n"
               "The regions of a region file, in order, as (label, points) with the points an "
               "int32 array of shape (n, 2); a region whose stored count is 0 or less has none. "
               "Each region's second point list is skipped unread, as describe-regions skips it. "
               "The sequence holds the points as the file holds them (see RegionRecords for what "
               "a region costs). Raises OSError (\"Cannot open file ... for reading\") when the "
               "file cannot be opened or read, and ValueError with describe-regions' line for a "
               "cut or inconsistent one.");
    module.def("read_descriptor_file", &descriptorRecords, py::arg("path"),
               "read_descriptor_file(path)\n--\n\n"
               "The records of a descriptor file of either layout, in order, as (label, values, "
               "key_indices): values a float64 array of shape (n, V) with V the file's 12 or 13 "
               "values a point, key_indices an int32 array. A record whose stored count is 0 or "
               "less has shape (0, V) and no keys. The sequence holds the values as the file "
               "holds them (see DescriptorRecords for what a record costs). Raises OSError "
               "(\"Cannot open file ... for reading\") when the file cannot be opened or read, "
               "and ValueError with print-descriptors' line for a cut or inconsistent one, or "
               "one with bytes after its last record.");
}

}  // namespace salient::python
