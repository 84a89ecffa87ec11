// The fuzzer's input read as little-endian fields, for the targets that build their values from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace salient::fuzzing {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    [[nodiscard]] bool has(std::size_t n) const { return size_ - at_ >= n; }

    // Little-endian, `n` bytes (at most 4).
    std::uint32_t take(std::size_t n) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < n; ++k) value |= std::uint32_t{data_[at_ + k]} << (8 * k);
        at_ += n;
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace salient::fuzzing
