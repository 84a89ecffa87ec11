// make-region-file: every contour is opened (and checked against the output) before the output
// is, so a missing contour or one that the output would overwrite leaves the output untouched;
// then the contours are read and written one at a time, so memory is that of the largest.
#include "programs/make_region_file.hpp"

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "contour/contour_text.hpp"
#include "describe/region_file_writer.hpp"
#include "io/same_file.hpp"
#include "io/unique_fd.hpp"
#include "kit/program_entry.hpp"

namespace salient {
namespace {

// What the memory message needs: the contour being read and, once its count is read, the count.
struct Reading {
    const char* name = nullptr;
    std::optional<std::int32_t> count;
};

// Writes one region per opened contour, keeping `reading` up to date.
int writeRegions(const char* outputName, std::span<const char* const> inputNames,
                 std::vector<UniqueFd>& inputs, Reading& reading, std::ostream& console,
                 std::ostream& notes) {
    // argc is an int, so the count fits numRegions.
    const auto numRegions = static_cast<std::int32_t>(inputs.size());
    // Opening a FIFO waits for its reader: what the run has said so far is out before it waits.
    console.flush();
    // The contours were compared with the output's name as they were opened; the name may reach
    // another file by now, so the output is opened without being emptied and compared with the
    // open contours before anything is written.
    std::vector<FileIdentity> identities;
    std::vector<std::size_t> contourOf;  // the contour each identity is that of
    identities.reserve(inputs.size());
    contourOf.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (const std::optional<FileIdentity> identity = identityOf(inputs[i].get())) {
            identities.push_back(*identity);
            contourOf.push_back(i);
        }
    }
    std::optional<std::size_t> matched;
    Result<RegionFileWriter> created =
        RegionFileWriter::createApartFrom(outputName, numRegions, identities, matched);
    if (matched) {
        return failAtOnce(console, "Cannot write file " + std::string(outputName) +
                                       ": it is the input file " + inputNames[contourOf[*matched]]);
    }
    if (!created.ok()) return failAtOnce(console, created.message());
    RegionFileWriter out = std::move(created).value();
    try {
        for (std::size_t i = 0; i < inputs.size() && out.ok(); ++i) {
            reading = Reading{.name = inputNames[i], .count = std::nullopt};
            Result<ContourText> text =
                readContourText(inputs[i].get(), reading.name, reading.count);
            inputs[i].reset();
            if (!text.ok()) {
                out.discard();
                return failAtOnce(console, text.message());
            }
            reading.count = text.value().count;
            if (const std::optional<std::string> note =
                    contourTextRestNote(text.value(), reading.name)) {
                notes << *note << '\n';
            }
            out.writeRegion(static_cast<std::int32_t>(i) + 1, text.value().contour);
        }
    } catch (...) {
        // Whatever ends the run here (memory that runs out) leaves the output empty.
        out.discard();
        throw;
    }
    if (const Status closed = out.close(); !closed.ok())
        return failAtOnce(console, closed.message());
    return 0;
}

}  // namespace

int runMakeRegionFile(std::span<const char* const> args, std::ostream& console,
                      std::ostream& notes) {
    if (args.size() < 3)
        return failAtOnce(console, "Usage: make-region-file output.region contour.txt...");
    const char* outputName = args[1];
    const std::span<const char* const> inputNames = args.subspan(2);
    Reading reading;
    return runReportingShortage(
        [&] {
            std::vector<UniqueFd> inputs;
            inputs.reserve(inputNames.size());
            for (const char* inputName : inputNames) {
                reading.name = inputName;
                Result<UniqueFd> opened = openContourFile(inputName);
                if (!opened.ok()) return failAtOnce(console, opened.message());
                // Opening the output empties it, so an output that is an input (under any path or
                // link) would destroy that contour before it is read.
                if (isSameFile(opened.value().get(), outputName)) {
                    return failAtOnce(console, "Cannot write file " + std::string(outputName) +
                                                   ": it is the input file " + inputName);
                }
                inputs.push_back(std::move(opened).value());
            }
            return writeRegions(outputName, inputNames, inputs, reading, console, notes);
        },
        [&](const std::bad_alloc&) {
            // Streamed piece by piece: building the line could fail for the same reason.
            if (reading.count) {
                console << "Not enough memory for the " << *reading.count << " points of "
                        << reading.name << '\n';
            } else if (reading.name != nullptr) {
                console << "Not enough memory to read the contour file " << reading.name << '\n';
            } else {
                console << "Not enough memory to hold the command line\n";
            }
            console.flush();
            return -1;
        });
}

}  // namespace salient
