// RegionFileWriter: the fields go through the one little-endian encoding (binary_io) onto io's
// FileWriter, the points a block at a time.
#include "describe/region_file_writer.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

#include "describe/binary_io.hpp"

namespace salient {
namespace {

constexpr std::size_t kBlockPoints = 4096;
constexpr std::size_t kPointBytes = 2 * kInt32Bytes;

void writeField(FileWriter& file, std::int32_t value) {
    unsigned char bytes[kInt32Bytes];
    encodeInt32(value, bytes);
    file.appendField(std::string_view(reinterpret_cast<const char*>(bytes), kInt32Bytes));
}

}  // namespace

Result<RegionFileWriter> RegionFileWriter::create(const std::string& path,
                                                  std::int32_t numRegions) {
    Result<FileWriter> opened = FileWriter::create(path);
    if (!opened.ok()) return opened.status();
    RegionFileWriter writer(std::move(opened).value());
    writeField(writer.file_, numRegions);
    return writer;
}

void RegionFileWriter::writeRegion(std::int32_t label, std::span<const Point> contour) {
    assert(contour.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    writeField(file_, label);
    writeField(file_, static_cast<std::int32_t>(contour.size()));
    std::array<unsigned char, kBlockPoints * kPointBytes> block;
    for (std::size_t done = 0; done < contour.size() && file_.ok();) {
        const std::size_t take = std::min(contour.size() - done, kBlockPoints);
        for (std::size_t i = 0; i < take; ++i) {
            const Point& point = contour[done + i];
            encodeInt32(point.x, block.data() + i * kPointBytes);
            encodeInt32(point.y, block.data() + i * kPointBytes + kInt32Bytes);
        }
        file_.append(
            std::string_view(reinterpret_cast<const char*>(block.data()), take * kPointBytes));
        done += take;
    }
    writeField(file_, 0);
}

Status RegionFileWriter::close() { return file_.closeKeeping(0); }

void RegionFileWriter::discard() noexcept { file_.discard(0); }

}  // namespace salient
