// DescriptorPool: blocks of a contour's points go to whichever thread is free, each into a slot of
// its own; the calling thread hands the finished blocks over in order and works on the next ones
// while it waits. A block's rows depend only on the contour, so the bytes are the same for every
// number of threads.
#include "describe/descriptor_pool.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

namespace salient {
namespace {

constexpr auto kRow = static_cast<std::size_t>(kNumBins);

// Work per block, in turning angles: a few hundred microseconds on one core, so that handing a
// block over costs little next to computing it.
constexpr std::int64_t kAnglesPerBlock = 1 << 18;
constexpr std::int64_t kMinAnglesPerBlock = 1 << 15;

// A worker's stack: it only runs the row kernels, which keep a few kilobytes on it.
constexpr std::size_t kWorkerStackBytes = std::size_t{256} << 10;

}  // namespace

std::int32_t availableCores() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count < 1 ? 1 : count;
}

// The workers and the contour they share. Every field below the mutex is guarded by it.
class DescriptorPool::Workers {
public:
    explicit Workers(std::int32_t wanted) : wanted_(wanted) {}

    ~Workers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        workReady_.notify_all();
        for (const pthread_t thread : started_) (void)::pthread_join(thread, nullptr);
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts the workers not started yet, as far as the system lets it. Called by the calling
    // thread before it shares a contour.
    void start() {
        if (tried_) return;
        tried_ = true;
        pthread_attr_t attributes;
        if (::pthread_attr_init(&attributes) != 0) return;
        (void)::pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
        try {
            started_.reserve(static_cast<std::size_t>(wanted_));
        } catch (const std::bad_alloc&) {
            (void)::pthread_attr_destroy(&attributes);
            return;
        }
        while (static_cast<std::int32_t>(started_.size()) < wanted_) {
            pthread_t thread;
            if (::pthread_create(&thread, &attributes, &Workers::run, this) != 0) break;
            started_.push_back(thread);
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
        const std::int32_t slots = 2 * (startedCount() + 1);
        if (static_cast<std::size_t>(slots) > slotRows_.size()) {
            slotRows_.resize(static_cast<std::size_t>(slots));
            slotDone_.resize(static_cast<std::size_t>(slots));
        }
        for (std::int32_t s = 0; s < slots; ++s) {
            slotRows_[static_cast<std::size_t>(s)].resize(static_cast<std::size_t>(blockPoints) *
                                                          kRow);
        }
        std::unique_lock lock(mutex_);
        tables_ = &tables;
        blockPoints_ = blockPoints;
        blocks_ = blocks;
        slots_ = slots;
        next_ = 0;
        handed_ = 0;
        busy_ = 0;
        std::fill(slotDone_.begin(), slotDone_.begin() + slots, false);
        lock.unlock();
        workReady_.notify_all();
        lock.lock();

        bool completed = true;
        std::exception_ptr failure;
        while (handed_ < blocks_) {
            const auto slot = static_cast<std::size_t>(handed_ % slots_);
            if (slotDone_[slot]) {
                const std::int32_t block = handed_;
                lock.unlock();
                bool goOn = false;
                try {
                    goOn = sink(block * blockPoints, rowsOf(block));
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                slotDone_[slot] = false;
                ++handed_;
                if (!goOn) {
                    completed = false;
                    break;
                }
                workReady_.notify_all();
            } else if (canTake()) {
                computeOne(lock);
            } else {
                blockDone_.wait(lock);
            }
        }
        // No worker may still read the tables, nor write a slot, once this returns.
        blocks_ = 0;
        blockDone_.wait(lock, [&] { return busy_ == 0; });
        tables_ = nullptr;
        lock.unlock();
        if (failure) std::rethrow_exception(failure);
        return completed;
    }

private:
    static void* run(void* self) {
        static_cast<Workers*>(self)->work();
        return nullptr;
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            workReady_.wait(lock, [&] { return stopping_ || canTake(); });
            if (stopping_) return;
            computeOne(lock);
        }
    }

    // Whether a block is left whose slot has been handed over.
    [[nodiscard]] bool canTake() const noexcept {
        return tables_ != nullptr && next_ < blocks_ && next_ < handed_ + slots_;
    }

    [[nodiscard]] std::span<double> rowsOf(std::int32_t block) {
        const std::int32_t first = block * blockPoints_;
        const std::int32_t count = std::min(blockPoints_, tables_->pointCount() - first);
        std::vector<double>& rows = slotRows_[static_cast<std::size_t>(block % slots_)];
        return {rows.data(), static_cast<std::size_t>(count) * kRow};
    }

    // Takes the next block and computes it with the lock released. Precondition: canTake().
    void computeOne(std::unique_lock<std::mutex>& lock) {
        const std::int32_t block = next_++;
        ++busy_;
        const BeamDescriptorTables& tables = *tables_;
        const std::span<double> rows = rowsOf(block);
        const std::int32_t first = block * blockPoints_;
        lock.unlock();
        tables.describeRows(first, static_cast<std::int32_t>(rows.size() / kRow), rows);
        lock.lock();
        --busy_;
        slotDone_[static_cast<std::size_t>(block % slots_)] = true;
        blockDone_.notify_all();
    }

    const std::int32_t wanted_;
    bool tried_ = false;
    std::vector<pthread_t> started_;

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable blockDone_;
    bool stopping_ = false;
    const BeamDescriptorTables* tables_ = nullptr;
    std::int32_t blockPoints_ = 0;
    std::int32_t blocks_ = 0;
    std::int32_t slots_ = 0;
    std::int32_t next_ = 0;    // the next block to compute
    std::int32_t handed_ = 0;  // blocks handed to the sink
    std::int32_t busy_ = 0;    // blocks being computed
    std::vector<std::vector<double>> slotRows_;
    std::vector<bool> slotDone_;
};

DescriptorPool::DescriptorPool(std::int32_t threads, DescriptorPath path)
    : threads_(std::clamp(threads, std::int32_t{1}, kMaxDescriptorThreads)), path_(path) {}

DescriptorPool::~DescriptorPool() = default;

bool DescriptorPool::describe(std::span<const Point> contour, const BlockSink& sink) {
    const BeamDescriptorTables tables(contour, path_);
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

    const bool share = threads_ > 1 && n > points;
    if (share) {
        if (!workers_) workers_ = std::make_unique<Workers>(threads_ - 1);
        workers_->start();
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

void computeBeamDescriptors(std::span<const Point> contour, std::span<double> values,
                            std::int32_t threads, DescriptorPath path) {
    assert(values.size() == contour.size() * kRow);
    DescriptorPool pool(threads, path);
    (void)pool.describe(contour, [&](std::int32_t first, std::span<const double> rows) {
        std::copy(rows.begin(), rows.end(), values.begin() + static_cast<std::ptrdiff_t>(
                                                                  static_cast<std::size_t>(first) *
                                                                  kRow));
        return true;
    });
}

}  // namespace salient
