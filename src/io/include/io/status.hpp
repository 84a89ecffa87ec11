// The one error value: a Status is ok or a failure of one StatusKind with one line of message (no
// line break) naming the file and what is wrong; a Result<T> holds a T or such a failure. Both must
// be looked at ([[nodiscard]]). Callers decide by the kind (the module's exception, a program's
// reaction) and show the message; they never look inside the message.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace salient {

enum class StatusKind {
    kOk,
    kUsage,        // the arguments or options of a run are refused
    kCannotRead,   // a file cannot be opened for reading, or a read from it failed
    kCannotWrite,  // a file cannot be created or opened for writing, or a write or its close failed
    kBadData,      // what a file or a caller's data holds is not what its format allows
    kOutOfMemory,  // the memory for what the input holds cannot be had
    kInterrupted,  // the process's interruption check asked the work to stop (io/interruption.hpp)
};

class [[nodiscard]] Status {
public:
    // Ok.
    Status() = default;
    // A failure of `kind` (not kOk); `message` must not be empty.
    [[nodiscard]] static Status error(StatusKind kind, std::string message) {
        assert(kind != StatusKind::kOk && !message.empty());
        Status status;
        status.kind_ = kind;
        status.message_ = std::move(message);
        return status;
    }

    [[nodiscard]] bool ok() const noexcept { return kind_ == StatusKind::kOk; }
    // kOk when ok().
    [[nodiscard]] StatusKind kind() const noexcept { return kind_; }
    // Empty when ok().
    [[nodiscard]] const std::string& message() const noexcept { return message_; }

    // The same failure with `context` put before its message ("Region file F: " + message), as a
    // routine names the file or record of a fault found further down. Ok stays ok.
    [[nodiscard]] Status within(std::string_view context) const {
        if (ok()) return *this;
        return error(kind_, std::string(context) + message_);
    }

private:
    StatusKind kind_ = StatusKind::kOk;
    std::string message_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts to its result
    // A failure; `error` must not be ok().
    Result(Status error) : status_(std::move(error)) { assert(!status_.ok()); }  // NOLINT

    [[nodiscard]] bool ok() const noexcept { return value_.has_value(); }
    // The failure, or an ok Status when a value is held.
    [[nodiscard]] const Status& status() const noexcept { return status_; }
    // kOk when ok().
    [[nodiscard]] StatusKind kind() const noexcept { return status_.kind(); }
    // Empty when ok().
    [[nodiscard]] const std::string& message() const noexcept { return status_.message(); }

    // Precondition for each: ok().
    [[nodiscard]] T& value() & {
        assert(ok());
        return *value_;
    }
    [[nodiscard]] const T& value() const& {
        assert(ok());
        return *value_;
    }
    [[nodiscard]] T&& value() && {
        assert(ok());
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace salient
