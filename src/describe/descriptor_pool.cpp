// DescriptorPool: blocks of a contour's points go to whichever thread is free, each into a slot of
// its own; the calling thread hands the finished blocks over in order and works on the next ones
// while it waits. A block's rows depend only on the contour, so the bytes are the same for every
// number of threads.
#include "describe/descriptor_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "contour/thread_team.hpp"
#include "io/address_space.hpp"
#include "io/interruption.hpp"

namespace salient {
namespace {

constexpr auto kRow = static_cast<std::size_t>(kNumBins);

// Work per block, in turning angles: a few hundred microseconds on one core, so that handing a
// block over costs little next to computing it.
constexpr std::int64_t kAnglesPerBlock = 1 << 18;
constexpr std::int64_t kMinAnglesPerBlock = 1 << 15;

// A worker's stack: it only runs the row kernels, which keep a few kilobytes on it.
constexpr std::size_t kWorkerStackBytes = std::size_t{256} << 10;

// Each thread's slots: blocks finished ahead of the one the sink waits for.
constexpr std::int32_t kSlotsPerThread = 4;
constexpr std::uint64_t kSlotBytes =
    std::uint64_t{kSlotsPerThread} * DescriptorPool::kMaxBlockPoints * kRow * sizeof(double);
// What a worker takes of the address space: its slots, its stack and the stack's guard page.
constexpr std::uint64_t kWorkerBytes = kSlotBytes + kWorkerStackBytes + (std::uint64_t{64} << 10);

}  // namespace

std::int32_t availableCores() noexcept { return affinityCores(); }

// Waits a little, and more and more politely: the blocks a thread waits for take from tens of
// microseconds to a few milliseconds.
class Backoff {
public:
    void pause() noexcept {
        if (spins_ < 64) {
            ++spins_;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }

private:
    int spins_ = 0;
};

// The workers and the contour they share. Blocks are claimed and finished through atomics, so a
// block costs no lock; the mutex and the condition only wake the workers for a new contour and
// let them sleep between contours.
class DescriptorPool::Workers {
public:
    explicit Workers(std::int32_t most) : most_(most) {}

    ~Workers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            generation_.fetch_add(1, std::memory_order_release);
        }
        wake_.notify_all();
        for (const pthread_t thread : started_) (void)::pthread_join(thread, nullptr);
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Grows the workers towards `wanted` (at most the pool's), each counted only once its slots
    // and its thread are had; a worker that cannot be had, or that would take more than its share
    // of the address space left, ends the growing for good. The workers are idle meanwhile.
    void grow(std::int32_t wanted) {
        wanted = std::min(wanted, most_);
        if (refused_ || startedCount() >= wanted) return;
        try {
            if (started_.empty()) {
                started_.reserve(static_cast<std::size_t>(most_));
                slotRows_.reserve(static_cast<std::size_t>(most_) + 1);
                slotBlock_ = std::make_unique<std::atomic<std::int32_t>[]>(
                    static_cast<std::size_t>(kSlotsPerThread) *
                    (static_cast<std::size_t>(most_) + 1));
                // Under an address-space limit the workers take at most half of what is left,
                // so that whatever the run holds next has the other half.
                mostUnderLimit_ = threadsWithinAddressSpace(most_, kWorkerBytes);
            }
            if (slotRows_.empty()) addSlots();  // the calling thread's
        } catch (const std::bad_alloc&) {
            refused_ = true;
            return;
        }
        pthread_attr_t attributes;
        if (::pthread_attr_init(&attributes) != 0) {
            refused_ = true;
            return;
        }
        (void)::pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
        while (startedCount() < wanted) {
            if (startedCount() >= mostUnderLimit_) {
                refused_ = true;
                break;
            }
            try {
                addSlots();
            } catch (const std::bad_alloc&) {
                refused_ = true;
                break;
            }
            pthread_t thread;
            if (::pthread_create(&thread, &attributes, &Workers::run, this) != 0) {
                slotRows_.pop_back();
                refused_ = true;
                break;
            }
            started_.push_back(thread);  // reserved: cannot fail
        }
        (void)::pthread_attr_destroy(&attributes);
    }

    [[nodiscard]] std::int32_t startedCount() const noexcept {
        return static_cast<std::int32_t>(started_.size());
    }

    // Hands the blocks of `tables` to `sink` in order, computing them with the workers.
    bool describe(const BeamDescriptorTables& tables, std::int32_t blockPoints,
                  const BlockSink& sink) {
        const std::int32_t n = tables.pointCount();
        const std::int32_t blocks = (n + blockPoints - 1) / blockPoints;
        const std::int32_t slots = kSlotsPerThread * (startedCount() + 1);
        const std::size_t rowsPerSlot = static_cast<std::size_t>(blockPoints) * kRow;
        assert(blockPoints <= kMaxBlockPoints);
        for (std::int32_t s = 0; s < slots; ++s) {
            slotBlock_[static_cast<std::size_t>(s)].store(-1, std::memory_order_relaxed);
        }
        {
            const std::lock_guard lock(mutex_);
            tables_ = &tables;
            blockPoints_ = blockPoints;
            blocks_ = blocks;
            slots_ = slots;
            rowsPerSlot_ = rowsPerSlot;
            next_.store(0, std::memory_order_relaxed);
            handed_.store(0, std::memory_order_relaxed);
            stop_.store(false, std::memory_order_relaxed);
            open_ = true;
            generation_.fetch_add(1, std::memory_order_release);
        }
        wake_.notify_all();

        bool completed = true;
        std::exception_ptr failure;
        for (std::int32_t block = 0; block < blocks; ++block) {
            std::atomic<std::int32_t>& finished =
                slotBlock_[static_cast<std::size_t>(block % slots)];
            Backoff backoff;
            while (finished.load(std::memory_order_acquire) != block) {
                // Meanwhile it computes a block itself, one whose slot is free.
                std::int32_t claim = next_.load(std::memory_order_relaxed);
                if (claim < blocks && claim < block + slots &&
                    next_.compare_exchange_weak(claim, claim + 1, std::memory_order_relaxed)) {
                    compute(claim);
                } else {
                    backoff.pause();
                }
            }
            bool goOn = false;
            try {
                goOn = sink(block * blockPoints, rowsOf(block));
            } catch (...) {
                failure = std::current_exception();
            }
            handed_.store(block + 1, std::memory_order_release);
            if (!goOn) {
                completed = false;
                break;
            }
        }
        // No worker may still read the tables, nor write a slot, once this returns.
        stop_.store(true, std::memory_order_relaxed);
        {
            const std::lock_guard lock(mutex_);
            open_ = false;
        }
        Backoff backoff;
        while (active_.load(std::memory_order_acquire) != 0) backoff.pause();
        tables_ = nullptr;
        if (failure) std::rethrow_exception(failure);
        return completed;
    }

private:
    static void* run(void* self) {
        static_cast<Workers*>(self)->work();
        return nullptr;
    }

    void work() {
        std::uint64_t seen = 0;
        for (;;) {
            // A new contour may follow at once: look for it a few microseconds before sleeping.
            for (int spin = 0; spin < 100 && generation_.load(std::memory_order_acquire) == seen;
                 ++spin) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock,
                           [&] { return generation_.load(std::memory_order_relaxed) != seen; });
                seen = generation_.load(std::memory_order_relaxed);
                if (stopping_) return;
                if (!open_) continue;
                active_.fetch_add(1, std::memory_order_relaxed);
            }
            claimBlocks();
            active_.fetch_sub(1, std::memory_order_release);
        }
    }

    // Computes blocks until none is left to claim, or the contour is stopped.
    void claimBlocks() {
        for (;;) {
            const std::int32_t block = next_.fetch_add(1, std::memory_order_relaxed);
            if (block >= blocks_) return;
            Backoff backoff;
            while (block >= handed_.load(std::memory_order_acquire) + slots_) {
                if (stop_.load(std::memory_order_relaxed)) return;
                backoff.pause();
            }
            if (stop_.load(std::memory_order_relaxed)) return;
            compute(block);
        }
    }

    [[nodiscard]] std::span<double> rowsOf(std::int32_t block) noexcept {
        const std::int32_t first = block * blockPoints_;
        const std::int32_t count = std::min(blockPoints_, tables_->pointCount() - first);
        const auto slot = static_cast<std::size_t>(block % slots_);
        const auto perThread = static_cast<std::size_t>(kSlotsPerThread);
        double* rows = slotRows_[slot / perThread].get() + slot % perThread * rowsPerSlot_;
        return {rows, static_cast<std::size_t>(count) * kRow};
    }

    // One thread's slots, each of kMaxBlockPoints rows.
    void addSlots() {
        slotRows_.push_back(std::make_unique_for_overwrite<double[]>(kSlotBytes / sizeof(double)));
    }

    // Computes `block` into its slot and marks it finished. Precondition: its slot is free.
    void compute(std::int32_t block) noexcept {
        const std::span<double> rows = rowsOf(block);
        tables_->describeRows(block * blockPoints_, static_cast<std::int32_t>(rows.size() / kRow),
                              rows);
        slotBlock_[static_cast<std::size_t>(block % slots_)].store(block,
                                                                   std::memory_order_release);
    }

    const std::int32_t most_;
    bool refused_ = false;             // a worker could not be had: no more are tried
    std::int32_t mostUnderLimit_ = 0;  // the workers that fit the address space left
    std::vector<pthread_t> started_;
    // kSlotsPerThread slots of kMaxBlockPoints rows for the calling thread and each worker.
    std::vector<std::unique_ptr<double[]>> slotRows_;

    // Set by the calling thread before a contour's generation is published under the mutex, and
    // read by the workers only after they have seen that generation.
    const BeamDescriptorTables* tables_ = nullptr;
    std::int32_t blockPoints_ = 0;
    std::int32_t blocks_ = 0;
    std::int32_t slots_ = 0;
    std::size_t rowsPerSlot_ = 0;
    std::unique_ptr<std::atomic<std::int32_t>[]> slotBlock_;  // the finished block in each slot

    std::atomic<std::int32_t> next_{0};    // the next block to claim
    std::atomic<std::int32_t> handed_{0};  // blocks handed to the sink
    std::atomic<bool> stop_{false};        // no more blocks are wanted
    std::atomic<std::int32_t> active_{0};  // workers at work on the contour

    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<std::uint64_t> generation_{0};  // changed under the mutex
    bool open_ = false;                         // guarded by the mutex
    bool stopping_ = false;                     // guarded by the mutex
};

DescriptorPool::DescriptorPool(std::int32_t threads, DescriptorKernel kernel)
    : threads_(std::clamp(threads, std::int32_t{1}, kMaxTeamThreads)), kernel_(kernel) {}

DescriptorPool::~DescriptorPool() = default;

bool DescriptorPool::describe(std::span<const Point> contour, const BlockSink& sink) {
    std::optional<BeamDescriptorTables> held;
    try {
        held.emplace(contour, kernel_);
    } catch (const std::bad_alloc&) {
        // The workers' memory may be what the tables lack: without them, one thread does the rest
        // of the run, and only a contour that one thread cannot hold fails.
        if (!workers_) throw;
        workers_.reset();
        threads_ = 1;
        held.emplace(contour, kernel_);
    }
    const BeamDescriptorTables& tables = *held;
    const std::int32_t n = tables.pointCount();
    if (n == 0) return true;
    const std::int64_t perPoint = std::max<std::int64_t>(tables.offsetsPerPoint(), 1);
    // Blocks of whole groups of eight points, small enough that every thread gets several, large
    // enough that handing one over costs little next to computing it.
    std::int64_t blockPoints = kAnglesPerBlock / perPoint;
    if (threads_ > 1) {
        blockPoints = std::max(kMinAnglesPerBlock / perPoint,
                               std::min<std::int64_t>(blockPoints, n / (4 * threads_)));
    }
    blockPoints = std::clamp<std::int64_t>(blockPoints, 8, kMaxBlockPoints);
    blockPoints = std::max<std::int64_t>((blockPoints + 7) / 8 * 8, 8);
    const auto points = static_cast<std::int32_t>(blockPoints);
    const std::int32_t blocks = (n + points - 1) / points;

    const bool share = threads_ > 1 && blocks > 1;
    if (share) {
        if (!workers_) workers_ = std::make_unique<Workers>(threads_ - 1);
        // No more workers than there are blocks beside the calling thread's.
        workers_->grow(std::min(threads_ - 1, blocks - 1));
    }
    if (!share || workers_->startedCount() == 0) {
        // The calling thread alone, one block at a time.
        std::vector<double> rows(static_cast<std::size_t>(std::min(points, n)) * kRow);
        for (std::int32_t first = 0; first < n; first += points) {
            const std::int32_t count = std::min(points, n - first);
            const std::span<double> block(rows.data(), static_cast<std::size_t>(count) * kRow);
            tables.describeRows(first, count, block);
            if (!sink(first, block)) return false;
        }
        return true;
    }
    return workers_->describe(tables, points, sink);
}

bool computeBeamDescriptors(std::span<const Point> contour, std::span<double> values,
                            std::int32_t threads, DescriptorKernel kernel) {
    assert(values.size() == contour.size() * kRow);
    DescriptorPool pool(threads, kernel);
    InterruptionPoll poll;
    return pool.describe(contour, [&](std::int32_t first, std::span<const double> rows) {
        std::copy(
            rows.begin(), rows.end(),
            values.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(first) * kRow));
        return !poll.stopWanted();
    });
}

}  // namespace salient
