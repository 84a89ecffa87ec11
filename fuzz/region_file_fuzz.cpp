// libFuzzer target: the region file reader on arbitrary bytes, record by record as the description
// runs read it, and the binary contour record reader on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "describe/region_file.hpp"
#include "fuzz_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = salient::fuzzing::workDir() + "/in.region";
    salient::fuzzing::writeWholeFile(path,
                                     std::string_view(reinterpret_cast<const char*>(data), size));
    {
        salient::BinaryReader file(path);
        if (!file.isOpen()) std::abort();
        const salient::RegionCountResult count = salient::readRegionCount(file);
        if (!count.ok()) return 0;
        for (std::int32_t i = 0; i < count.numRegions; ++i) {
            const salient::RegionResult region = salient::readRegion(file, i, count.numRegions);
            if (!region.ok()) {
                if (region.error.find(path) == std::string::npos) std::abort();
                break;
            }
            const std::size_t expected =
                region.pointCount > 0 ? static_cast<std::size_t>(region.pointCount) : 0;
            if (region.contour.size() != expected) std::abort();
        }
    }
    salient::BinaryReader file(path);
    const salient::ContourBinaryResult record = salient::readContourBinary(file);
    if (record.ok() &&
        record.contour.size() !=
            (record.pointCount > 0 ? static_cast<std::size_t>(record.pointCount) : 0)) {
        std::abort();
    }
    return 0;
}
