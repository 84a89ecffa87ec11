// The writer of region files (region_format.hpp), through BinaryWriter's encoding. Every record
// it writes has an empty second list. The whole file is its one record: it stays whole or empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "contour/contour_types.hpp"
#include "describe/binary_io.hpp"
#include "io/same_file.hpp"
#include "io/status.hpp"

namespace salient {

class RegionFileWriter {
public:
    // Opens `path` as FileWriter::create does (created, or emptied) and writes `numRegions`. On
    // failure FileWriter's kCannotWrite, "Cannot write file <path>".
    [[nodiscard]] static Result<RegionFileWriter> create(const std::string& path,
                                                         std::int32_t numRegions);
    // create() for a region file that must be none of `inputs` (the identities of the run's open
    // inputs), as FileWriter::createApartFrom opens it: when it is one, nothing is written,
    // `matched` gives its position and the result is kUsage.
    [[nodiscard]] static Result<RegionFileWriter> createApartFrom(
        const std::string& path, std::int32_t numRegions, std::span<const FileIdentity> inputs,
        std::optional<std::size_t>& matched);

    // Appends one record: `label`, the contour's point count, its points in order, and a
    // secondPointCount of 0. Precondition: contour.size() fits an int32. Failures are remembered
    // for close().
    void writeRegion(std::int32_t label, std::span<const Point> contour);

    // False once a write has failed, and once the file is closed.
    [[nodiscard]] bool ok() const noexcept { return file_.ok(); }

    // Writes what is buffered and closes the file; kCannotWrite, "Cannot write file <path>", when
    // any write or the close failed, and a regular file is then left empty (no valid-looking start
    // of a region file stays).
    [[nodiscard]] Status close();

    // Closes the file without a verdict and leaves a regular file empty, for a run that stops
    // before its last region: a region file whose numRegions announces more records than it holds
    // is never left behind. A pipe or a terminal keeps what it already took.
    void discard() noexcept;

private:
    explicit RegionFileWriter(BinaryWriter file) : file_(std::move(file)) {}

    BinaryWriter file_;
};

}  // namespace salient
