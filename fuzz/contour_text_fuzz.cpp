// libFuzzer target: the contour text reader on arbitrary bytes. The first byte picks a block size
// from 1 to 64, so numbers and white space straddle block boundaries; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "contour/contour_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t blockSize = 1 + data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const salient::ContourTextResult small = salient::readContourText(text, "fuzz", blockSize);
    const salient::ContourTextResult whole = salient::readContourText(text, "fuzz");
    // The block size must never change what is read.
    if (small.error != whole.error || small.contour != whole.contour) std::abort();
    if (whole.ok()) {
        const std::size_t expected = whole.count > 0 ? static_cast<std::size_t>(whole.count) : 0;
        if (whole.contour.size() != expected) std::abort();
    } else if (whole.error.rfind("Bad contour file fuzz: ", 0) != 0 || !whole.contour.empty()) {
        std::abort();
    }
    return 0;
}
