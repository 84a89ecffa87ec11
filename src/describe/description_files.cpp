// openDescriptionFiles: the descriptor file is opened without being emptied and compared with the
// open region file (and the run's other inputs) before anything in it changes.
#include "describe/description_files.hpp"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "describe/region_file.hpp"
#include "io/file_writer.hpp"
#include "io/same_file.hpp"

namespace salient {

Result<DescriptionFiles> openDescriptionFiles(const std::string& regionPath,
                                              const std::string& descriptorPath,
                                              DescriptorLayout layout,
                                              std::span<const OtherInput> others) {
    Result<BinaryReader> opened = BinaryReader::open(regionPath);
    if (!opened.ok()) return opened.status();
    BinaryReader regions = std::move(opened).value();
    // The region file first, then the others, each with the words of its line.
    std::vector<FileIdentity> inputs;
    std::vector<std::string> namings;
    if (const std::optional<FileIdentity> identity = identityOf(regions.descriptor())) {
        inputs.push_back(*identity);
        namings.push_back("the region file " + regionPath);
    }
    for (const OtherInput& other : others) {
        inputs.push_back(other.identity);
        namings.push_back(other.naming);
    }
    std::optional<std::size_t> matched;
    Result<FileWriter> created = FileWriter::createApartFrom(descriptorPath, inputs, matched);
    if (matched) {
        return Status::error(
            StatusKind::kCannotWrite,
            "Cannot open file " + descriptorPath + " for writing: it is " + namings[*matched]);
    }
    if (!created.ok()) {
        return Status::error(StatusKind::kCannotWrite,
                             "Cannot open file " + descriptorPath + " for writing");
    }
    BinaryWriter descriptors(std::move(created).value());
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
