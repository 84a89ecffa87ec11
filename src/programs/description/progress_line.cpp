// The progress line of the description runs.
#include "programs/progress_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <iostream>
#include <utility>

#include "kit/program_entry.hpp"

namespace salient {

namespace {

// Keeps one status line on a terminal without letting it mix with the console's text. report()
// draws the line and sets shown_; clear() erases it and resets shown_. ClearingBuffer calls
// clear() before it passes characters on, so text written through console() starts on an empty
// row. Without a terminal, report() returns early, reporter() gives an empty function and
// console() is the plain stream.
constexpr const char* kClearLine = "\r\033[K";

// "5 s", "3 min 5 s", "2 h 5 min".
std::string durationText(double seconds) {
    // Rounding comes before the choice of unit, so 59.6 becomes 60 and prints as "1 min 0 s", not
    // "60 s".
    const auto whole = static_cast<std::int64_t>(std::llround(seconds));
    if (whole < 60) return std::to_string(whole) + " s";
    if (whole < 3600) {
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    }
    return std::to_string(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

}  // namespace

ProgressLine::ClearingBuffer::int_type ProgressLine::ClearingBuffer::overflow(int_type c) {
    // An end-of-file argument carries no character to write, so the line stays up and a value
    // other than eof reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    line_.clear();
    return target_ != nullptr ? target_->sputc(traits_type::to_char_type(c)) : traits_type::eof();
}

std::streamsize ProgressLine::ClearingBuffer::xsputn(const char* s, std::streamsize n) {
    line_.clear();
    return target_ != nullptr ? target_->sputn(s, n) : 0;
}

// A flush brings no new text, so it is passed on without taking the line off.
int ProgressLine::ClearingBuffer::sync() { return target_ != nullptr ? target_->pubsync() : -1; }

ProgressTerminal standardErrorIfTerminal() {
    if (::isatty(STDERR_FILENO) != 1) return {};
    return {.stream = &std::cerr, .width = [] {
                winsize size{};
                const bool known = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0;
                return known ? std::int32_t{size.ws_col} : std::int32_t{0};
            }};
}

std::string progressText(const DescriptionProgress& progress, double seconds) {
    std::string text = std::to_string(progress.regionsDone) + " of " +
                       std::to_string(progress.numRegions) + " regions, " +
                       std::to_string(progress.pointsDone) + " points";
    if (seconds > 0) {
        text += ", " +
                std::to_string(std::llround(static_cast<double>(progress.pointsDone) / seconds)) +
                " points/s";
        if (progress.recordBytes && *progress.recordBytes > 0 && progress.bytesDone > 0) {
            // The time left assumes the rest goes at the average speed so far: 250 of 1000 bytes
            // done in 10 seconds gives 10 * 750 / 250, so "30 s". The checks above keep the
            // divisor from being zero.
            const double done = static_cast<double>(progress.bytesDone);
            const double left = static_cast<double>(*progress.recordBytes) - done;
            if (left >= 0) text += ", about " + durationText(seconds * left / done) + " left";
        }
    }
    return text;
}

ProgressLine::ProgressLine(std::ostream& console, ProgressTerminal terminal)
    : console_(console),
      terminal_(std::move(terminal)),
      buffer_(console.rdbuf(), *this),
      clearing_(&buffer_) {}

ProgressLine::~ProgressLine() { clear(); }

std::ostream& ProgressLine::console() noexcept { return active() ? clearing_ : console_; }

void ProgressLine::report(const DescriptionProgress& progress) {
    if (!active()) return;
    const Clock::time_point now = Clock::now();
    if (!started_) {
        started_ = true;
        start_ = now;
    } else if (now - lastDrawn_ < kRedrawInterval) {
        return;
    }
    lastDrawn_ = now;
    std::string text = progressText(progress, std::chrono::duration<double>(now - start_).count());
    const std::int32_t columns = columnsNow();
    // A line as wide as the terminal would wrap, and "\r" would then go back to its second row.
    if (columns > 0 && text.size() >= static_cast<std::size_t>(columns)) {
        text.resize(static_cast<std::size_t>(columns) - 1);
    }
    const std::string back = backToLineStart(columns);
    console_.flush();
    *terminal_.stream << back << text << (back.size() > 1 ? "\033[J" : "\033[K") << std::flush;
    shown_ = true;
    drawnLength_ = text.size();
}

std::int32_t ProgressLine::columnsNow() const {
    const std::int32_t columns = terminal_.width ? terminal_.width() : terminal_.columns;
    return columns > 0 ? columns : 0;
}

std::string ProgressLine::backToLineStart(std::int32_t columns) const {
    // A line drawn on a wider terminal fills (length - 1) / columns more rows once rewrapped.
    const std::size_t rowsAbove = shown_ && columns > 0 && drawnLength_ > 0
                                      ? (drawnLength_ - 1) / static_cast<std::size_t>(columns)
                                      : 0;
    if (rowsAbove == 0) return "\r";
    return "\r\033[" + std::to_string(rowsAbove) + "A";
}

ProgressReport ProgressLine::reporter() {
    if (!active()) return nullptr;
    // The function holds this, so the ProgressLine must outlive any loop that calls it.
    return [this](const DescriptionProgress& progress) { report(progress); };
}

void ProgressLine::clear() {
    if (!shown_) return;
    const std::string back = backToLineStart(columnsNow());
    shown_ = false;
    drawnLength_ = 0;
    if (back.size() > 1) {
        *terminal_.stream << back << "\033[J" << std::flush;
    } else {
        *terminal_.stream << kClearLine << std::flush;
    }
}

int ProgressLine::endFailedRun(std::istream& input) {
    // Needed here because the flush in the kit's ending does not take the line off by itself.
    clear();
    return salient::endFailedRun(FailedRunEnd::kAfterOneCharacter, console(), input);
}

int ProgressLine::fail(std::istream& input, std::string_view line) {
    console() << line << '\n';
    return endFailedRun(input);
}

}  // namespace salient
