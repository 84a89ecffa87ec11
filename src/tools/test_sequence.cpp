// The test contour and its file. The file is small, so it is formatted in memory and handed to
// the system in one write whose outcome, and that of the close, are checked.
#include "tools/test_sequence.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string>


namespace salient {
namespace {

constexpr int kCentreX = 100;
constexpr int kCentreY = 100;
constexpr double kRadius = 50.0;
constexpr double kPi = 3.141592653589793;

void appendNumber(std::string& text, int value, char after) {
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    *end++ = after;
    text.append(digits, end);
}

std::string formatContourText(const Contour& contour) {
    std::string text;
    appendNumber(text, static_cast<int>(contour.size()), '\n');
    for (const Point& point : contour) {
        appendNumber(text, point.x, ' ');
        appendNumber(text, point.y, ' ');
    }
    return text;
}

bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd, p, left);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

Contour makeTestSequence() {
    Contour contour;
    contour.reserve(kTestSequencePointCount);
    for (int i = 0; i < kTestSequencePointCount; ++i) {
        const double angle = ((static_cast<double>(i) / kTestSequencePointCount) * 2) * kPi;
        // The casts truncate toward zero, as the file's points are defined: -1.57 becomes -1.
        contour.emplace_back(kCentreX + static_cast<int>(std::cos(angle) * kRadius),
                             kCentreY + static_cast<int>(std::sin(angle) * kRadius));
    }
    return contour;
}

int writeTestSequence(std::ostream& console) {
    const std::string text = formatContourText(makeTestSequence());
    // "w+": created if absent, emptied if present.
    const int fd = ::open(kTestSequenceFileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        console << "Cannot open file " << kTestSequenceFileName << " for writing\n";
        return -1;
    }
    const bool written = writeAll(fd, text);
    if (::close(fd) != 0 || !written) {
        console << "Cannot write file " << kTestSequenceFileName << '\n';
        return -1;
    }
    return 0;
}

}  // namespace salient
