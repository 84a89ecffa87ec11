// UniqueFd: the one owner of a POSIX file descriptor, which it closes when it goes.
#pragma once

namespace salient {

class UniqueFd {
public:
    // Takes ownership of `fd`; a negative value owns nothing.
    explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
    // The descriptor, still owned; -1 when none is.
    [[nodiscard]] int get() const noexcept { return fd_; }
    // Gives the descriptor up without closing it.
    [[nodiscard]] int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes what is owned (its outcome is not seen: use close() where it matters), then owns `fd`.
    void reset(int fd = -1) noexcept;
    // Closes what is owned and says whether close() succeeded; false when nothing was owned.
    [[nodiscard]] bool close() noexcept;

private:
    int fd_;
};

}  // namespace salient
