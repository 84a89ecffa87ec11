// writeWholeFile: imwrite's result does not show a write that failed on a full disk, so an image
// is encoded in memory and written through FileWriter, which checks every write and the close.
#include "whole_file_writer.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "io/file_writer.hpp"

namespace salient {

Status writeWholeFile(const char* path, const std::vector<std::uint8_t>& bytes,
                      std::span<const OtherInput> apart) {
    std::vector<FileIdentity> identities;
    identities.reserve(apart.size());
    for (const OtherInput& other : apart) identities.push_back(other.identity);
    std::optional<std::size_t> matched;
    Result<FileWriter> created = FileWriter::createApartFrom(path, identities, matched);
    if (matched) {
        return Status::error(StatusKind::kCannotWrite, std::string("Cannot open file ") + path +
                                                           " for writing: it is " +
                                                           apart[*matched].naming);
    }
    if (!created.ok()) {
        return Status::error(StatusKind::kCannotWrite,
                             std::string("Cannot open file ") + path + " for writing");
    }
    FileWriter file = std::move(created).value();
    file.reserve(bytes.size());
    file.append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return file.closeKeeping(0);
}

}  // namespace salient
