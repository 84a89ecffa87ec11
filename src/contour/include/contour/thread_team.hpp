// ThreadTeam: the calling thread and a few others sharing one call's numbered units of work, for
// the routines of this library that split a large contour. Which thread runs a unit never shows in
// a result: each unit writes only what is its own, and the caller combines them in unit order.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace salient {

// The most threads a team holds, whatever it is asked for; the cap of every pool of threads the
// project starts (the descriptor pool's, the Python module's batches).
inline constexpr std::int32_t kMaxTeamThreads = 1024;

// The cores this process may run on, from its affinity mask (so a taskset or a batch system's
// limit is honoured); at least 1. The count the description runs default to, here for the
// programs that link no description library.
[[nodiscard]] std::int32_t affinityCores() noexcept;

class ThreadTeam {
public:
    // A team of the calling thread and up to `threads` - 1 others (none for `threads` <= 1),
    // started by the first run of more than one unit, so that a team made for work that turns
    // out small costs nothing: one team can serve a whole program run. A thread that cannot be
    // started (no memory, a process limit), or that would take the others past half of the
    // address space left under a limit (RLIMIT_AS), is not, and no more are tried: the work goes
    // to those that started, the calling thread at the least.
    explicit ThreadTeam(std::int32_t threads) noexcept;
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    // The threads that run units, the calling one included: those asked for until the first run
    // starts them, then those that started; at least 1.
    [[nodiscard]] std::int32_t size() const noexcept {
        return (started_ ? static_cast<std::int32_t>(workers_.size()) : wanted_) + 1;
    }

    // Runs work(u) once for every u in [0, units), on the calling thread and the others, each
    // thread taking the next unit not yet taken; returns when all are done. An exception thrown
    // by a unit (std::bad_alloc) is thrown here once every unit has ended; the units not yet
    // taken then are skipped. One run at a time.
    void run(std::int64_t units, const std::function<void(std::int64_t)>& work);

private:
    void start();
    void workerLoop();
    void takeUnits();

    std::int32_t wanted_ = 0;  // the other threads asked for
    bool started_ = false;
    std::vector<std::thread> workers_;
    // One run: what workers read after they see a new generation, and write before they leave it.
    const std::function<void(std::int64_t)>* work_ = nullptr;
    std::int64_t units_ = 0;
    std::atomic<std::int64_t> next_{0};
    // The run's generation (bits 25 on), whether it is closed to workers that have not joined
    // it (bit 24), and how many workers are in it (bits 0 to 23).
    std::atomic<std::uint64_t> state_{0};
    std::atomic<bool> stopping_{false};
    std::mutex failureMutex_;
    std::exception_ptr failure_;
};

}  // namespace salient
