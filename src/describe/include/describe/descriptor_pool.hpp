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
// limit is honoured); at least 1.
[[nodiscard]] std::int32_t availableCores() noexcept;

// The most threads a pool starts, whatever it is asked for.
inline constexpr std::int32_t kMaxDescriptorThreads = 1024;

// Computes the beam descriptors of one contour after another with the calling thread and up to
// threads - 1 workers. Workers start when the first contour large enough to share arrives; one
// that cannot be started (no memory, a process limit) leaves the work to those that did, the
// calling thread at the least. Memory: a few blocks of at most kMaxBlockPoints rows per thread,
// and the tables of the contour being described (about 32 bytes a point); never a contour's whole
// N x kNumBins values. Workers allocate nothing. One pool serves one caller at a time.
class DescriptorPool {
public:
    // The rows of points [firstPoint, firstPoint + rows.size() / kNumBins), on the calling
    // thread. Returning false stops the contour: no later block is handed over.
    using BlockSink = std::function<bool(std::int32_t firstPoint, std::span<const double> rows)>;

    static constexpr std::int32_t kMaxBlockPoints = 1024;

    // `threads` from 1 (the calling thread alone) up; more than kMaxDescriptorThreads count as
    // that many.
    explicit DescriptorPool(std::int32_t threads, DescriptorPath path = DescriptorPath::kAuto);
    ~DescriptorPool();
    DescriptorPool(const DescriptorPool&) = delete;
    DescriptorPool& operator=(const DescriptorPool&) = delete;

    [[nodiscard]] std::int32_t threads() const noexcept { return threads_; }

    // Hands every row of `contour` (computeBeamDescriptors' values) to `sink` in consecutive
    // blocks, point 0 first; true once the last block is handed over, false when `sink` stopped
    // it. Throws std::bad_alloc when the contour's tables cannot be held, before any block; an
    // exception from `sink` comes through once the workers have let go of the contour.
    bool describe(std::span<const Point> contour, const BlockSink& sink);

private:
    class Workers;
    std::int32_t threads_;
    DescriptorPath path_;
    std::unique_ptr<Workers> workers_;
};

// computeBeamDescriptors over `threads` threads (a pool of its own): the same values.
void computeBeamDescriptors(std::span<const Point> contour, std::span<double> values,
                            std::int32_t threads, DescriptorPath path = DescriptorPath::kAuto);

}  // namespace salient
