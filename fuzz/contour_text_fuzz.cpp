// libFuzzer target: the contour text reader on arbitrary bytes, on every path the processor
// supports. The first byte picks a block size from 1 to 64, so numbers and white space straddle
// block boundaries; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "contour/contour_text.hpp"

namespace {

bool same(const salient::Result<salient::ContourText>& a,
          const salient::Result<salient::ContourText>& b) {
    if (a.ok() != b.ok()) return false;
    if (!a.ok()) return a.message() == b.message();
    return a.value().count == b.value().count && a.value().contour == b.value().contour &&
           a.value().rest.kind == b.value().rest.kind &&
           a.value().rest.numbers == b.value().rest.numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t blockSize = 1 + data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    // The scalar path takes no shortcut: every other path, in any block size, must read the
    // same points and what follows them, and give the same message.
    const salient::Result<salient::ContourText> whole = salient::readContourText(
        text, "fuzz", salient::kContourTextBlockSize, salient::ContourTextKernel::kScalar);
    for (const salient::ContourTextKernel path :
         {salient::ContourTextKernel::kScalar, salient::ContourTextKernel::kWord,
          salient::ContourTextKernel::kAvx2}) {
        if (!salient::isKernelSupported(path)) continue;
        if (!same(whole, salient::readContourText(text, "fuzz", blockSize, path))) std::abort();
        if (path != salient::ContourTextKernel::kScalar &&
            !same(whole,
                  salient::readContourText(text, "fuzz", salient::kContourTextBlockSize, path))) {
            std::abort();
        }
    }
    if (whole.ok()) {
        const salient::ContourText& read = whole.value();
        const std::size_t expected = read.count > 0 ? static_cast<std::size_t>(read.count) : 0;
        if (read.contour.size() != expected) std::abort();
    } else if (whole.message().rfind("Bad contour file fuzz: ", 0) != 0) {
        std::abort();
    }
    return 0;
}
