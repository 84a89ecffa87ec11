// The opening both description runs share: the region file for reading, the descriptor file for
// writing (never the region file under another name), and the descriptor file's header.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "describe/binary_io.hpp"
#include "describe/descriptor_file_writer.hpp"
#include "describe/descriptor_format.hpp"
#include "io/same_file.hpp"
#include "io/status.hpp"

namespace salient {

struct DescriptionFiles {
    BinaryReader regions;              // positioned at the first region record
    DescriptorFileWriter descriptors;  // the header already written
    std::int32_t numRegions = 0;       // as stored in the region file
};

// Another input of the run that the descriptor file must not be: its identity, taken while it was
// open, and the words that name it in the line ("the image img2.png").
struct OtherInput {
    FileIdentity identity;
    std::string naming;
};

// Opens both files, reads numRegions, then writes the descriptor header: numRegions and `layout`.
// Prints nothing (the runs print numRegions once the files are open). Failures, the run's one line
// each, in the order they are found: kCannotRead for a region file that cannot be opened or is a
// directory; kCannotWrite for a descriptor file that is the region file or one of `others` under
// another name, "Cannot open file <descriptor> for writing: it is the region file <region>" (or
// "it is <naming>"; the file is then left untouched, whatever its name reached between a check
// and the open: it is compared once opened, before it is emptied), or that cannot be created;
// readRegionCount's failure for a region file too short to hold numRegions (the descriptor file
// is then left empty).
[[nodiscard]] Result<DescriptionFiles> openDescriptionFiles(
    const std::string& regionPath, const std::string& descriptorPath, DescriptorLayout layout,
    std::span<const OtherInput> others = {});

}  // namespace salient
