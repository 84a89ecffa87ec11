// The opening both description runs share: the region file for reading, the descriptor file for
// writing (never the region file under another name), and the descriptor file's header.
#pragma once

#include <cstdint>
#include <string>

#include "describe/binary_io.hpp"
#include "describe/descriptor_file_writer.hpp"
#include "describe/descriptor_format.hpp"
#include "io/status.hpp"

namespace salient {

struct DescriptionFiles {
    BinaryReader regions;              // positioned at the first region record
    DescriptorFileWriter descriptors;  // the header already written
    std::int32_t numRegions = 0;       // as stored in the region file
};

// Opens both files, reads numRegions, then writes the descriptor header: numRegions and `layout`.
// Prints nothing (the runs print numRegions once the files are open). Failures, the run's one line
// each, in the order they are found: kCannotRead for a region file that cannot be opened or is a
// directory; kCannotWrite for a descriptor file that is the region file under another name (it is
// then left untouched) or cannot be created; readRegionCount's failure for a region file too short
// to hold numRegions (the descriptor file is then left empty).
[[nodiscard]] Result<DescriptionFiles> openDescriptionFiles(const std::string& regionPath,
                                                            const std::string& descriptorPath,
                                                            DescriptorLayout layout);

}  // namespace salient
