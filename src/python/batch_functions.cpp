// approximate_many, kept_indices_many and first_match_indices_many: a list of contours approximated
// over several threads with the interpreter lock released, each contour exactly as the call of one
// contour approximates it. Threads claim the next contour from a shared counter, each with a
// workspace of its own and a pool that it appends its contours' results to; every contour has a
// slot of its own that says where in which pool its result lies. beam_descriptors_many works the
// same way over pieces of the contours' points, each piece's rows written straight into its
// contour's array.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "contour/thread_team.hpp"
#include "describe/beam_descriptor.hpp"
#include "io/address_space.hpp"
#include "io/interruption.hpp"
#include "module_parts.hpp"
#include "module_support.hpp"

namespace salient::python {
namespace {

// What a batch thread takes of the address space: its stack (the system's default of 8 MiB) and
// the C library's 64 MiB arena that its first allocation maps.
constexpr std::uint64_t kThreadBytes = std::uint64_t{72} << 20;

// Between two asks of the interruption poll, at least this many points are approximated: the
// poll reads the clock, which costs as much as a small contour's approximation.
constexpr std::size_t kPointsBetweenPolls = 4096;

// A result of more int32 values than this (two a vertex) keeps the vector it was computed in,
// which its array then takes: copied from a pool, a large result would be held twice while the
// arrays are made. A smaller one is copied, which costs less than a vector of its own.
constexpr std::size_t kMostPooledValues = 1024;

// One contour's outcome, in the slot of its index: its status and its `values` int32 values (two a
// vertex), from `offset` of pool `pool`, or in `ownVertices` or `ownIndices` when there are more
// than kMostPooledValues.
struct Outcome {
    ApproximationStatus status = ApproximationStatus::kOk;
    std::uint32_t pool = 0;
    std::size_t offset = 0;
    std::size_t values = 0;
    Contour ownVertices;
    std::vector<std::int32_t> ownIndices;
};

// What one thread computes with: its workspace, the approximation it reuses, and the pool it
// appends what is wanted of each contour to.
struct ThreadScratch {
    ApproximationWorkspace workspace;
    Approximation approximation;
    SalientIndices firstMatch;
    std::vector<std::int32_t>* pool = nullptr;
    std::uint32_t poolIndex = 0;
};

// What the threads share: the contours, the slots, and the next contour to claim.
class Batch {
public:
    Batch(const std::vector<ContourArgument>& contours, double precision, bool closed,
          Wanted wanted)
        : contours_(contours),
          outcomes_(contours.size()),
          precision_(precision),
          options_{.closed = closed, .refuseWideSpread = true},
          wanted_(wanted) {}

    // Room for a contour handed back by each of `threads` threads, and a pool for each; before
    // any thread starts.
    void expectThreads(std::int32_t threads) {
        handedBack_.reserve(static_cast<std::size_t>(threads));
        pools_.resize(static_cast<std::size_t>(threads));
    }

    // Approximates the contours not yet claimed, until none is left or Ctrl-C stopped the batch.
    // Runs on every thread of the batch, the calling one too, which alone asks for Ctrl-C
    // (`polled`), between its contours: signals are seen on its thread. A thread that runs out of
    // memory hands its contour back and stops, leaving the rest to the others.
    void work(bool polled) noexcept {
        // A worker's exception state is taken before anything can run out of memory (see
        // holdExceptionState).
        holdExceptionState();
        std::size_t index = contours_.size();
        try {
            ThreadScratch scratch;
            // The calling thread takes pool 0, which finishHandedBack appends to once the others
            // have ended.
            scratch.poolIndex = polled ? 0 : nextPool_.fetch_add(1, std::memory_order_relaxed);
            scratch.pool = &pools_[scratch.poolIndex];
            InterruptionPoll poll;
            std::size_t pointsSincePoll = kPointsBetweenPolls;
            while (!interrupted_.load(std::memory_order_relaxed)) {
                if (polled && pointsSincePoll >= kPointsBetweenPolls) {
                    pointsSincePoll = 0;
                    if (poll.stopWanted()) {
                        interrupted_.store(true, std::memory_order_relaxed);
                        return;
                    }
                }
                index = next_.fetch_add(1, std::memory_order_relaxed);
                if (index >= contours_.size()) return;
                // A contour of no points still costs a claim.
                pointsSincePoll += contours_[index].points.size() + 1;
                approximateOne(index, scratch);
            }
        } catch (const std::bad_alloc&) {
            if (index < contours_.size()) {
                const std::lock_guard lock(handedBackMutex_);
                handedBack_.push_back(index);  // reserved by expectThreads: cannot fail
            }
        }
    }

    // The contours handed back, on the calling thread alone once every other thread has ended and
    // let go of its memory: what one thread cannot hold is a shortage.
    void finishHandedBack() noexcept {
        try {
            ThreadScratch scratch;
            scratch.pool = &pools_[0];
            for (const std::size_t index : handedBack_) {
                outcomes_[index] = Outcome{};
                approximateOne(index, scratch);
            }
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
        }
    }

    [[nodiscard]] bool outOfMemory() const noexcept { return outOfMemory_; }
    [[nodiscard]] bool interrupted() const noexcept {
        return interrupted_.load(std::memory_order_relaxed);
    }
    [[nodiscard]] std::vector<Outcome>& outcomes() noexcept { return outcomes_; }

    // The array of `outcome`'s values: a copy of those in a pool, the vector of a larger result
    // taken over.
    [[nodiscard]] py::object arrayOf(Outcome& outcome) const {
        const bool pairs = wanted_ == Wanted::kVertices;
        const auto m = static_cast<py::ssize_t>(pairs ? outcome.values / 2 : outcome.values);
        if (outcome.values > kMostPooledValues) {
            if (pairs) return arrayOwning<Int32Array>(std::move(outcome.ownVertices), {m, 2});
            return arrayOwning<Int32Array>(std::move(outcome.ownIndices), {m});
        }
        const std::array<py::ssize_t, 2> shape{m, 2};
        PyObject* array = newInt32Array(pools_[outcome.pool].data() + outcome.offset,
                                        std::span(shape).first(pairs ? 2 : 1));
        if (array == nullptr) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(array);
    }

private:
    // Approximates contour `index` and appends what is wanted of it to the thread's pool: only
    // what is returned is held until the arrays are made.
    void approximateOne(std::size_t index, ThreadScratch& scratch) {
        const std::span<const Point> points = contours_[index].points;
        Outcome& outcome = outcomes_[index];
        Approximation& approximation = scratch.approximation;
        outcome.status =
            approximatePolyline(points, precision_, options_, approximation, scratch.workspace);
        if (outcome.status != ApproximationStatus::kOk) return;
        std::span<const std::int32_t> values;
        switch (wanted_) {
            case Wanted::kVertices:
                static_assert(sizeof(Point) == 2 * sizeof(std::int32_t));
                values = {reinterpret_cast<const std::int32_t*>(approximation.vertices.data()),
                          2 * approximation.vertices.size()};
                break;
            case Wanted::kKeptIndices:
                values = approximation.positions;
                break;
            case Wanted::kFirstMatchIndices:
                findSalientIndices(points, approximation.vertices, scratch.firstMatch);
                values = scratch.firstMatch;
                break;
        }
        outcome.values = values.size();
        if (values.size() > kMostPooledValues) {
            switch (wanted_) {
                case Wanted::kVertices:
                    outcome.ownVertices = std::move(approximation.vertices);
                    break;
                case Wanted::kKeptIndices:
                    outcome.ownIndices = std::move(approximation.positions);
                    break;
                case Wanted::kFirstMatchIndices:
                    outcome.ownIndices = std::move(scratch.firstMatch);
                    break;
            }
            return;
        }
        std::vector<std::int32_t>& pool = *scratch.pool;
        outcome.pool = scratch.poolIndex;
        outcome.offset = pool.size();
        pool.insert(pool.end(), values.begin(), values.end());
    }

    const std::vector<ContourArgument>& contours_;
    std::vector<Outcome> outcomes_;
    double precision_;
    ApproximationOptions options_;
    Wanted wanted_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::vector<std::int32_t>> pools_;  // one for each thread, the calling one's first
    std::atomic<std::uint32_t> nextPool_{1};
    std::atomic<bool> interrupted_{false};
    std::mutex handedBackMutex_;
    std::vector<std::size_t> handedBack_;  // contours a thread ran out of memory on
    bool outOfMemory_ = false;
};

// Runs batch.work() on the calling thread and up to threads - 1 others; a thread that cannot be
// started (no memory, a process limit), or that would take more than half of the address space
// left under a limit, leaves the work to those that did. Throws std::bad_alloc when one thread
// cannot hold a contour. For a Batch and a DescriptorBatch alike.
template <typename Work>
void runOnThreads(Work& batch, std::int32_t threads) {
    threads = 1 + threadsWithinAddressSpace(threads - 1, kThreadBytes);
    batch.expectThreads(threads);
    std::vector<std::thread> started;
    try {
        started.reserve(static_cast<std::size_t>(threads - 1));
        for (std::int32_t t = 1; t < threads; ++t) {
            started.emplace_back([&batch] { batch.work(false); });
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    batch.work(true);
    for (std::thread& thread : started) thread.join();
    if (!batch.interrupted()) batch.finishHandedBack();
}

py::list approximateMany(const py::handle& contoursObject, double precision,
                         const py::handle& closedObject, const py::handle& threadsObject,
                         Wanted wanted) {
    holdExceptionState();
    const bool closed = closedArgument(closedObject);
    const std::int32_t threads = threadsArgument(threadsObject);
    const float narrowed = precisionArgument(precision);
    const std::vector<ContourArgument> contours = contoursArgument(contoursObject);
    const std::string count = std::to_string(contours.size());
    Batch batch(contours, static_cast<double>(narrowed), closed, wanted);
    {
        const py::gil_scoped_release released;
        const auto most = static_cast<std::int32_t>(
            std::min<std::size_t>(contours.size(), static_cast<std::size_t>(kMaxTeamThreads)));
        if (most > 0) runOnThreads(batch, std::min(threads, most));
    }
    // Stopped by Ctrl-C: no half-made list is returned.
    if (batch.interrupted()) raiseStatus(Status::error(StatusKind::kInterrupted, "interrupted"));
    if (batch.outOfMemory()) throw std::bad_alloc();
    std::vector<Outcome>& outcomes = batch.outcomes();
    // The first contour refused, whichever thread met it.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].status != ApproximationStatus::kOk) {
            raiseApproximationStatus(outcomes[i].status,
                                     "contour " + std::to_string(i + 1) + " of " + count + ": ");
        }
    }
    py::list results(static_cast<py::ssize_t>(outcomes.size()));
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        // The list takes the array.
        PyList_SET_ITEM(results.ptr(), static_cast<py::ssize_t>(i),
                        batch.arrayOf(outcomes[i]).release().ptr());
    }
    return results;
}

// One function of the three: `wanted` of each contour.
template <Wanted wanted>
py::list approximateManyOf(const py::handle& contours, double precision, const py::handle& closed,
                           const py::handle& threads) {
    return approximateMany(contours, precision, closed, threads, wanted);
}

// A piece of beam_descriptors_many's work: points [first, first + count) of one contour, a few
// hundred microseconds of turning angles at most, or a whole small contour.
struct DescriptorPiece {
    std::size_t contour = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// The pieces of the contours and the arrays they fill, shared by the threads: a contour cut into
// pieces has its tables made before any thread starts; one piece that is a whole contour makes
// its own, on the thread that claims it.
class DescriptorBatch {
public:
    DescriptorBatch(const std::vector<ContourArgument>& contours,
                    std::vector<std::span<double>> out, std::int32_t threads)
        : contours_(contours), out_(std::move(out)), tables_(contours.size()) {
        for (std::size_t c = 0; c < contours.size(); ++c) {
            const auto n = static_cast<std::int32_t>(contours[c].points.size());
            if (n == 0) continue;
            const std::int64_t perPoint = std::max(descriptorWindowCount(n) - 1, 1);
            std::int64_t piece = std::max(kMinAnglesPerPiece / perPoint,
                                          std::min(kAnglesPerPiece / perPoint,
                                                   std::int64_t{n} / (std::int64_t{4} * threads)));
            piece = std::min(std::max<std::int64_t>((piece + 7) / 8 * 8, 8), std::int64_t{n});
            if (piece < n) tables_[c].emplace(contours[c].points, DescriptorKernel::kAuto);
            for (std::int64_t first = 0; first < n; first += piece) {
                pieces_.push_back(
                    {c, static_cast<std::int32_t>(first),
                     static_cast<std::int32_t>(std::min<std::int64_t>(piece, n - first))});
            }
        }
    }

    [[nodiscard]] std::size_t pieces() const noexcept { return pieces_.size(); }

    void expectThreads(std::int32_t threads) {
        handedBack_.reserve(static_cast<std::size_t>(threads));
    }

    // As Batch::work: pieces until none is left or Ctrl-C stopped the batch; a thread that runs
    // out of memory hands its piece back and stops.
    void work(bool polled) noexcept {
        holdExceptionState();
        std::size_t index = pieces_.size();
        try {
            InterruptionPoll poll;
            while (!interrupted_.load(std::memory_order_relaxed)) {
                if (polled && poll.stopWanted()) {
                    interrupted_.store(true, std::memory_order_relaxed);
                    return;
                }
                index = next_.fetch_add(1, std::memory_order_relaxed);
                if (index >= pieces_.size()) return;
                describePiece(pieces_[index]);
            }
        } catch (const std::bad_alloc&) {
            if (index < pieces_.size()) {
                const std::lock_guard lock(handedBackMutex_);
                handedBack_.push_back(index);  // reserved by expectThreads: cannot fail
            }
        }
    }

    void finishHandedBack() noexcept {
        try {
            for (const std::size_t index : handedBack_) describePiece(pieces_[index]);
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
        }
    }

    [[nodiscard]] bool outOfMemory() const noexcept { return outOfMemory_; }
    [[nodiscard]] bool interrupted() const noexcept {
        return interrupted_.load(std::memory_order_relaxed);
    }

private:
    // As the description's pool cuts its blocks: a few hundred microseconds of angles, down to
    // some sixty so that a contour gives each thread several.
    static constexpr std::int64_t kAnglesPerPiece = 1 << 18;
    static constexpr std::int64_t kMinAnglesPerPiece = 1 << 15;

    void describePiece(const DescriptorPiece& piece) const {
        const std::span<double> rows =
            out_[piece.contour].subspan(static_cast<std::size_t>(piece.first) * kNumBins,
                                        static_cast<std::size_t>(piece.count) * kNumBins);
        const std::optional<BeamDescriptorTables>& tables = tables_[piece.contour];
        if (tables) {
            tables->describeRows(piece.first, piece.count, rows);
        } else {
            computeBeamDescriptors(contours_[piece.contour].points, rows);
        }
    }

    const std::vector<ContourArgument>& contours_;
    std::vector<std::span<double>> out_;
    std::vector<std::optional<BeamDescriptorTables>> tables_;
    std::vector<DescriptorPiece> pieces_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> interrupted_{false};
    std::mutex handedBackMutex_;
    std::vector<std::size_t> handedBack_;
    bool outOfMemory_ = false;
};

py::list beamDescriptorsMany(const py::handle& contoursObject, const py::handle& threadsObject) {
    holdExceptionState();
    const std::int32_t threads = threadsArgument(threadsObject);
    const std::vector<ContourArgument> contours = contoursArgument(contoursObject);
    // Every array is made before any is filled: no half-made list is ever returned.
    py::list results(static_cast<py::ssize_t>(contours.size()));
    std::vector<std::span<double>> out;
    out.reserve(contours.size());
    for (std::size_t c = 0; c < contours.size(); ++c) {
        DoubleArray values(
            {static_cast<py::ssize_t>(contours[c].points.size()), py::ssize_t{kNumBins}});
        out.emplace_back(values.mutable_data(), static_cast<std::size_t>(values.size()));
        results[c] = std::move(values);
    }
    bool held = false;
    bool interrupted = false;
    {
        const py::gil_scoped_release released;
        try {
            DescriptorBatch batch(contours, std::move(out), threads);
            if (batch.pieces() > 0) {
                const auto most = static_cast<std::int32_t>(std::min<std::size_t>(
                    batch.pieces(), static_cast<std::size_t>(kMaxTeamThreads)));
                runOnThreads(batch, std::min(threads, most));
            }
            held = !batch.outOfMemory();
            interrupted = batch.interrupted();
        } catch (const std::bad_alloc&) {
            // Raised as MemoryError below, with the interpreter lock held again.
        }
    }
    // Stopped by Ctrl-C: the half-made arrays are not returned.
    if (interrupted) raiseStatus(Status::error(StatusKind::kInterrupted, "interrupted"));
    if (!held) throw std::bad_alloc();
    return results;
}

}  // namespace

void addBatchFunctions(py::module_& module) {
    module.def("approximate_many", &approximateManyOf<Wanted::kVertices>, py::arg("contours"),
               py::arg("precision"), py::kw_only(), py::arg("closed"),
               py::arg("threads") = py::none(),
               "approximate_many(contours, precision, *, closed, threads=None)\n--\n\n"
               "approximate() of each contour of `contours` (a sequence of contours), as a list "
               "of int32 arrays of shape (m, 2) in the same order: each equal to approximate() of "
               "that contour, whatever the number of threads. The contours are approximated on "
               "`threads` threads (an integer of at least 1; None, every core this process may "
               "run on) with the interpreter lock released. Every contour is converted before "
               "any is approximated; an error names the contour (\"contour 3 of 10: ...\"), the "
               "first one refused when several are.");
    module.def("kept_indices_many", &approximateManyOf<Wanted::kKeptIndices>, py::arg("contours"),
               py::arg("precision"), py::kw_only(), py::arg("closed"),
               py::arg("threads") = py::none(),
               "kept_indices_many(contours, precision, *, closed, threads=None)\n--\n\n"
               "kept_indices() of each contour of `contours`, as a list of int32 arrays of shape "
               "(m,), worked as approximate_many() works.");
    module.def("first_match_indices_many", &approximateManyOf<Wanted::kFirstMatchIndices>,
               py::arg("contours"), py::arg("precision"), py::kw_only(), py::arg("closed"),
               py::arg("threads") = py::none(),
               "first_match_indices_many(contours, precision, *, closed, threads=None)\n--\n\n"
               "first_match_indices() of each contour of `contours`, as a list of int32 arrays of "
               "shape (m,), worked as approximate_many() works.");
    module.def("beam_descriptors_many", &beamDescriptorsMany, py::arg("contours"), py::kw_only(),
               py::arg("threads") = py::none(),
               "beam_descriptors_many(contours, *, threads=None)\n--\n\n"
               "beam_descriptors() of each contour of `contours` (a sequence of contours), as a "
               "list of float64 arrays of shape (n, 12) in the same order: each equal bit for bit "
               "to beam_descriptors() of that contour, whatever the number of threads. The "
               "contours' points are computed on `threads` threads (an integer of at least 1; "
               "None, every core this process may run on) with the interpreter lock released, "
               "many small contours at once and a large one in pieces. Every contour is converted "
               "before any is computed; an error names the contour (\"contour 3 of 10: ...\").");
}

}  // namespace salient::python
