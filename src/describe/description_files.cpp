// openDescriptionFiles: the guard against emptying the region file comes before the descriptor
// file is opened, since opening it empties it.
#include "describe/description_files.hpp"

#include <ostream>
#include <utility>

#include "describe/region_file.hpp"
#include "io/same_file.hpp"

namespace salient {

DescriptionFiles openDescriptionFiles(const std::string& regionPath,
                                      const std::string& descriptorPath,
                                      std::int32_t valuesPerPoint, std::ostream& console) {
    DescriptionFiles files;
    files.regions = std::make_unique<BinaryReader>(regionPath);
    if (!files.regions->isOpen()) {
        files.error = "Cannot open file " + regionPath + " for reading";
        return files;
    }
    if (isSameFile(files.regions->descriptor(), descriptorPath.c_str())) {
        files.error = "Cannot open file " + descriptorPath +
                      " for writing: it is the region file " + regionPath;
        return files;
    }
    Result<BinaryWriter> descriptors = BinaryWriter::create(descriptorPath);
    if (!descriptors.ok()) {
        files.error = "Cannot open file " + descriptorPath + " for writing";
        return files;
    }
    files.descriptors = std::make_unique<BinaryWriter>(std::move(descriptors).value());
    const RegionCountResult count = readRegionCount(*files.regions);
    if (!count.ok()) {
        (void)files.descriptors->close();
        files.error = count.error;
        return files;
    }
    files.numRegions = count.numRegions;
    console << "numRegions: " << count.numRegions << '\n';
    files.descriptors->writeInt32(count.numRegions);
    files.descriptors->writeInt32(valuesPerPoint);
    return files;
}

}  // namespace salient
