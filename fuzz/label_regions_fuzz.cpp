// libFuzzer target: regions-from-labels run in-process on arbitrary bytes as its label image,
// within a pixel limit small enough that no header can ask for much memory. A run ends either with
// 0, nothing printed and a region file of positive labels in ascending order, each with a border
// of points in the image, or with -1, one line and no region file.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "describe/binary_io.hpp"
#include "describe/region_file.hpp"
#include "fuzz_files.hpp"
#include "programs/regions_from_labels_run.hpp"

#ifndef SALIENT_LABELS_MAX_PIXELS
#error "the build defines the fuzzed run's pixel limit"
#endif

namespace {

constexpr std::uint64_t kMaxPixels = SALIENT_LABELS_MAX_PIXELS;

// The region file a successful run wrote reads back whole: labels from 1 up, never falling, each
// region a non-empty border of points with coordinates within the pixel limit.
bool readsBack(const std::string& path) {
    salient::BinaryReader file(path);
    if (!file.isOpen()) return false;
    const salient::Result<std::int32_t> count = salient::readRegionCount(file);
    if (!count.ok() || count.value() < 0) return false;
    std::int32_t lastLabel = 1;
    for (std::int32_t i = 0; i < count.value(); ++i) {
        const salient::Result<salient::RegionRecord> region =
            salient::readRegion(file, i, count.value());
        if (!region.ok() || region.value().label < lastLabel) return false;
        if (region.value().contour.empty()) return false;
        for (const auto& point : region.value().contour) {
            if (point.x < 0 || point.y < 0 || static_cast<std::uint64_t>(point.x) >= kMaxPixels ||
                static_cast<std::uint64_t>(point.y) >= kMaxPixels) {
                return false;
            }
        }
        lastLabel = region.value().label;
    }
    return file.remaining() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = salient::fuzzing::workDir();
    const std::string in = dir + "/labels";
    const std::string out = dir + "/out.region";
    salient::fuzzing::writeWholeFile(in,
                                     std::string_view(reinterpret_cast<const char*>(data), size));
    if (std::remove(out.c_str()) != 0 && errno != ENOENT) std::abort();

    const char* args[] = {"regions-from-labels", in.c_str(), out.c_str()};
    std::ostringstream console;
    const int status = salient::runRegionsFromLabels(args, kMaxPixels, console);
    const std::string text = console.str();
    struct stat info {};
    const bool written = ::stat(out.c_str(), &info) == 0;
    if (status == 0) {
        if (!text.empty() || !written || !readsBack(out)) std::abort();
    } else if (status == -1) {
        if (written || text.empty() || text.find('\n') != text.size() - 1) std::abort();
    } else {
        std::abort();
    }
    return 0;
}
