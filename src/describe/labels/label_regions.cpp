// The regions of a label image: one pass for each label's bounding box, then each label's mask over
// its box alone, traced by cv::findContours.
#include "describe/label_regions.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// Every label with its box, in ascending label order. Labels of 8 and 16 bits index a table; wider
// ones a hash map, looked up only where the label changes along a row.
template <typename Pixel>
Result<std::vector<std::pair<std::int32_t, Box>>> labelBoxes(const cv::Mat& labels,
                                                             Int32Labels int32) {
    constexpr bool kSmall = sizeof(Pixel) <= 2;
    std::vector<Box> table;
    std::vector<bool> seen;
    if constexpr (kSmall) {
        table.resize(std::size_t{1} << (8 * sizeof(Pixel)));
        seen.resize(table.size());
    }
    std::unordered_map<std::int32_t, Box> boxes;
    for (int y = 0; y < labels.rows; ++y) {
        const auto* row = labels.ptr<Pixel>(y);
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
                if (value < 0) {
                    // With kUnsigned, a 32-bit one is an unsigned pixel of 2^31 or more.
                    const bool wide = int32 == Int32Labels::kUnsigned && sizeof(Pixel) == 4;
                    return badPixel(x, y, wide ? value + (std::int64_t{1} << 32) : value);
                }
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

Result<std::vector<std::pair<std::int32_t, Box>>> labelBoxesOf(const cv::Mat& labels,
                                                               Int32Labels int32) {
    switch (labels.depth()) {
        case CV_8U:
            return labelBoxes<std::uint8_t>(labels, int32);
        case CV_8S:
            return labelBoxes<std::int8_t>(labels, int32);
        case CV_16U:
            return labelBoxes<std::uint16_t>(labels, int32);
        case CV_16S:
            return labelBoxes<std::int16_t>(labels, int32);
        default:
            return labelBoxes<std::int32_t>(labels, int32);
    }
}

// The words of a pixel type that holds no labels; none for the integer ones.
const char* floatingPointWords(int depth) {
    switch (depth) {
        case CV_16F:
            return "16-bit";
        case CV_32F:
            return "32-bit";
        case CV_64F:
            return "64-bit";
        default:
            return nullptr;
    }
}

}  // namespace

Result<std::vector<LabelRegion>> regionsFromLabels(const cv::Mat& labels, Int32Labels int32) {
    if (labels.channels() != 1) {
        return Status::error(StatusKind::kBadData,
                             "it has " + std::to_string(labels.channels()) +
                                 " channels, and labels are one channel of 8-, 16- or 32-bit "
                                 "integers");
    }
    if (const char* bits = floatingPointWords(labels.depth())) {
        return Status::error(StatusKind::kBadData,
                             std::string("its pixels are ") + bits +
                                 " floating-point numbers, and labels are 8-, 16- or 32-bit "
                                 "integers");
    }
    Result<std::vector<std::pair<std::int32_t, Box>>> boxes = labelBoxesOf(labels, int32);
    if (!boxes.ok()) return boxes.status();
    std::vector<LabelRegion> regions;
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
            LabelRegion& region = regions.emplace_back();
            region.label = label;
            region.contour.reserve(piece.size());
            for (const cv::Point& p : piece) region.contour.emplace_back(p.x, p.y);
        }
    }
    return regions;
}

}  // namespace salient
