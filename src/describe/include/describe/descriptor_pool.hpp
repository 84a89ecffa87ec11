// The beam descriptors of whole contours over several threads, handed back block by block in
// the order of the points: the same bytes whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "contour/contour_types.hpp"
#include "describe/beam_descriptor.hpp"

namespace salient {

// The cores this process may run on, from its affinity mask (so a taskset or a batch system's
// limit is honoured); at least 1: affinityCores (thread_team.hpp), the count the description runs
// default to.
[[nodiscard]] std::int32_t availableCores() noexcept;

// Computes the beam descriptors of one contour after another with the calling thread and up to
// threads - 1 workers. Workers start as contours arrive with blocks to share, never more than a
// contour has blocks beside the calling thread's. Each worker's slots are allocated before its
// thread starts; a worker whose slots or thread cannot be had (no memory, a process limit), or
// that would take the workers past half of the address space left under a limit (RLIMIT_AS),
// is not started, and no more are tried: the work goes to those that started, the calling thread
// at the least, with the same bytes. When a contour's tables cannot be held while workers are
// held, the workers are let go and the calling thread alone goes on, so that only a contour that
// one thread cannot describe fails. Memory: kMaxBlockPoints rows in each of a few slots per
// thread, a 256 KiB stack per worker, and the tables of the contour being described (about 32
// bytes a point); never a contour's whole N x kNumBins values. Workers allocate nothing. One pool
// serves one caller at a time.
class DescriptorPool {
public:
    // The rows of points [firstPoint, firstPoint + rows.size() / kNumBins), on the calling
    // thread. Returning false stops the contour: no later block is handed over.
    using BlockSink = std::function<bool(std::int32_t firstPoint, std::span<const double> rows)>;

    static constexpr std::int32_t kMaxBlockPoints = 1024;

    // `threads` from 1 (the calling thread alone) up; more than kMaxTeamThreads count as
    // that many.
    explicit DescriptorPool(std::int32_t threads,
                            DescriptorKernel kernel = DescriptorKernel::kAuto);
    ~DescriptorPool();
    DescriptorPool(const DescriptorPool&) = delete;
    DescriptorPool& operator=(const DescriptorPool&) = delete;

    [[nodiscard]] std::int32_t threads() const noexcept { return threads_; }
    [[nodiscard]] DescriptorKernel kernel() const noexcept { return kernel_; }

    // Hands every row of `contour` (computeBeamDescriptors' values) to `sink` in consecutive
    // blocks, point 0 first; true once the last block is handed over, false when `sink` stopped
    // it. Throws std::bad_alloc when the contour's tables cannot be held, before any block; an
    // exception from `sink` comes through once the workers have let go of the contour.
    bool describe(std::span<const Point> contour, const BlockSink& sink);

private:
    class Workers;
    std::int32_t threads_;
    DescriptorKernel kernel_;
    std::unique_ptr<Workers> workers_;
};

// computeBeamDescriptors over `threads` threads (a pool of its own): the same values. Between
// blocks it asks an InterruptionPoll (io/interruption.hpp) and stops when told to, returning
// false with `values` only partly written; true once every value is written.
[[nodiscard]] bool computeBeamDescriptors(std::span<const Point> contour, std::span<double> values,
                                          std::int32_t threads,
                                          DescriptorKernel kernel = DescriptorKernel::kAuto);

}  // namespace salient
