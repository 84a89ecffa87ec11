// The allocator OpenCV's decoders get for the length of one decode: it refuses an image of too
// many pixels before its memory is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>

namespace salient {

// Thrown by the decoding allocator below at an image of too many pixels; never leaves the decode.
struct ImageOverLimit {};

// For the length of one decode, OpenCV's default allocator: refuses any matrix of more than
// `maxPixels` elements before its memory is taken, so a small file whose header announces a huge
// image is refused before a pixel is decoded, whatever its format (every decoder asks for the image
// it fills in one allocation). It keeps the size it refused, and leaves in `outOfMemory` (the
// caller's) the size of the last matrix it could not get memory for, since a decoder may swallow
// the exception itself and hand back an empty image; the failure itself passes on untouched.
class DecodeAllocator final : public cv::MatAllocator {
public:
    DecodeAllocator(std::uint64_t maxPixels, std::optional<cv::Size>& outOfMemory)
        : maxPixels_(maxPixels), standard_(cv::Mat::getStdAllocator()), outOfMemory_(outOfMemory) {
        previous_ = cv::Mat::getDefaultAllocator();
        cv::Mat::setDefaultAllocator(this);
    }
    ~DecodeAllocator() override { cv::Mat::setDefaultAllocator(previous_); }
    DecodeAllocator(const DecodeAllocator&) = delete;
    DecodeAllocator& operator=(const DecodeAllocator&) = delete;

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step,
                           cv::AccessFlag flags, cv::UMatUsageFlags usageFlags) const override {
        // The product of the extents, compared without ever overflowing.
        bool over = false;
        std::uint64_t pixels = 1;
        for (int i = 0; i < dims && !over; ++i) {
            const auto extent = static_cast<std::uint64_t>(sizes[i]);
            over = extent != 0 && pixels > maxPixels_ / extent;
            pixels *= extent;
        }
        const cv::Size size = dims >= 2 ? cv::Size(sizes[1], sizes[0]) : cv::Size(sizes[0], 1);
        if (over) {
            refused_ = size;
            throw ImageOverLimit();
        }
        // Named as the one that failed until its memory is had: for a matrix without data of its
        // own the standard allocator throws nothing but std::bad_alloc and OpenCV's StsNoMem.
        const std::optional<cv::Size> failedBefore = outOfMemory_;
        outOfMemory_ = size;
        cv::UMatData* const allocated =
            standard_->allocate(dims, sizes, type, data, step, flags, usageFlags);
        outOfMemory_ = failedBefore;
        return allocated;
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag accessFlags,
                  cv::UMatUsageFlags usageFlags) const override {
        return standard_->allocate(data, accessFlags, usageFlags);
    }
    // A matrix this allocator handed out belongs to the standard allocator, which frees it.
    void deallocate(cv::UMatData* data) const override { standard_->deallocate(data); }

    [[nodiscard]] const std::optional<cv::Size>& refused() const { return refused_; }

private:
    std::uint64_t maxPixels_;
    cv::MatAllocator* standard_;
    cv::MatAllocator* previous_ = nullptr;
    mutable std::optional<cv::Size> refused_;
    std::optional<cv::Size>& outOfMemory_;
};

}  // namespace salient
