// libFuzzer target: the region file reader on arbitrary bytes, record by record as the description
// runs read it, and the binary contour record reader on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "describe/region_file.hpp"
#include "fuzz_files.hpp"

// Puts the input in a file, because both readers work from a path, then walks the regions until
// the count is reached or one is refused. Refused bytes are a normal outcome; an abort means a
// result contradicts itself or a region's error fails to name the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = salient::fuzzing::workDir() + "/in.region";
    salient::fuzzing::writeWholeFile(path,
                                     std::string_view(reinterpret_cast<const char*>(data), size));
    {
        salient::BinaryReader file(path);
        if (!file.isOpen()) std::abort();
        const salient::Result<std::int32_t> count = salient::readRegionCount(file);
        if (!count.ok()) return 0;
        for (std::int32_t i = 0; i < count.value(); ++i) {
            const salient::Result<salient::RegionRecord> region =
                salient::readRegion(file, i, count.value());
            if (!region.ok()) {
                if (region.message().find(path) == std::string::npos) std::abort();
                break;
            }
            const std::int32_t pointCount = region.value().pointCount;
            // The sign is tested before the cast, since a negative count would turn into a huge
            // size: 5 expects 5 points, 0 and -3 expect an empty contour.
            const std::size_t expected = pointCount > 0 ? static_cast<std::size_t>(pointCount) : 0;
            if (region.value().contour.size() != expected) std::abort();
        }
    }
    // A second reader starts again at the first byte, not where the region loop stopped.
    salient::BinaryReader file(path);
    const salient::Result<salient::ContourRecord> record = salient::readContourBinary(file);
    if (record.ok() &&
        record.value().contour.size() != (record.value().pointCount > 0
                                              ? static_cast<std::size_t>(record.value().pointCount)
                                              : 0)) {
        std::abort();
    }
    return 0;
}
