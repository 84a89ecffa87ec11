// The progress line a description program shows on a terminal: regions and points done, points per
// second and the time left, redrawn in place ("\r", the line, erase to its end) a few times a
// second and taken off ("\r\033[K") before each console line and at the end of the run. The line
// is one column narrower than the terminal, so that it never wraps; when the terminal is narrowed
// under it, a terminal that rewraps its rows (tmux, most emulators) has spread the line over
// several rows, and the redraw or the taking off starts that many rows up and erases to the end
// of the screen ("\033[NA", "\033[J").
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "describe/region_loop.hpp"

namespace salient {

// Where a run may draw its progress line: a terminal's stream and its width in columns (0 when
// unknown: the line is not shortened), asked of `width` before each redraw when it is given (a
// terminal can be resized during a run), else `columns`. Without a stream there is no line at all.
struct ProgressTerminal {
    std::ostream* stream = nullptr;
    std::int32_t columns = 0;
    std::function<std::int32_t()> width;
};

// std::cerr, its width read from standard error's terminal before each redraw, when standard error
// is a terminal; else no stream.
[[nodiscard]] ProgressTerminal standardErrorIfTerminal();

// The text of the line for `progress`, `seconds` after the first report: "R of N regions, P
// points", then ", X points/s" once time has passed, and ", about T left" once bytes are done and
// the region file's size is known.
[[nodiscard]] std::string progressText(const DescriptionProgress& progress, double seconds);

// One run's progress line. Without a terminal it does nothing and console() is the run's console
// itself.
class ProgressLine {
public:
    ProgressLine(std::ostream& console, ProgressTerminal terminal);
    // Takes the line off the terminal.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Where the run writes its console lines: with a terminal, a stream over the console that
    // takes the line off before anything reaches the console.
    [[nodiscard]] std::ostream& console() noexcept;
    // Whether there is a terminal to draw on.
    [[nodiscard]] bool active() const noexcept { return terminal_.stream != nullptr; }

    // Draws the first report at once and later ones at most every kRedrawInterval; the console
    // is flushed first, so that its lines reach a shared terminal before the line that follows.
    void report(const DescriptionProgress& progress);
    // Takes the line off the terminal when it is shown.
    void clear();
    // The end of a failed run: the line taken off, then the kit's wait for one character of
    // `input`; returns -1. fail() prints `line` on console() first.
    int endFailedRun(std::istream& input);
    int fail(std::istream& input, std::string_view line);
    // report() as the region loop calls it; empty without a terminal, so that the loop reports
    // nothing.
    [[nodiscard]] ProgressReport reporter();

    static constexpr std::chrono::milliseconds kRedrawInterval{250};

private:
    // Unbuffered: every character for the console goes through it, so the line is taken off
    // before the first of them reaches the console.
    class ClearingBuffer final : public std::streambuf {
    public:
        ClearingBuffer(std::streambuf* target, ProgressLine& line) : target_(target), line_(line) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        std::streambuf* target_;
        ProgressLine& line_;
    };
    using Clock = std::chrono::steady_clock;

    // The terminal's width now; 0 when unknown.
    [[nodiscard]] std::int32_t columnsNow() const;
    // What takes the cursor back to the start of the line drawn last, on a terminal of `columns`.
    [[nodiscard]] std::string backToLineStart(std::int32_t columns) const;

    std::ostream& console_;
    ProgressTerminal terminal_;
    ClearingBuffer buffer_;
    std::ostream clearing_;
    bool shown_ = false;
    std::size_t drawnLength_ = 0;  // of the line shown
    bool started_ = false;
    Clock::time_point start_{};
    Clock::time_point lastDrawn_{};
};

}  // namespace salient
