// The regions of a label image in one raster pass for all labels: each label's outer borders traced
// on the image itself with "pixel == label" as the foreground, one plane of border marks shared by
// every label, and the pieces put in label order at the end.
//
// The border follower reads a pixel's neighbours without a bound check where all eight lie in
// the image, and it knows that without tracking its column and row: from a pixel m >= 0 columns
// and rows within the inner ones (those with 1 <= x <= cols - 2 and 1 <= y <= rows - 2), a step
// moves one column and one row at most, so the next m pixels it reaches are inner too. It finds
// the column and row again from the mark's index only when that count runs out, and searches with
// the bound check on pixels that are not inner, as before: each search reads the same neighbours
// in the same order and stops at the same one.
#include "labels/label_regions.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "io/interruption.hpp"
#include "label_pixels.hpp"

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
// A negative mark too, on a piece of one pixel that is kept: such pieces are found again by their
// marks, so the pass holds nothing else of them.
constexpr std::uint8_t kSinglePiece = 3;

// About how many pixels scanned and points traced between two questions to the InterruptionPoll:
// a few hundred microseconds of work (one piece's border can span the image).
constexpr std::size_t kWorkPerPoll = std::size_t{1} << 16;

using label_pixels::badPixel;
using label_pixels::isNoLabel;
using label_pixels::kDx;
using label_pixels::kDy;
using label_pixels::labelOf;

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

    [[gnu::always_inline]] void push(const T& value) {
        if (cursor_ == end_) nextBlock();
        *cursor_++ = value;
        ++size_;
    }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    // Where the next value goes and where its block ends, for a writer that puts values in
    // [cursor(), blockEnd()) itself and then says how far it came with advanceTo (push starts the
    // next block).
    [[nodiscard]] T* cursor() noexcept { return cursor_; }
    [[nodiscard]] T* blockEnd() noexcept { return end_; }
    void advanceTo(T* cursor) noexcept {
        size_ += static_cast<std::size_t>(cursor - cursor_);
        cursor_ = cursor;
    }
    // Drops what was pushed after the first `size` values; the blocks stay for reuse.
    void shrink(std::size_t size) noexcept {
        if (size == size_) return;
        size_ = size;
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
    std::size_t size_ = 0;
    T* cursor_ = nullptr;
    T* end_ = nullptr;
};

// For each label met on the current row, the column of its last mark met there: what a label's own
// scan keeps as its last border met on the row. A slot of an earlier row counts as empty, so a new
// row starts empty without a clear. Labels of 8 and 16 bits index a table; wider ones an
// open-addressed table kept at least twice as large as the labels met on the row, from 4,096 slots
// or four a pixel of a narrower row up.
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
        if (row_ != y) return -1;  // nothing noted on the row yet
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

// How the pass holds each met piece's first point and the end of its steps. Most images hold
// them in 4 bytes each: a coordinate fits 16 bits where rows and columns are at most 65,536, and
// a step count 32 bits where the image has fewer than 2^29 pixels, since a trace takes at most 8
// steps from a pixel (its follower never repeats a pixel and the direction it came from before it
// ends). Larger images take 8 bytes each.
struct CompactPieces {
    struct First {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        First() = default;
        First(int x0, int y0)
            : x(static_cast<std::uint16_t>(x0)), y(static_cast<std::uint16_t>(y0)) {}
        [[nodiscard]] Point point() const noexcept { return Point(x, y); }
    };
    using StepEnd = std::uint32_t;
    using Entry = std::uint32_t;
    [[nodiscard]] static bool holds(const LabelImageView& view) noexcept {
        return view.rows <= 65536 && view.cols <= 65536 &&
               static_cast<std::uint64_t>(view.rows) * static_cast<std::uint64_t>(view.cols) <
                   (std::uint64_t{1} << 29);
    }
};
struct WidePieces {
    struct First {
        Point p;
        First() = default;
        First(int x0, int y0) : p(x0, y0) {}
        [[nodiscard]] Point point() const noexcept { return p; }
    };
    using StepEnd = std::uint64_t;
    using Entry = std::uint64_t;
};

// The pieces in the order the pass meets them: each piece's first point and where its steps end,
// and the steps from each point to the next (a direction, 0 to 7, a byte each), all pieces' one
// after another: an eighth of the points' bytes while the order is not yet known. A piece's label
// is the image's pixel at its first point, so it is not held twice; the pass notes only whether
// the labels came in ascending order and the largest.
template <typename Layout>
struct MetPieces {
    using First = typename Layout::First;
    using StepEnd = typename Layout::StepEnd;

    // Blocks sized for an image of `pixels`: at most a piece a pixel, about two steps a pixel.
    explicit MetPieces(std::size_t pixels) : firsts(pixels), stepEnds(pixels), steps(2 * pixels) {}

    [[nodiscard]] std::size_t size() const noexcept { return firsts.size() + singles; }
    [[nodiscard]] std::uint64_t stepBegin(std::size_t i) const noexcept {
        return i == 0 ? 0 : stepEnds[i - 1];
    }
    [[gnu::always_inline]] void noteLabel(std::int32_t label) noexcept {
        inOrder = inOrder && label >= mostLabel;
        mostLabel = std::max(mostLabel, label);
    }

    BlockArray<First> firsts;
    BlockArray<StepEnd> stepEnds;
    BlockArray<std::uint8_t> steps;
    std::uint64_t singles = 0;  // pieces of one pixel, marked kSinglePiece and not held here
    std::uint64_t points = 0;
    std::uint64_t leftOut = 0;
    std::int32_t mostLabel = 0;
    bool inOrder = true;
};

template <typename Pixel, typename Layout>
class Tracer {
public:
    Tracer(const LabelImageView& view, const LabelTracing& tracing)
        : view_(view),
          rows_(view.rows),
          cols_(view.cols),
          minPoints_(tracing.minPoints),
          rowMarks_(view.cols, std::size_t{1} << (8 * std::min<std::size_t>(sizeof(Pixel), 2))) {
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

    // The border marks, once the pass is over.
    [[nodiscard]] std::vector<std::uint8_t> releaseMarks() && { return std::move(marks_); }

    // The raster pass: each row's runs of one label, an outer border traced where the label's own
    // scan would start one.
    Status pass(MetPieces<Layout>& met) {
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
                if (isNoLabel(value)) return badPixel(x, y, value);
                const auto label = labelOf(value);
                const int start = x;
                while (x < cols_ && row[x] == value) ++x;
                // The run's first pixel is a border pixel of its label: traced already, or the
                // start of an outer border unless the label's last mark on the row is a positive
                // one (the run then lies within a piece already traced, and its scan skips it).
                int last = -1;
                bool traced = false;
                if (marks[start] == 0) {
                    const int lnbd = rowMarks_.column(label, y);
                    if (lnbd < 0 || marks[lnbd] != kLeftMark) {
                        work += trace(start, y, value, label, met);
                        last = start;
                        traced = true;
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
                // After a trace the label's last mark said "no piece around"; a negative mark
                // says the same, and the marks of finished traces never change, so only a
                // positive one needs noting then (most one-pixel pieces end here).
                if (last >= 0 && !(traced && marks[last] != kLeftMark)) {
                    rowMarks_.set(label, y, last);
                }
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
    // The address `bytes` from `p`, for a prefetch only: it may lie outside the image, where
    // pointer arithmetic would not be defined, so it is reckoned as an integer.
    [[nodiscard]] static const void* ahead(const void* p, std::ptrdiff_t bytes) noexcept {
        const std::uintptr_t at =
            reinterpret_cast<std::uintptr_t>(p) + static_cast<std::uintptr_t>(bytes);
        return reinterpret_cast<const void*>(at);  // NOLINT(performance-no-int-to-ptr)
    }
    // The outer border of the piece of `value` at (x0, y0), as the border follower walks it: the
    // first neighbour clockwise from the left, then on counter-clockwise from each point, each
    // point marked on the way.
    // Returns the number of points.
    std::size_t trace(int x0, int y0, Pixel value, std::int32_t label, MetPieces<Layout>& met) {
        const std::size_t first = met.steps.size();
        const Pixel* at0 = rowOf(y0) + x0;
        std::uint8_t* mark0 = markRow(y0) + x0;
        // Clockwise from the left: directions 3, 2, 1, 0, 7, 6, 5, and the left is outside.
        std::size_t s = 4;
        if (inner(x0, y0)) {
            // Most pixels of images of tiny pieces have no neighbour of their label: all seven
            // looked at together first, without a branch each.
            const Pixel* up = move(at0, 2);
            const Pixel* down = move(at0, 6);
            if ((up[-1] == value) | (up[0] == value) | (up[1] == value) | (at0[1] == value) |
                (down[-1] == value) | (down[0] == value) | (down[1] == value)) {
                const auto* base = reinterpret_cast<const unsigned char*>(at0);
                do {
                    s = (s - 1) & 7;
                } while (s != 4 && *reinterpret_cast<const Pixel*>(base + step_[s]) != value);
            }
        } else {
            do {
                s = (s - 1) & 7;
            } while (s != 4 && !holds(x0 + kDx[s], y0 + kDy[s], value));
        }
        if (s == 4) {
            if (minPoints_ > 1) {
                *mark0 = kRightMark;
                ++met.leftOut;
            } else {
                *mark0 = kSinglePiece;
                ++met.singles;
                ++met.points;
                met.noteLabel(label);
            }
            return 1;
        }
        follow(at0, mark0, s, value, met);
        const std::size_t count = met.steps.size() - first + 1;
        if (count < static_cast<std::size_t>(std::max(minPoints_, 0))) {
            met.steps.shrink(first);
            ++met.leftOut;
            return count;
        }
        met.firsts.push(typename Layout::First(x0, y0));
        met.stepEnds.push(static_cast<typename Layout::StepEnd>(met.steps.size()));
        met.noteLabel(label);
        met.points += count;
        return count;
    }

    // The border from the start point at pixel0 (its mark at mark0) on, its first step in
    // direction s: each point marked and each step appended to met.steps, up to the step that
    // would come back to the first one. Out of line, so that the raster pass, into which trace is
    // inlined, keeps its registers; a piece of one pixel ends in trace without coming here.
    [[gnu::noinline]] void follow(const Pixel* pixel0, std::uint8_t* mark0, std::size_t s,
                                  Pixel value, MetPieces<Layout>& met) {
        // The follower's state in locals: the marks and steps it writes are bytes, which could
        // alias any member, so members read in the loop would be read again each step.
        const std::array<std::ptrdiff_t, 8> step = step_;
        const std::array<std::ptrdiff_t, 8> markStep = markStep_;
        std::uint8_t* const markBase = marks_.data();
        const auto cols = static_cast<std::ptrdiff_t>(cols_);
        const auto rows = static_cast<std::ptrdiff_t>(rows_);
        std::uint8_t* cursor = met.steps.cursor();
        std::uint8_t* blockEnd = met.steps.blockEnd();
        const auto* at0 = reinterpret_cast<const unsigned char*>(pixel0);
        const auto* at1 = at0 + step[s];
        const auto* at3 = at0;
        std::uint8_t* mark3 = mark0;
        // How many more steps stay on inner pixels: a step moves a column and a row at most, so
        // from a pixel m columns and rows within the inner ones, the next m steps do. At zero
        // the pixel's column and row are found again from its mark's index.
        std::ptrdiff_t innerSteps = 0;
        for (;;) {
            // Counter-clockwise from the direction it came from, which holds the piece.
            const std::size_t sEnd = s;
            if (innerSteps == 0) {
                const std::ptrdiff_t index = mark3 - markBase;
                const std::ptrdiff_t y3 = index / cols;
                const std::ptrdiff_t x3 = index - y3 * cols;
                innerSteps =
                    std::min(std::min(x3 - 1, cols - 2 - x3), std::min(y3 - 1, rows - 2 - y3));
                if (innerSteps < 0) {
                    innerSteps = 0;
                    const auto x = static_cast<int>(x3);
                    const auto y = static_cast<int>(y3);
                    do {
                        ++s;
                    } while (!holds(x + kDx[s & 7], y + kDy[s & 7], value));
                } else {
                    ++innerSteps;
                }
            }
            if (innerSteps > 0) {
                --innerSteps;
                do {
                    ++s;
                } while (*reinterpret_cast<const Pixel*>(at3 + step[s & 7]) != value);
            }
            s &= 7;
            if (s - 1 < sEnd) {
                *mark3 = kRightMark;  // the search passed the right neighbour, outside
            } else if (*mark3 == 0) {
                *mark3 = kLeftMark;
            }
            const auto* at4 = at3 + step[s];
            if (at4 == at0 && at3 == at1) break;
            if (cursor == blockEnd) {
                met.steps.advanceTo(cursor);
                met.steps.push(static_cast<std::uint8_t>(s));
                cursor = met.steps.cursor();
                blockEnd = met.steps.blockEnd();
            } else {
                *cursor++ = static_cast<std::uint8_t>(s);
            }
            at3 = at4;
            mark3 += markStep[s];
            // Where the border runs on as it came, the pixels and marks four steps on: along a
            // border across the rows each step reaches a row whose lines are not in the cache.
            // A hint only, which reads nothing the trace uses and never faults.
            __builtin_prefetch(ahead(at4, 4 * step[s]));
            __builtin_prefetch(ahead(mark3, 4 * markStep[s]));
            s = (s + 4) & 7;
        }
        met.steps.advanceTo(cursor);
    }

    const LabelImageView& view_;
    int rows_;
    int cols_;
    std::int32_t minPoints_;
    std::vector<std::uint8_t> marks_;
    RowMarks<sizeof(Pixel) <= 2> rowMarks_;
    std::array<std::ptrdiff_t, 8> step_{};      // the bytes from a pixel to each neighbour
    std::array<std::ptrdiff_t, 8> markStep_{};  // the same in the mark plane
};

// A piece in label order: a met piece's index, or (with kSingleTag) the pixel index y * cols + x
// of a piece of one pixel.
template <typename Layout>
constexpr typename Layout::Entry kSingleTag =
    typename Layout::Entry{1} << (8 * sizeof(typename Layout::Entry) - 1);

// The column and row of pixel index `p` of a row of `cols`: for the compact layout (p < 2^29,
// cols <= 2^16) by a multiply with m = ceil(2^32 / cols), whose quotient is the true one or one
// more (its error p * (m - 2^32 / cols) / 2^32 is below 2^29 / 2^32), so one step back mends it.
template <typename Layout>
class PixelIndex {
public:
    explicit PixelIndex(int cols)
        : cols_(static_cast<std::uint64_t>(cols)),
          m_(((std::uint64_t{1} << 32) + cols_ - 1) / cols_) {}

    [[nodiscard]] Point point(std::uint64_t p) const noexcept {
        std::uint64_t y = 0;
        if constexpr (std::is_same_v<Layout, CompactPieces>) {
            y = p * m_ >> 32;
            if (y * cols_ > p) --y;
        } else {
            y = p / cols_;
        }
        return Point(static_cast<std::int32_t>(p - y * cols_), static_cast<std::int32_t>(y));
    }

private:
    std::uint64_t cols_;
    std::uint64_t m_;
};

template <typename Pixel>
[[nodiscard]] std::int32_t labelAt(const LabelImageView& view, Point p) noexcept {
    const auto* row = reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(view.data) +
                                                     static_cast<std::size_t>(p.y) * view.rowBytes);
    return labelOf(row[static_cast<std::size_t>(p.x)]);
}

// The bytes of `word` that equal kSinglePiece, as their top bits (exactly: no borrow runs on).
[[nodiscard]] constexpr std::uint64_t singleBytes(std::uint64_t word) noexcept {
    constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t t = word ^ (0x0101010101010101ULL * kSinglePiece);
    return ~(((t & kLow) + kLow) | t | kLow);
}

// Calls visit(entry, label, first point) for every piece in the order the pass met them: the held
// pieces merged, by their first pixels in row order, with the pieces of one pixel found again in
// the marks.
template <typename Pixel, typename Layout, typename Visit>
void forEachMet(const LabelImageView& view, const MetPieces<Layout>& met,
                const std::vector<std::uint8_t>& marks, Visit&& visit) {
    using Entry = typename Layout::Entry;
    const std::size_t held = met.firsts.size();
    if (met.singles == 0) {
        for (std::size_t i = 0; i < held; ++i) {
            const Point first = met.firsts[i].point();
            visit(static_cast<Entry>(i), labelAt<Pixel>(view, first), first);
        }
        return;
    }
    const auto cols = static_cast<std::size_t>(view.cols);
    std::size_t m = 0;
    Point next = held > 0 ? met.firsts[0].point() : Point(0, view.rows);
    // The held pieces before column `x` of row `y`.
    const auto heldBefore = [&](int x, int y) {
        while (next.y == y && next.x < x) {
            visit(static_cast<Entry>(m), labelAt<Pixel>(view, next), next);
            ++m;
            next = m < held ? met.firsts[m].point() : Point(0, view.rows);
        }
    };
    for (int y = 0; y < view.rows; ++y) {
        const std::uint8_t* row = marks.data() + static_cast<std::size_t>(y) * cols;
        const auto* pixels =
            reinterpret_cast<const Pixel*>(static_cast<const unsigned char*>(view.data) +
                                           static_cast<std::size_t>(y) * view.rowBytes);
        const auto single = [&](std::size_t x) {
            heldBefore(static_cast<int>(x), y);
            visit(kSingleTag<Layout> | static_cast<Entry>(static_cast<std::size_t>(y) * cols + x),
                  labelOf(pixels[x]), Point(static_cast<std::int32_t>(x), y));
        };
        std::size_t x = 0;
        for (; x + 8 <= cols; x += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, row + x, sizeof word);
            for (std::uint64_t found = singleBytes(word); found != 0; found &= found - 1) {
                single(x + static_cast<std::size_t>(std::countr_zero(found)) / 8);
            }
        }
        for (; x < cols; ++x) {
            if (row[x] == kSinglePiece) single(x);
        }
        heldBefore(view.cols, y);
    }
}

// Appends to a vector through a small buffer, so that the vector's memory is written once, with
// no pass of zeros first and no check of its capacity a value.
template <typename T>
class Appending {
public:
    explicit Appending(std::vector<T>& out) : out_(out) {}
    Appending(const Appending&) = delete;
    Appending& operator=(const Appending&) = delete;
    ~Appending() = default;

    [[gnu::always_inline]] void put(const T& value) {
        if (held_ == buffer_.size()) flush();
        buffer_[held_++] = value;
    }
    void flush() {
        out_.insert(out_.end(), buffer_.begin(),
                    buffer_.begin() + static_cast<std::ptrdiff_t>(held_));
        held_ = 0;
    }

private:
    std::vector<T>& out_;
    std::array<T, 1024> buffer_;
    std::size_t held_ = 0;
};

// The met pieces in label order, stable (a label's pieces keep the order met), each written in
// turn. Where the labels came in order already they are written as met; else labels no larger than
// the number of pieces and 2^16 are counted, and others sorted as (label, place met) pairs by the
// label's bytes, into the order of the pieces' entries. The met pieces are held beside them.
template <typename Pixel, typename Layout>
LabelRegions ordered(const LabelImageView& view, const MetPieces<Layout>& met,
                     std::vector<std::uint8_t> marks) {
    using Entry = typename Layout::Entry;
    const std::size_t n = met.size();
    if (n > std::numeric_limits<std::uint32_t>::max() ||
        n >= static_cast<std::size_t>(kSingleTag<Layout>)) {
        throw std::bad_alloc();
    }
    LabelRegions regions;
    regions.leftOut = met.leftOut;
    regions.labels.reserve(n);
    preferLargePages(regions.labels);
    regions.starts.reserve(n + 1);
    preferLargePages(regions.starts);
    regions.points.reserve(met.points);
    preferLargePages(regions.points);
    Appending<Point> points(regions.points);
    Appending<std::int32_t> outLabels(regions.labels);
    Appending<std::uint64_t> outStarts(regions.starts);
    std::uint64_t written = 0;
    const auto write = [&](Entry entry, std::int32_t label, Point first) {
        outLabels.put(label);
        points.put(first);
        ++written;
        if ((entry & kSingleTag<Layout>) == 0) {
            const auto i = static_cast<std::size_t>(entry);
            const std::uint64_t begin = met.stepBegin(i);
            const std::uint64_t steps = met.stepEnds[i] - begin;
            Point at = first;
            met.steps.forEach(begin, steps, [&](std::uint8_t step) {
                at += Point(kDx[step], kDy[step]);
                points.put(at);
            });
            written += steps;
        }
        outStarts.put(written);
    };
    const auto flush = [&] {
        points.flush();
        outLabels.flush();
        outStarts.flush();
    };
    if (met.inOrder) {
        forEachMet<Pixel>(view, met, marks, write);
        flush();
        return regions;
    }

    // Each piece written from its entry, with its label: the image's pixel at a held piece's
    // first point, and for a piece of one pixel its pixel index's column and row.
    const PixelIndex<Layout> pixelIndex(view.cols);
    const auto writeEntry = [&](Entry entry, std::int32_t label) {
        const Point first = (entry & kSingleTag<Layout>) != 0
                                ? pixelIndex.point(entry & ~kSingleTag<Layout>)
                                : met.firsts[static_cast<std::size_t>(entry)].point();
        write(entry, label, first);
    };
    const auto most = static_cast<std::size_t>(met.mostLabel);
    if (most <= n + 65536) {
        std::vector<std::uint32_t> next(most + 1);
        forEachMet<Pixel>(view, met, marks, [&](Entry, std::int32_t label, Point) {
            ++next[static_cast<std::size_t>(label)];
        });
        std::uint32_t at = 0;
        for (std::uint32_t& count : next) at += std::exchange(count, at);
        std::vector<Entry> order;
        order.reserve(n);
        preferLargePages(order);
        order.resize(n);
        forEachMet<Pixel>(view, met, marks, [&](Entry entry, std::int32_t label, Point) {
            order[next[static_cast<std::size_t>(label)]++] = entry;
        });
        // The marks are done with: their memory can serve the regions. Each label's entries now
        // end where next says, so the labels follow from it in turn.
        std::vector<std::uint8_t>().swap(marks);
        std::size_t label = 0;
        for (std::size_t j = 0; j < n; ++j) {
            while (next[label] <= j) ++label;
            writeEntry(order[j], static_cast<std::int32_t>(label));
        }
    } else {
        std::vector<std::uint64_t> keys;
        keys.reserve(n);
        std::vector<Entry> metOrder;
        metOrder.reserve(n);
        forEachMet<Pixel>(view, met, marks, [&](Entry entry, std::int32_t label, Point) {
            keys.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(label)) << 32 |
                           keys.size());
            metOrder.push_back(entry);
        });
        std::vector<std::uint8_t>().swap(marks);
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
        for (const std::uint64_t key : keys) {
            writeEntry(metOrder[static_cast<std::uint32_t>(key)],
                       static_cast<std::int32_t>(key >> 32));
        }
    }
    flush();
    return regions;
}

template <typename Pixel, typename Layout>
Result<LabelRegions> tracedAs(const LabelImageView& view, const LabelTracing& tracing) {
    MetPieces<Layout> met(static_cast<std::size_t>(view.rows) *
                          static_cast<std::size_t>(view.cols));
    std::vector<std::uint8_t> marks;
    {
        Tracer<Pixel, Layout> tracer(view, tracing);
        if (const Status status = tracer.pass(met); !status.ok()) return status;
        // The marks are read again only to find the pieces of one pixel.
        if (met.singles > 0) marks = std::move(tracer).releaseMarks();
    }
    return ordered<Pixel, Layout>(view, met, std::move(marks));
}

template <typename Pixel>
Result<LabelRegions> traced(const LabelImageView& view, const LabelTracing& tracing) {
    assert(view.data != nullptr &&
           view.rowBytes >= static_cast<std::size_t>(view.cols) * sizeof(Pixel));
    if (CompactPieces::holds(view)) return tracedAs<Pixel, CompactPieces>(view, tracing);
    return tracedAs<Pixel, WidePieces>(view, tracing);
}

}  // namespace

Result<LabelRegions> regionsFromLabels(const LabelImageView& labels, const LabelTracing& tracing) {
    if (labels.rows <= 0 || labels.cols <= 0) return LabelRegions{};
    return label_pixels::withPixelType(
        labels.pixel, [&](auto pixel) { return traced<decltype(pixel)>(labels, tracing); });
}

}  // namespace salient
