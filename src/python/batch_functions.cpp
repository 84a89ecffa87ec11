// approximate_many, kept_indices_many and first_match_indices_many: a list of contours approximated
// over several threads with the interpreter lock released, each contour exactly as the call of one
// contour approximates it. Threads claim the next contour from a shared counter, each with a
// workspace of its own, and every contour's result has a slot of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "io/address_space.hpp"
#include "io/interruption.hpp"
#include "module_parts.hpp"
#include "module_support.hpp"

namespace salient::python {
namespace {

// The most threads a batch starts, as the description's pool caps its own.
constexpr std::int32_t kMostThreads = 1024;

// What a batch thread takes of the address space: its stack (the system's default of 8 MiB) and
// the C library's 64 MiB arena that its first allocation maps.
constexpr std::uint64_t kThreadBytes = std::uint64_t{72} << 20;

// One contour's outcome, in the slot of its index.
struct Outcome {
    ApproximationStatus status = ApproximationStatus::kOk;
    Approximation approximation;
    SalientIndices firstMatch;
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

    // Room for a contour handed back by each of `threads` threads; before any thread starts.
    void expectThreads(std::int32_t threads) {
        handedBack_.reserve(static_cast<std::size_t>(threads));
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
            ApproximationWorkspace workspace;
            InterruptionPoll poll;
            while (!interrupted_.load(std::memory_order_relaxed)) {
                if (polled && poll.stopWanted()) {
                    interrupted_.store(true, std::memory_order_relaxed);
                    return;
                }
                index = next_.fetch_add(1, std::memory_order_relaxed);
                if (index >= contours_.size()) return;
                approximateOne(index, workspace);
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
            ApproximationWorkspace workspace;
            for (const std::size_t index : handedBack_) {
                outcomes_[index] = Outcome{};
                approximateOne(index, workspace);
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

private:
    void approximateOne(std::size_t index, ApproximationWorkspace& workspace) {
        const std::span<const Point> points = contours_[index].points;
        Outcome& outcome = outcomes_[index];
        outcome.status =
            approximatePolyline(points, precision_, options_, outcome.approximation, workspace);
        if (outcome.status != ApproximationStatus::kOk) return;
        if (wanted_ == Wanted::kFirstMatchIndices) {
            outcome.firstMatch = findSalientIndices(points, outcome.approximation.vertices);
        }
        // Only what is returned is held until the arrays are made.
        if (wanted_ != Wanted::kVertices) Contour().swap(outcome.approximation.vertices);
        if (wanted_ != Wanted::kKeptIndices)
            std::vector<std::int32_t>().swap(outcome.approximation.positions);
    }

    const std::vector<ContourArgument>& contours_;
    std::vector<Outcome> outcomes_;
    double precision_;
    ApproximationOptions options_;
    Wanted wanted_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> interrupted_{false};
    std::mutex handedBackMutex_;
    std::vector<std::size_t> handedBack_;  // contours a thread ran out of memory on
    bool outOfMemory_ = false;
};

// Runs batch.work() on the calling thread and up to threads - 1 others; a thread that cannot be
// started (no memory, a process limit), or that would take more than half of the address space
// left under a limit, leaves the work to those that did. Throws std::bad_alloc when one thread
// cannot hold a contour.
void runOnThreads(Batch& batch, std::int32_t threads) {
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
            std::min<std::size_t>(contours.size(), static_cast<std::size_t>(kMostThreads)));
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
        Outcome& outcome = outcomes[i];
        results[i] = wantedArray(wanted, outcome.approximation, outcome.firstMatch);
    }
    return results;
}

// One function of the three: `wanted` of each contour.
template <Wanted wanted>
py::list approximateManyOf(const py::handle& contours, double precision, const py::handle& closed,
                           const py::handle& threads) {
    return approximateMany(contours, precision, closed, threads, wanted);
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
}

}  // namespace salient::python
