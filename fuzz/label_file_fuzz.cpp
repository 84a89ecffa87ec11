// libFuzzer target: any bytes as a label file, read from memory and from a file, within a pixel
// limit small enough that no header can ask for much memory. Both readings agree: the same
// pixels, or the same one line; a decoded image is within the limit and every sample is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_files.hpp"
#include "images/label_file.hpp"

#ifndef SALIENT_LABELS_MAX_PIXELS
#error "the build defines the fuzzed reading's pixel limit"
#endif

namespace {

constexpr std::uint64_t kMaxPixels = SALIENT_LABELS_MAX_PIXELS;

std::size_t sampleBytes(salient::LabelPixel pixel) {
    switch (pixel) {
        case salient::LabelPixel::kUint8:
        case salient::LabelPixel::kInt8:
            return 1;
        case salient::LabelPixel::kUint16:
        case salient::LabelPixel::kInt16:
            return 2;
        case salient::LabelPixel::kUint32:
        case salient::LabelPixel::kInt32:
            return 4;
    }
    std::abort();
}

// Whether the two readings tell one story: the same line, or the same image to the byte.
bool agree(const salient::Result<salient::LabelPixels>& memory,
           const salient::Result<salient::LabelPixels>& file) {
    if (memory.ok() != file.ok()) return false;
    if (!memory.ok()) return memory.message() == file.message();
    const salient::LabelImageView a = memory.value().view();
    const salient::LabelImageView b = file.value().view();
    if (a.rows != b.rows || a.cols != b.cols || a.pixel != b.pixel || a.rowBytes != b.rowBytes ||
        memory.value().pages != file.value().pages) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(a.rows) * a.rowBytes;
    return std::memcmp(a.data, b.data, bytes) == 0;
}

void check(const salient::Result<salient::LabelPixels>& read) {
    if (!read.ok()) {
        const std::string& line = read.message();
        if (line.empty() || line.find('\n') != std::string::npos) std::abort();
        return;
    }
    const salient::LabelImageView view = read.value().view();
    if (view.rows <= 0 || view.cols <= 0 || read.value().pages == 0) std::abort();
    if (static_cast<std::uint64_t>(view.rows) * static_cast<std::uint64_t>(view.cols) >
        kMaxPixels) {
        std::abort();
    }
    if (view.rowBytes != static_cast<std::size_t>(view.cols) * sampleBytes(view.pixel)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = salient::fuzzing::workDir() + "/labels";
    salient::fuzzing::writeWholeFile(path,
                                     std::string_view(reinterpret_cast<const char*>(data), size));
    // The first byte also picks a page, so that pages past the first are read too.
    const std::optional<std::uint32_t> page =
        size > 0 && data[0] % 4 != 0 ? std::optional<std::uint32_t>(data[0] % 4 - 1) : std::nullopt;
    const salient::LabelFileRequest request{.maxPixels = kMaxPixels, .page = page};
    salient::LabelFileReading memoryReading;
    salient::LabelFileReading fileReading;
    const salient::Result<salient::LabelPixels> memory =
        salient::decodeLabelBytes({data, size}, path, request, memoryReading);
    const salient::Result<salient::LabelPixels> file =
        salient::readLabelFile(path, request, fileReading);
    check(memory);
    if (!agree(memory, file)) std::abort();
    return 0;
}
