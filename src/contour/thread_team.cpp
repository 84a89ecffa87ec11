// ThreadTeam: units are claimed from an atomic counter. A worker joins a run only while it is open,
// and the calling thread closes it once every unit is claimed, then waits for the workers inside
// alone: a worker the system has not scheduled holds nothing up. Between runs a worker spins for a
// while before it sleeps, since a threaded routine's runs follow each other within microseconds
// (one per round of the approximation), where waking a sleeping thread takes tens of them.
#include "contour/thread_team.hpp"

#include <sched.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "io/address_space.hpp"

namespace salient {
namespace {

// What a worker takes of the address space: its stack (the system's default of 8 MiB) and the C
// library's 64 MiB arena that its first allocation maps.
constexpr std::uint64_t kThreadBytes = std::uint64_t{72} << 20;

// How many times a waiting thread looks before it sleeps: about a hundred microseconds.
constexpr int kSpins = 4096;

constexpr std::uint64_t kInside = (std::uint64_t{1} << 24) - 1;
constexpr std::uint64_t kClosed = std::uint64_t{1} << 24;
constexpr int kGenerationShift = 25;

inline std::uint64_t generationOf(std::uint64_t state) noexcept {
    return state >> kGenerationShift;
}

inline void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

std::int32_t affinityCores() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count < 1 ? 1 : count;
}

ThreadTeam::ThreadTeam(std::int32_t threads) noexcept
    : wanted_(std::clamp(threads, 1, kMaxTeamThreads) - 1) {}

void ThreadTeam::start() {
    started_ = true;
    const std::int32_t others = wanted_ > 0 ? threadsWithinAddressSpace(wanted_, kThreadBytes) : 0;
    try {
        workers_.reserve(static_cast<std::size_t>(others));
        for (std::int32_t t = 0; t < others; ++t) workers_.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

ThreadTeam::~ThreadTeam() {
    // A closed generation of its own: a worker sees it, and stopping_ with it, and joins nothing.
    stopping_.store(true, std::memory_order_relaxed);
    const std::uint64_t generation = generationOf(state_.load(std::memory_order_relaxed)) + 1;
    state_.store(generation << kGenerationShift | kClosed, std::memory_order_release);
    state_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ThreadTeam::run(std::int64_t units, const std::function<void(std::int64_t)>& work) {
    if (units <= 0) return;
    if (!started_ && units > 1) start();
    if (workers_.empty() || units == 1) {
        for (std::int64_t u = 0; u < units; ++u) work(u);
        return;
    }
    // No worker is inside: the last run was closed and emptied before it returned.
    work_ = &work;
    units_ = units;
    failure_ = nullptr;
    next_.store(0, std::memory_order_relaxed);
    const std::uint64_t generation = generationOf(state_.load(std::memory_order_relaxed)) + 1;
    state_.store(generation << kGenerationShift, std::memory_order_release);
    state_.notify_all();
    takeUnits();
    std::uint64_t state = state_.fetch_or(kClosed, std::memory_order_acq_rel) | kClosed;
    for (int spin = 0; (state & kInside) != 0; ++spin) {
        if (spin < kSpins) {
            pause();
        } else {
            state_.wait(state, std::memory_order_acquire);
        }
        state = state_.load(std::memory_order_acquire);
    }
    work_ = nullptr;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void ThreadTeam::takeUnits() {
    for (;;) {
        const std::int64_t unit = next_.fetch_add(1, std::memory_order_relaxed);
        if (unit >= units_) return;
        try {
            (*work_)(unit);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex_);
            if (!failure_) failure_ = std::current_exception();
            next_.store(units_, std::memory_order_relaxed);
        }
    }
}

void ThreadTeam::workerLoop() {
    std::uint64_t seen = 0;  // the last generation this worker joined or found closed
    std::uint64_t state = state_.load(std::memory_order_acquire);
    for (int spin = 0;; ++spin) {
        if (stopping_.load(std::memory_order_relaxed)) return;
        if (generationOf(state) == seen || (state & kClosed) != 0) {
            seen = std::max(seen, (state & kClosed) != 0 ? generationOf(state) : seen);
            if (spin < kSpins) {
                pause();
            } else {
                state_.wait(state, std::memory_order_acquire);
            }
            state = state_.load(std::memory_order_acquire);
            continue;
        }
        // Joining is a change of the whole state, so it fails once the run is closed or over.
        if (!state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                          std::memory_order_acquire)) {
            continue;
        }
        seen = generationOf(state);
        takeUnits();
        state = state_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if ((state & kClosed) != 0 && (state & kInside) == 0) state_.notify_all();
        spin = 0;
    }
}

}  // namespace salient
