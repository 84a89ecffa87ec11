// Program start through posix_spawnp, which never falls back to a shell, with the signals the
// program gets set apart from this process's own, and a wait that passes SIGTERM and SIGINT on.
#include "programs/child_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <vector>

extern char** environ;

namespace salient {
namespace {

// Shared with the handler, which may only read and write these and call kill(). A pid_t fits.
volatile std::sig_atomic_t gRunningChild = 0;
volatile std::sig_atomic_t gStopSignal = 0;

void passOnStopSignal(int signal) {
    const int savedErrno = errno;
    gStopSignal = signal;
    const pid_t child = gRunningChild;
    if (child > 0) ::kill(child, signal);
    errno = savedErrno;
}

constexpr std::array<int, 2> kStopSignals = {SIGTERM, SIGINT};

sigset_t stopSignalSet() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kStopSignals) sigaddset(&stops, signal);
    return stops;
}

bool isIgnored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// The dispositions a run changes, and the signal mask, as the caller had them.
class RunSignals {
public:
    // Blocks SIGTERM and SIGINT, then catches each one the caller does not ignore. An ignored
    // SIGCHLD (or SA_NOCLDWAIT) would let the kernel reap the child before it is waited for: the
    // default (which also discards the signal) stands in for it during the run.
    RunSignals() {
        const sigset_t stops = stopSignalSet();
        ::sigprocmask(SIG_BLOCK, &stops, &callerMask_);
        gStopSignal = 0;
        gRunningChild = 0;

        struct sigaction catcher {};
        catcher.sa_handler = passOnStopSignal;
        catcher.sa_mask = stops;
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            ::sigaction(kStopSignals[i], nullptr, &callerStops_[i]);
            if (!isIgnored(callerStops_[i])) ::sigaction(kStopSignals[i], &catcher, nullptr);
        }
        ::sigaction(SIGCHLD, nullptr, &callerChild_);
        if (isIgnored(callerChild_) || (callerChild_.sa_flags & SA_NOCLDWAIT) != 0) {
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            ::sigaction(SIGCHLD, &standard, nullptr);
        }
    }
    RunSignals(const RunSignals&) = delete;
    RunSignals& operator=(const RunSignals&) = delete;

    // While the child runs, a stop signal is passed on as it arrives (one that came while the
    // child was being started has waited, blocked, until now).
    void unblockFor(pid_t child) {
        gRunningChild = static_cast<std::sig_atomic_t>(child);
        ::sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
    }
    // Before the child is reaped and its number can be given to another process.
    void blockAgain() {
        const sigset_t stops = stopSignalSet();
        ::sigprocmask(SIG_BLOCK, &stops, nullptr);
        gRunningChild = 0;
    }

    // Gives the caller its dispositions back, then raises a stop signal that arrived during the
    // run, which is delivered under them as soon as the caller's mask is back.
    ~RunSignals() {
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            ::sigaction(kStopSignals[i], &callerStops_[i], nullptr);
        }
        ::sigaction(SIGCHLD, &callerChild_, nullptr);
        const int stop = gStopSignal;
        gStopSignal = 0;
        if (stop != 0) ::raise(stop);
        ::sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
    }

private:
    sigset_t callerMask_{};
    std::array<struct sigaction, kStopSignals.size()> callerStops_{};
    struct sigaction callerChild_ {};
};

// Attributes that start the child with every signal at its default and none blocked.
class CleanSignalAttributes {
public:
    CleanSignalAttributes() {
        error_ = ::posix_spawnattr_init(&attributes_);
        if (error_ != 0) return;
        initialised_ = true;
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        const auto flags = static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (error_ == 0) error_ = ::posix_spawnattr_setsigdefault(&attributes_, &all);
        if (error_ == 0) error_ = ::posix_spawnattr_setsigmask(&attributes_, &none);
        if (error_ == 0) error_ = ::posix_spawnattr_setflags(&attributes_, flags);
    }
    ~CleanSignalAttributes() {
        if (initialised_) ::posix_spawnattr_destroy(&attributes_);
    }
    CleanSignalAttributes(const CleanSignalAttributes&) = delete;
    CleanSignalAttributes& operator=(const CleanSignalAttributes&) = delete;

    [[nodiscard]] int error() const { return error_; }
    [[nodiscard]] const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool initialised_ = false;
    int error_ = 0;
};

}  // namespace

ChildProcessRun runChildProcess(const std::string& program, std::span<const std::string> args) {
    // posix_spawnp takes non-const pointers but does not write through them.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    ChildProcessRun run;
    const CleanSignalAttributes attributes;
    if (attributes.error() != 0) {
        run.startError = attributes.error();
        return run;
    }
    RunSignals signals;
    pid_t pid = 0;
    const int error =
        ::posix_spawnp(&pid, program.c_str(), nullptr, attributes.get(), argv.data(), environ);
    if (error != 0) {
        run.startError = error;
        return run;
    }
    run.started = true;
    signals.unblockFor(pid);
    // Waits without reaping, so that the child's number stays its own for a signal passed on.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) break;
    }
    signals.blockAgain();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return run;
    }
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

}  // namespace salient
