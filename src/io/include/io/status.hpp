// The one error value: a Status is ok or one line of message (no line break) naming the file and
// what is wrong; a Result<T> holds a T or such a message. Both must be looked at ([[nodiscard]]).
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace salient {

class [[nodiscard]] Status {
public:
    // Ok.
    Status() = default;
    // A failure; `message` must not be empty.
    [[nodiscard]] static Status error(std::string message) {
        assert(!message.empty());
        Status status;
        status.message_ = std::move(message);
        return status;
    }

    [[nodiscard]] bool ok() const noexcept { return message_.empty(); }
    // Empty when ok().
    [[nodiscard]] const std::string& message() const noexcept { return message_; }

private:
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
