// RegionFileWriter: every field through BinaryWriter, the points a block at a time.
#include "describe/region_file_writer.hpp"

#include <cassert>
#include <cstddef>
#include <limits>
#include <utility>

namespace salient {

// The count goes out before any region, so numRegions must equal the number of writeRegion calls
// that follow. An error returned here means the file could not be opened.
Result<RegionFileWriter> RegionFileWriter::create(const std::string& path,
                                                  std::int32_t numRegions) {
    Result<BinaryWriter> opened = BinaryWriter::create(path);
    if (!opened.ok()) return opened.status();
    RegionFileWriter writer(std::move(opened).value());
    writer.file_.writeInt32(numRegions);
    return writer;
}

// Produces the same bytes as create; only the opening differs, with inputs and matched handed to
// FileWriter.
Result<RegionFileWriter> RegionFileWriter::createApartFrom(const std::string& path,
                                                           std::int32_t numRegions,
                                                           std::span<const FileIdentity> inputs,
                                                           std::optional<std::size_t>& matched) {
    Result<FileWriter> opened = FileWriter::createApartFrom(path, inputs, matched);
    if (!opened.ok()) return opened.status();
    RegionFileWriter writer(BinaryWriter(std::move(opened).value()));
    writer.file_.writeInt32(numRegions);
    return writer;
}

void RegionFileWriter::writeRegion(std::int32_t label, std::span<const Point> contour) {
    // The count field is a signed 32-bit integer, so a contour may hold at most 2147483647 points.
    assert(contour.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    file_.writeInt32(label);
    file_.writeInt32(static_cast<std::int32_t>(contour.size()));
    file_.writePoints(contour);
    // An empty second point list. Readers expect this count in every region and would otherwise
    // take the next label for it. Three points thus give 4 + 4 + 24 + 4 = 36 bytes.
    file_.writeInt32(0);
}

Status RegionFileWriter::close() {
    // Everything written is the one record, so a failed write or close leaves the file empty.
    file_.endRecord();
    return file_.closeKeepingRecords();
}

void RegionFileWriter::discard() noexcept { file_.discard(); }

}  // namespace salient
