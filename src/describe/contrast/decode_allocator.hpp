// The allocator OpenCV's decoders get for the length of one decode: it refuses an image of too
// many pixels before its memory is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <opencv2/core.hpp>
#include <optional>

namespace salient {

// Thrown by the decoding allocator below at an image of too many pixels; never leaves the decode.
struct ImageOverLimit {};

// For the length of one decode, OpenCV's default allocator: refuses any matrix of more than
// `maxPixels` elements before its memory is taken, so a small file whose header announces a huge
// image is refused before a pixel is decoded, whatever its format (every decoder asks for the image
// it fills in one allocation). It keeps the size it refused and the size it could not get memory
// for, since a decoder may swallow the exception itself and hand back an empty image.
class DecodeAllocator final : public cv::MatAllocator {
public:
    explicit DecodeAllocator(std::uint64_t maxPixels)
        : maxPixels_(maxPixels), standard_(cv::Mat::getStdAllocator()) {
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
        try {
            return standard_->allocate(dims, sizes, type, data, step, flags, usageFlags);
        } catch (const cv::Exception& error) {
            if (error.code == cv::Error::StsNoMem) outOfMemory_ = size;
            throw;
        } catch (const std::bad_alloc&) {
            outOfMemory_ = size;
            throw;
        }
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag accessFlags,
                  cv::UMatUsageFlags usageFlags) const override {
        return standard_->allocate(data, accessFlags, usageFlags);
    }
    // A matrix this allocator handed out belongs to the standard allocator, which frees it.
    void deallocate(cv::UMatData* data) const override { standard_->deallocate(data); }

    [[nodiscard]] const std::optional<cv::Size>& refused() const { return refused_; }
    [[nodiscard]] const std::optional<cv::Size>& outOfMemory() const { return outOfMemory_; }

private:
    std::uint64_t maxPixels_;
    cv::MatAllocator* standard_;
    cv::MatAllocator* previous_ = nullptr;
    mutable std::optional<cv::Size> refused_;
    mutable std::optional<cv::Size> outOfMemory_;
};

}  // namespace salient
