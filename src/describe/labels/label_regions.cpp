// The regions of a label image in one raster pass for all labels: each label's outer borders traced
// on the image itself with "pixel == label" as the foreground, one plane of border marks shared by
// every label, and the pieces put in label order at the end.
#include "describe/label_regions.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "io/interruption.hpp"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace salient {
namespace {

// What the border marks hold: 0 for a pixel no trace has reached, kLeftMark for a border pixel
// whose right neighbour was never found outside its piece (a positive mark), kRightMark for one
// where it was (the negative one). Only a pixel's own label ever marks it.
constexpr std::uint8_t kLeftMark = 1;
constexpr std::uint8_t kRightMark = 2;

// The eight neighbours in the tracing's order: right, then on counter-clockwise (y grows down).
constexpr std::array<int, 8> kDx = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr std::array<int, 8> kDy = {0, -1, -1, -1, 0, 1, 1, 1};

// About how many pixels scanned and points traced between two questions to the InterruptionPoll:
// a few hundred microseconds of work (one piece's border can span the image).
constexpr std::size_t kWorkPerPoll = std::size_t{1} << 16;

Status badPixel(int x, int y, std::int64_t value) {
    return Status::error(StatusKind::kBadData,
                         "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") holds " +
                             std::to_string(value) +
                             ", and a label is 0 (the background) or from 1 to 2147483647");
}

constexpr std::size_t kLargePage = std::size_t{1} << 21;

// Asks the system to back [data, data + bytes) with large pages where it can, before the memory is
// first touched: the pieces and their points are written once, and with small pages the faults of
// that fresh memory cost about as much as the writes.
void preferLargePages(void* data, std::size_t bytes) noexcept {
#ifdef __linux__
    const std::size_t skip =
        (kLargePage - reinterpret_cast<std::uintptr_t>(data) % kLargePage) % kLargePage;
    if (bytes < skip + kLargePage) return;
    // A hint only: where it is refused, small pages serve.
    (void)::madvise(static_cast<unsigned char*>(data) + skip,
                    (bytes - skip) / kLargePage * kLargePage, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// The same for the capacity of `values` beyond its size.
template <typename T>
void preferLargePages(std::vector<T>& values) noexcept {
    preferLargePages(values.data() + values.size(),
                     (values.capacity() - values.size()) * sizeof(T));
}

// A growing array in blocks of one size: appending never moves what is held, so the pass holds
// no second copy while it grows. Blocks are as large as what a pass over `expected` pixels might
// hold, from 4 KiB to a large page; large ones after the first are backed by large pages.
template <typename T>
class BlockArray {
public:
    explicit BlockArray(std::size_t expected = 0) {
        while ((std::size_t{1} << shift_) * sizeof(T) < kLargePage &&
               (std::size_t{1} << shift_) < expected) {
            ++shift_;
        }
    }

    void push(const T& value) {
        if (cursor_ == end_) nextBlock();
        *cursor_++ = value;
    }
    [[nodiscard]] std::size_t size() const noexcept {
        return cursor_ == nullptr ? 0 : (block_ << shift_) + blockUsed();
    }
    // Drops what was pushed after the first `size` values; the blocks stay for reuse.
    void shrink(std::size_t size) noexcept {
        if (size == this->size()) return;
        block_ = (size == 0 ? 0 : (size - 1) >> shift_);
        T* base = blocks_[block_].get();
        cursor_ = base + (size - (block_ << shift_));
        end_ = base + blockSize();
    }
    [[nodiscard]] const T& operator[](std::size_t i) const noexcept {
        return blocks_[i >> shift_].get()[i & (blockSize() - 1)];
    }
    // Calls `visit` with values [from, from + count) in turn.
    template <typename Visit>
    void forEach(std::size_t from, std::size_t count, Visit&& visit) const {
        while (count > 0) {
            const std::size_t inBlock = from & (blockSize() - 1);
            const std::size_t n = std::min(count, blockSize() - inBlock);
            const T* values = blocks_[from >> shift_].get() + inBlock;
            for (std::size_t k = 0; k < n; ++k) visit(values[k]);
            from += n;
            count -= n;
        }
    }
    void clear() noexcept { *this = BlockArray(); }

private:
    struct Free {
        std::size_t alignment = 0;
        void operator()(T* block) const noexcept {
            ::operator delete (block, std::align_val_t{alignment});
        }
    };

    [[nodiscard]] std::size_t blockSize() const noexcept { return std::size_t{1} << shift_; }
    [[nodiscard]] std::size_t blockUsed() const noexcept {
        return static_cast<std::size_t>(cursor_ - blocks_[block_].get());
    }
    [[gnu::noinline]] void nextBlock() {
        if (cursor_ != nullptr) ++block_;
        if (block_ == blocks_.size()) {
            const std::size_t bytes = blockSize() * sizeof(T);
            // T is trivially copyable and destructible: the block's bytes hold its values.
            std::unique_ptr<T, Free> block(
                static_cast<T*>(::operator new (bytes, std::align_val_t{bytes})), Free{bytes});
            if (!blocks_.empty() && bytes == kLargePage) preferLargePages(block.get(), bytes);
            blocks_.push_back(std::move(block));
        }
        cursor_ = blocks_[block_].get();
        end_ = cursor_ + blockSize();
    }

    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    std::vector<std::unique_ptr<T, Free>> blocks_;
    std::size_t shift_ = 12 - std::countr_zero(sizeof(T));  // 4 KiB blocks at least
    std::size_t block_ = 0;                                 // the block the cursor is in
    T* cursor_ = nullptr;
    T* end_ = nullptr;
};

// For each label met on the current row, the column of its last mark met there: what a label's own
// scan keeps as its last border met on the row. A slot of an earlier row counts as empty, so a new
// row starts empty without a clear. Labels of 8 bits index a table; wider ones an open-addressed
// table kept at least twice as large as the labels met on the row, from 4,096 slots or four a
// pixel of a narrower row up.
template <bool kDense>
class RowMarks {
public:
    explicit RowMarks(int cols, std::size_t labels) {
        std::size_t size = 16;
        if constexpr (kDense) {
            size = labels;
        } else {
            while (size < std::min<std::size_t>(4 * static_cast<std::size_t>(cols), 4096)) {
                size *= 2;
            }
        }
        slots_.assign(size, Slot{});
        mask_ = size - 1;
    }

    // The column of `label`'s last mark on row `y`, or -1 for none yet.
    [[nodiscard]] int column(std::int32_t label, int y) const noexcept {
        if constexpr (kDense) {
            const Slot& slot = slots_[static_cast<std::size_t>(label)];
            return slot.row == y ? slot.column : -1;
        }
        for (std::size_t i = home(label);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.row != y) return -1;
            if (slot.label == label) return slot.column;
        }
    }

    void set(std::int32_t label, int y, int column) {
        if constexpr (kDense) {
            slots_[static_cast<std::size_t>(label)] = Slot{label, y, column};
            return;
        }
        if (y != row_) {
            row_ = y;
            met_ = 0;
        }
        for (std::size_t i = home(label);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.row == y && slot.label != label) continue;
            const bool fresh = slot.row != y;
            slot = Slot{label, y, column};
            if (fresh && ++met_ * 2 > slots_.size()) grow(y);
            return;
        }
    }

private:
    struct Slot {
        std::int32_t label = 0;
        int row = -1;
        int column = 0;
    };

    [[nodiscard]] std::size_t home(std::int32_t label) const noexcept {
        return (static_cast<std::uint32_t>(label) * 0x9E3779B1U >> 7) & mask_;
    }

    // Twice the slots, holding the labels met on row `y`.
    void grow(int y) {
        std::vector<Slot> old(slots_.size() * 2, Slot{});
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.row != y) continue;
            std::size_t i = home(slot.label);
            while (slots_[i].row == y) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    int row_ = -1;         // the row met_ counts
    std::size_t met_ = 0;  // the labels met on that row
};

// The pieces in the order the pass meets them: each piece's label, first point and number of
// points, and the steps from each point to the next (a direction, 0 to 7, a byte each), all
// pieces' one after another: an eighth of the points' bytes while the order is not yet known.
struct MetPieces {
    // Blocks sized for an image of `pixels`: at most a piece a pixel, about two steps a pixel.
    explicit MetPieces(std::size_t pixels)
        : labels(pixels), firsts(pixels), counts(pixels), steps(2 * pixels) {}

    BlockArray<std::int32_t> labels;
    BlockArray<Point> firsts;
    BlockArray<std::uint32_t> counts;
    BlockArray<std::uint8_t> steps;
    std::uint64_t points = 0;
    std::uint64_t leftOut = 0;
};

template <typename Pixel>
class Tracer {
public:
    Tracer(const LabelImageView& view, const LabelTracing& tracing)
        : view_(view),
          rows_(view.rows),
          cols_(view.cols),
          minPoints_(tracing.minPoints),
          rowMarks_(view.cols, 256) {
        marks_.reserve(static_cast<std::size_t>(view.rows) * static_cast<std::size_t>(view.cols));
        preferLargePages(marks_);
        marks_.resize(marks_.capacity());
        for (std::size_t s = 0; s < 8; ++s) {
            step_[s] =
                static_cast<std::ptrdiff_t>(kDx[s]) * static_cast<std::ptrdiff_t>(sizeof(Pixel)) +
                static_cast<std::ptrdiff_t>(kDy[s]) * static_cast<std::ptrdiff_t>(view.rowBytes);
            markStep_[s] = static_cast<std::ptrdiff_t>(kDx[s]) +
                           static_cast<std::ptrdiff_t>(kDy[s]) * static_cast<std::ptrdiff_t>(cols_);
        }
    }

    // The raster pass: each row's runs of one label, an outer border traced where the label's own
    // scan would start one.
    Status pass(MetPieces& met) {
        InterruptionPoll poll;
        std::size_t work = 0;
        const auto stopWanted = [&] {
            if (work < kWorkPerPoll) return false;
            work = 0;
            return poll.stopWanted();
        };
        for (int y = 0; y < rows_; ++y) {
            work += static_cast<std::size_t>(cols_);
            if (stopWanted()) return Status::error(StatusKind::kInterrupted, "interrupted");
            const Pixel* row = rowOf(y);
            std::uint8_t* marks = markRow(y);
            int x = 0;
            while (x < cols_) {
                const Pixel value = row[x];
                if (value == 0) {
                    ++x;
                    continue;
                }
                if constexpr (std::is_signed_v<Pixel>) {
                    if (value < 0) return badPixel(x, y, value);
                } else if constexpr (sizeof(Pixel) == 4) {
                    if (value > 2147483647U) return badPixel(x, y, value);
                }
                const auto label =
                    static_cast<std::int32_t>(static_cast<std::make_unsigned_t<Pixel>>(value));
                const int start = x;
                while (x < cols_ && row[x] == value) ++x;
                // The run's first pixel is a border pixel of its label: traced already, or the
                // start of an outer border unless the label's last mark on the row is a positive
                // one (the run then lies within a piece already traced, and its scan skips it).
                int last = -1;
                if (marks[start] == 0) {
                    const int lnbd = rowMarks_.column(label, y);
                    if (lnbd < 0 || marks[lnbd] != kLeftMark) {
                        work += trace(start, y, value, label, met);
                        last = start;
                        if (stopWanted()) {
                            return Status::error(StatusKind::kInterrupted, "interrupted");
                        }
                    }
                }
                // Where the label's scan would note a mark: each change to a nonzero mark along
                // the run. (It also notes the last pixel of a run that ends on a positive mark,
                // which holds the mark already noted at that mark's start.)
                std::uint8_t previous = 0;
                for (int k = start; k < x; ++k) {
                    const std::uint8_t mark = marks[k];
                    if (mark != 0 && mark != previous) last = k;
                    previous = mark;
                }
                if (last >= 0) rowMarks_.set(label, y, last);
            }
        }
        return Status();
    }

private:
    [[nodiscard]] const Pixel* rowOf(int y) const noexcept {
        return reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(view_.data) +
                                              static_cast<std::size_t>(y) * view_.rowBytes);
    }
    [[nodiscard]] const Pixel* move(const Pixel* at, std::size_t s) const noexcept {
        return reinterpret_cast<const Pixel*>(reinterpret_cast<const unsigned char*>(at) +
                                              step_[s]);
    }
    [[nodiscard]] std::uint8_t* markRow(int y) noexcept {
        return marks_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(cols_);
    }
    // Whether (x, y) is in the image and holds `value`: outside it, as on OpenCV's zero border,
    // nothing is.
    [[nodiscard]] bool holds(int x, int y, Pixel value) const noexcept {
        return static_cast<unsigned>(x) < static_cast<unsigned>(cols_) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(rows_) && rowOf(y)[x] == value;
    }
    // Whether all eight neighbours of (x, y) are in the image.
    [[nodiscard]] bool inner(int x, int y) const noexcept {
        return static_cast<unsigned>(x - 1) < static_cast<unsigned>(cols_ - 2) &&
               static_cast<unsigned>(y - 1) < static_cast<unsigned>(rows_ - 2);
    }
    // The first direction from s + 1 on counter-clockwise whose neighbour of (x, y), at `at`,
    // holds `value`, less than s + 9 where that of s does; read without a bound check where
    // (x, y) is inner.
    [[nodiscard]] std::size_t nextHolding(int x, int y, const Pixel* at, std::size_t s,
                                          Pixel value) const noexcept {
        if (inner(x, y)) {
            const auto* base = reinterpret_cast<const unsigned char*>(at);
            do {
                ++s;
            } while (*reinterpret_cast<const Pixel*>(base + step_[s & 7]) != value);
        } else {
            do {
                ++s;
            } while (!holds(x + kDx[s & 7], y + kDy[s & 7], value));
        }
        return s;
    }

    // The outer border of the piece of `value` at (x0, y0), as the border follower walks it: the
    // first neighbour clockwise from the left, then on counter-clockwise from each point, each
    // point marked on the way.
    // Returns the number of points.
    std::size_t trace(int x0, int y0, Pixel value, std::int32_t label, MetPieces& met) {
        const std::size_t first = met.steps.size();
        const Pixel* at0 = rowOf(y0) + x0;
        std::uint8_t* mark0 = markRow(y0) + x0;
        // Clockwise from the left: directions 3, 2, 1, 0, 7, 6, 5, and the left is outside.
        std::size_t s = 4;
        if (inner(x0, y0)) {
            const auto* base = reinterpret_cast<const unsigned char*>(at0);
            do {
                s = (s - 1) & 7;
            } while (s != 4 && *reinterpret_cast<const Pixel*>(base + step_[s]) != value);
        } else {
            do {
                s = (s - 1) & 7;
            } while (s != 4 && !holds(x0 + kDx[s], y0 + kDy[s], value));
        }
        if (s == 4) {
            *mark0 = kRightMark;
        } else {
            const Pixel* at1 = move(at0, s);
            const Pixel* at3 = at0;
            std::uint8_t* mark3 = mark0;
            int x3 = x0;
            int y3 = y0;
            for (;;) {
                // Counter-clockwise from the direction it came from, which holds the piece.
                const std::size_t sEnd = s;
                s = nextHolding(x3, y3, at3, s, value) & 7;
                if (s - 1 < sEnd) {
                    *mark3 = kRightMark;  // the search passed the right neighbour, outside
                } else if (*mark3 == 0) {
                    *mark3 = kLeftMark;
                }
                const Pixel* at4 = move(at3, s);
                if (at4 == at0 && at3 == at1) break;
                met.steps.push(static_cast<std::uint8_t>(s));
                at3 = at4;
                mark3 += markStep_[s];
                x3 += kDx[s];
                y3 += kDy[s];
                s = (s + 4) & 7;
            }
        }
        const std::size_t count = met.steps.size() - first + 1;
        if (count < static_cast<std::size_t>(std::max(minPoints_, 0))) {
            met.steps.shrink(first);
            ++met.leftOut;
            return count;
        }
        if (count > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
        met.labels.push(label);
        met.firsts.push(Point(x0, y0));
        met.counts.push(static_cast<std::uint32_t>(count));
        met.points += count;
        return count;
    }

    const LabelImageView& view_;
    int rows_;
    int cols_;
    std::int32_t minPoints_;
    std::vector<std::uint8_t> marks_;
    RowMarks<sizeof(Pixel) == 1> rowMarks_;
    std::array<std::ptrdiff_t, 8> step_{};      // the bytes from a pixel to each neighbour
    std::array<std::ptrdiff_t, 8> markStep_{};  // the same in the mark plane
};

// Where each met piece goes in label order, stable (a label's pieces keep the order met): none
// moves (none is given) where the labels come in order already; labels no larger than the number of
// pieces and 2^16 are counted; others sorted as (label, index) pairs by the label's bytes.
std::optional<std::vector<std::uint32_t>> placesInLabelOrder(
    const BlockArray<std::int32_t>& labels) {
    const std::size_t n = labels.size();
    std::int32_t most = 0;
    bool inOrder = true;
    for (std::size_t i = 0; i < n; ++i) {
        inOrder = inOrder && labels[i] >= most;
        most = std::max(most, labels[i]);
    }
    if (inOrder) return std::nullopt;
    std::vector<std::uint32_t> place(n);
    if (static_cast<std::size_t>(most) <= n + 65536) {
        std::vector<std::uint32_t> next(static_cast<std::size_t>(most) + 1);
        for (std::size_t i = 0; i < n; ++i) ++next[static_cast<std::size_t>(labels[i])];
        std::uint32_t at = 0;
        for (std::uint32_t& count : next) at += std::exchange(count, at);
        for (std::size_t i = 0; i < n; ++i) place[i] = next[static_cast<std::size_t>(labels[i])]++;
        return place;
    }
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(labels[i])) << 32 | i;
    }
    {
        std::vector<std::uint64_t> spare(n);
        for (int shift = 32; shift < 64; shift += 8) {
            std::array<std::size_t, 256> counts{};
            for (const std::uint64_t key : keys) ++counts[(key >> shift) & 0xFF];
            if (std::find(counts.begin(), counts.end(), n) != counts.end()) continue;
            std::size_t at = 0;
            for (std::size_t& count : counts) at += std::exchange(count, at);
            for (const std::uint64_t key : keys) spare[counts[(key >> shift) & 0xFF]++] = key;
            keys.swap(spare);
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        place[static_cast<std::uint32_t>(keys[j])] = static_cast<std::uint32_t>(j);
    }
    return place;
}

// The points of met piece i, from its first point and its steps from the `from`th on, to `out`.
template <typename Out>
void decodePoints(const MetPieces& met, std::size_t i, std::size_t from, Out&& out) {
    Point at = met.firsts[i];
    out(at);
    met.steps.forEach(from, met.counts[i] - std::size_t{1}, [&](std::uint8_t step) {
        at += Point(kDx[step], kDy[step]);
        out(at);
    });
}

// The met pieces in label order. What is met is let go as soon as the order holds it, so that the
// pieces are held at most twice; their points are held once, and their steps beside them.
LabelRegions ordered(MetPieces& met) {
    const std::size_t n = met.labels.size();
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    const std::optional<std::vector<std::uint32_t>> place = placesInLabelOrder(met.labels);
    LabelRegions regions;
    regions.leftOut = met.leftOut;
    if (!place) {
        // Appended in turn: no pass of zeros first over memory written once.
        regions.labels.reserve(n);
        preferLargePages(regions.labels);
        regions.starts.reserve(n + 1);
        preferLargePages(regions.starts);
        regions.points.reserve(met.points);
        preferLargePages(regions.points);
        std::size_t from = 0;
        for (std::size_t i = 0; i < n; ++i) {
            regions.labels.push_back(met.labels[i]);
            regions.starts.push_back(regions.starts.back() + met.counts[i]);
            decodePoints(met, i, from, [&](Point p) { regions.points.push_back(p); });
            from += met.counts[i] - std::size_t{1};
        }
        return regions;
    }
    regions.labels.reserve(n);
    preferLargePages(regions.labels);
    regions.labels.resize(n);
    regions.starts.reserve(n + 1);
    preferLargePages(regions.starts);
    regions.starts.resize(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        regions.labels[(*place)[i]] = met.labels[i];
        regions.starts[(*place)[i] + std::size_t{1}] = met.counts[i];
    }
    met.labels.clear();
    for (std::size_t j = 0; j < n; ++j) regions.starts[j + 1] += regions.starts[j];
    regions.points.reserve(met.points);
    preferLargePages(regions.points);
    regions.points.resize(met.points);
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Point* out = regions.points.data() + regions.starts[(*place)[i]];
        decodePoints(met, i, from, [&](Point p) { *out++ = p; });
        from += met.counts[i] - std::size_t{1};
    }
    return regions;
}

template <typename Pixel>
Result<LabelRegions> traced(const LabelImageView& view, const LabelTracing& tracing) {
    assert(view.data != nullptr &&
           view.rowBytes >= static_cast<std::size_t>(view.cols) * sizeof(Pixel));
    MetPieces met(static_cast<std::size_t>(view.rows) * static_cast<std::size_t>(view.cols));
    {
        Tracer<Pixel> tracer(view, tracing);
        if (const Status status = tracer.pass(met); !status.ok()) return status;
    }
    return ordered(met);
}

}  // namespace

Result<LabelRegions> regionsFromLabels(const LabelImageView& labels, const LabelTracing& tracing) {
    if (labels.rows <= 0 || labels.cols <= 0) return LabelRegions{};
    switch (labels.pixel) {
        case LabelPixel::kUint8:
            return traced<std::uint8_t>(labels, tracing);
        case LabelPixel::kInt8:
            return traced<std::int8_t>(labels, tracing);
        case LabelPixel::kUint16:
            return traced<std::uint16_t>(labels, tracing);
        case LabelPixel::kInt16:
            return traced<std::int16_t>(labels, tracing);
        case LabelPixel::kUint32:
            return traced<std::uint32_t>(labels, tracing);
        case LabelPixel::kInt32:
            return traced<std::int32_t>(labels, tracing);
    }
    return LabelRegions{};
}

}  // namespace salient
