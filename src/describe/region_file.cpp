// Region file readers. Points are read in blocks straight into the contour, so memory follows the
// bytes actually there; a count is checked against what a regular file still holds before any
// memory is reserved for it.
#include "describe/region_file.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace salient {
namespace {

constexpr std::size_t kBlockPoints = 4096;

Status readFailed() { return Status::error(StatusKind::kCannotRead, "a read failed"); }

// How many bytes a regular file still holds, for a message about a field of `fieldBytes`.
std::string shortfallText(const BinaryReader& file, std::size_t fieldBytes) {
    const std::optional<std::uint64_t> left = file.remaining();
    if (!left) return "the file ends first";
    return std::to_string(*left) + " bytes remain where " + std::to_string(fieldBytes) +
           " are needed";
}

// Reads `count` (> 0) points into `points` (appended). On a fault, says what is missing.
// `countName` is the field name used in the message.
Status readPoints(BinaryReader& file, std::int32_t count, const char* countName, Contour& points) {
    const std::uint64_t needed = std::uint64_t{kPointBytes} * static_cast<std::uint64_t>(count);
    const std::optional<std::uint64_t> left = file.remaining();
    if (left && *left < needed) {
        return Status::error(StatusKind::kBadData,
                             std::string(countName) + " " + std::to_string(count) + " needs " +
                                 std::to_string(needed) + " bytes of points, but only " +
                                 std::to_string(*left) + " remain");
    }
    // A regular file has just been shown to hold every point; for a stream of unknown length the
    // contour grows block by block with what arrives.
    points.reserve(points.size() + (left ? static_cast<std::size_t>(count) : std::size_t{0}));
    std::array<unsigned char, kBlockPoints * kPointBytes> block;
    std::uint64_t done = 0;
    const auto total = static_cast<std::uint64_t>(count);
    while (done < total) {
        const auto take =
            static_cast<std::size_t>(std::min<std::uint64_t>(total - done, kBlockPoints));
        if (!file.read(std::span<unsigned char>(block.data(), take * kPointBytes))) {
            if (file.failed()) return readFailed();
            return Status::error(StatusKind::kBadData,
                                 std::string("the file ends inside its points (") + countName +
                                     " " + std::to_string(count) + ")");
        }
        for (std::size_t i = 0; i < take; ++i) {
            const unsigned char* p = block.data() + i * kPointBytes;
            points.emplace_back(decodeInt32(p), decodeInt32(p + kInt32Bytes));
        }
        done += take;
    }
    return Status();
}

// Consumes the second point list of `count` entries without keeping it.
Status skipSecondPoints(BinaryReader& file, std::int32_t count) {
    const std::uint64_t needed = std::uint64_t{kPointBytes} * static_cast<std::uint64_t>(count);
    const std::optional<std::uint64_t> left = file.remaining();
    if (left && *left < needed) {
        return Status::error(StatusKind::kBadData, "secondPointCount " + std::to_string(count) +
                                                       " needs " + std::to_string(needed) +
                                                       " bytes, but only " + std::to_string(*left) +
                                                       " remain");
    }
    if (!file.skip(needed)) {
        if (file.failed()) return readFailed();
        return Status::error(
            StatusKind::kBadData,
            "its second point list ends early (secondPointCount " + std::to_string(count) + ")");
    }
    return Status();
}

// Reads one int32 field; on a fault, says what is missing.
Status readField(BinaryReader& file, const char* field, std::int32_t& value) {
    const std::string shortfall = shortfallText(file, kInt32Bytes);
    if (file.readInt32(value)) return Status();
    if (file.failed()) return readFailed();
    return Status::error(StatusKind::kBadData,
                         std::string("its ") + field + " is missing (" + shortfall + ")");
}

// Reads the fields of one region record into `region`; says what is missing on a fault.
Status readRegionFields(BinaryReader& file, RegionRecord& region) {
    if (!file.readInt32(region.label)) {
        if (file.failed()) return readFailed();
        return Status::error(StatusKind::kBadData, "the file ends before this region's record");
    }
    if (Status fault = readField(file, "pointCount", region.pointCount); !fault.ok()) {
        return fault;
    }
    if (region.pointCount > 0) {
        Status fault = readPoints(file, region.pointCount, "pointCount", region.contour);
        if (!fault.ok()) return fault;
    }
    std::int32_t secondCount = 0;
    if (Status fault = readField(file, "secondPointCount", secondCount); !fault.ok()) {
        return fault;
    }
    if (secondCount > 0) return skipSecondPoints(file, secondCount);
    return Status();
}

}  // namespace

Result<ContourRecord> readContourBinary(BinaryReader& file) {
    ContourRecord record;
    Status fault = readField(file, "pointCount", record.pointCount);
    if (fault.ok() && record.pointCount > 0) {
        fault = readPoints(file, record.pointCount, "pointCount", record.contour);
    }
    if (!fault.ok()) return fault.within("Contour file " + file.path() + ": ");
    return record;
}

Result<std::int32_t> readRegionCount(BinaryReader& file) {
    std::int32_t numRegions = 0;
    const Status fault = readField(file, "numRegions", numRegions);
    if (!fault.ok()) return fault.within("Region file " + file.path() + ": ");
    return numRegions;
}

Status readRegionInto(BinaryReader& file, std::int32_t regionIndex, std::int32_t numRegions,
                      RegionRecord& region) {
    const Status fault = readRegionFields(file, region);
    if (!fault.ok()) {
        return fault.within("Region file " + file.path() + ", region " +
                            std::to_string(static_cast<std::int64_t>(regionIndex) + 1) + " of " +
                            std::to_string(numRegions) + ": ");
    }
    return Status();
}

Result<RegionRecord> readRegion(BinaryReader& file, std::int32_t regionIndex,
                                std::int32_t numRegions) {
    RegionRecord region;
    if (Status fault = readRegionInto(file, regionIndex, numRegions, region); !fault.ok()) {
        return fault;
    }
    return region;
}

Status readRegionFile(
    BinaryReader& file, RegionRecord& region, const std::function<void(std::int32_t)>& onCount,
    const std::function<bool(std::int32_t regionIndex, RegionRecord&)>& onRegion) {
    const Result<std::int32_t> count = readRegionCount(file);
    if (!count.ok()) return count.status();
    onCount(count.value());
    for (std::int32_t i = 0; i < count.value(); ++i) {
        region.label = 0;
        region.pointCount = 0;
        region.contour.clear();
        if (Status fault = readRegionInto(file, i, count.value(), region); !fault.ok()) {
            return fault;
        }
        if (!onRegion(i, region)) return Status();
    }
    return Status();
}

}  // namespace salient
