// openDescriptionFiles: the guard against emptying the region file comes before the descriptor
// file is opened, since opening it empties it.
#include "describe/description_files.hpp"

#include <utility>

#include "describe/region_file.hpp"
#include "io/same_file.hpp"

namespace salient {

Result<DescriptionFiles> openDescriptionFiles(const std::string& regionPath,
                                              const std::string& descriptorPath,
                                              DescriptorLayout layout) {
    Result<BinaryReader> opened = BinaryReader::open(regionPath);
    if (!opened.ok()) return opened.status();
    BinaryReader regions = std::move(opened).value();
    if (isSameFile(regions.descriptor(), descriptorPath.c_str())) {
        return Status::error(StatusKind::kCannotWrite, "Cannot open file " + descriptorPath +
                                                           " for writing: it is the region file " +
                                                           regionPath);
    }
    Result<BinaryWriter> created = BinaryWriter::create(descriptorPath);
    if (!created.ok()) {
        return Status::error(StatusKind::kCannotWrite,
                             "Cannot open file " + descriptorPath + " for writing");
    }
    BinaryWriter descriptors = std::move(created).value();
    const Result<std::int32_t> count = readRegionCount(regions);
    if (!count.ok()) {
        (void)descriptors.close();
        return count.status();
    }
    const std::int32_t numRegions = count.value();
    return DescriptionFiles{std::move(regions),
                            DescriptorFileWriter(std::move(descriptors), numRegions, layout),
                            numRegions};
}

}  // namespace salient
