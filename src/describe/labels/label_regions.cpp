// The regions of a label image: one pass for each label's bounding box, then each label's mask over
// its box alone, traced by cv::findContours.
#include "describe/label_regions.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/interruption.hpp"

namespace salient {
namespace {

// The smallest rectangle that holds a label's pixels, its sides inclusive.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    void take(int x, int y) {
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = y;  // rows are visited from the top
    }
};

Status badPixel(int x, int y, std::int64_t value) {
    return Status::error(StatusKind::kBadData,
                         "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") holds " +
                             std::to_string(value) +
                             ", and a label is 0 (the background) or from 1 to 2147483647");
}

template <typename Pixel>
const Pixel* rowOf(const LabelImageView& view, int y) {
    return reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(view.data) +
                                          static_cast<std::size_t>(y) * view.rowBytes);
}

// Every label with its box, in ascending label order. Labels of 8 and 16 bits index a table; wider
// ones a hash map, looked up only where the label changes along a row.
template <typename Pixel>
Result<std::vector<std::pair<std::int32_t, Box>>> labelBoxes(const LabelImageView& labels) {
    constexpr bool kSmall = sizeof(Pixel) <= 2;
    std::vector<Box> table;
    std::vector<bool> seen;
    if constexpr (kSmall) {
        table.resize(std::size_t{1} << (8 * sizeof(Pixel)));
        seen.resize(table.size());
    }
    std::unordered_map<std::int32_t, Box> boxes;
    for (int y = 0; y < labels.rows; ++y) {
        const Pixel* row = rowOf<Pixel>(labels, y);
        Box* last = nullptr;
        Pixel lastValue = 0;
        for (int x = 0; x < labels.cols; ++x) {
            const Pixel value = row[x];
            if (value == 0) continue;
            if (last != nullptr && value == lastValue) {
                last->take(x, y);
                continue;
            }
            if constexpr (std::is_signed_v<Pixel>) {
                if (value < 0) return badPixel(x, y, value);
            }
            if constexpr (std::is_same_v<Pixel, std::uint32_t>) {
                if (value > 2147483647u) return badPixel(x, y, value);
            }
            // Not negative by now: its unsigned form is the same number.
            const auto label =
                static_cast<std::int32_t>(static_cast<std::make_unsigned_t<Pixel>>(value));
            if constexpr (kSmall) {
                const auto slot = static_cast<std::size_t>(label);
                if (!seen[slot]) {
                    seen[slot] = true;
                    table[slot] = Box{x, y, x, y};
                }
                last = &table[slot];
            } else {
                const auto [found, fresh] = boxes.try_emplace(label, Box{x, y, x, y});
                last = &found->second;
            }
            last->take(x, y);
            lastValue = value;
        }
    }
    std::vector<std::pair<std::int32_t, Box>> ordered;
    if constexpr (kSmall) {
        for (std::size_t slot = 1; slot < table.size(); ++slot) {
            if (seen[slot]) ordered.emplace_back(static_cast<std::int32_t>(slot), table[slot]);
        }
    } else {
        ordered.assign(boxes.begin(), boxes.end());
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return ordered;
}

template <typename Pixel>
Result<LabelRegions> traced(const LabelImageView& view, int type, const LabelTracing& tracing) {
    Result<std::vector<std::pair<std::int32_t, Box>>> boxes = labelBoxes<Pixel>(view);
    if (!boxes.ok()) return boxes.status();
    // Every label is below 2^31 by now, so a 32-bit unsigned image reads as a signed one.
    const cv::Mat labels(view.rows, view.cols, type, const_cast<void*>(view.data), view.rowBytes);
    LabelRegions regions;
    cv::Mat mask;
    std::vector<std::vector<cv::Point>> pieces;
    InterruptionPoll poll;
    for (const auto& [label, box] : boxes.value()) {
        if (poll.stopWanted()) return Status::error(StatusKind::kInterrupted, "interrupted");
        const cv::Rect area(box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1);
        cv::compare(labels(area), cv::Scalar(label), mask, cv::CMP_EQ);
        pieces.clear();
        cv::findContours(mask, pieces, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, area.tl());
        // Each outer border starts at its piece's first pixel in row order.
        std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
            return std::pair(a.front().y, a.front().x) < std::pair(b.front().y, b.front().x);
        });
        for (const std::vector<cv::Point>& piece : pieces) {
            if (static_cast<std::int64_t>(piece.size()) < tracing.minPoints) {
                ++regions.leftOut;
                continue;
            }
            regions.labels.push_back(label);
            for (const cv::Point& p : piece) regions.points.emplace_back(p.x, p.y);
            regions.starts.push_back(regions.points.size());
        }
    }
    return regions;
}

}  // namespace

Result<LabelRegions> regionsFromLabels(const LabelImageView& labels, const LabelTracing& tracing) {
    if (labels.rows <= 0 || labels.cols <= 0) return LabelRegions{};
    switch (labels.pixel) {
        case LabelPixel::kUint8:
            return traced<std::uint8_t>(labels, CV_8U, tracing);
        case LabelPixel::kInt8:
            return traced<std::int8_t>(labels, CV_8S, tracing);
        case LabelPixel::kUint16:
            return traced<std::uint16_t>(labels, CV_16U, tracing);
        case LabelPixel::kInt16:
            return traced<std::int16_t>(labels, CV_16S, tracing);
        case LabelPixel::kUint32:
            return traced<std::uint32_t>(labels, CV_32S, tracing);
        case LabelPixel::kInt32:
            return traced<std::int32_t>(labels, CV_32S, tracing);
    }
    return LabelRegions{};
}

}  // namespace salient
