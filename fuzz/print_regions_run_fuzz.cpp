// libFuzzer target: print-regions in-process on an arbitrary region file, the first byte choosing
// the rows (0xFF) or --region of its value; what it writes is compared with the region reader's
// own regions, and a failed run must end with exactly one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "contour/contour_text_writer.hpp"
#include "describe/binary_io.hpp"
#include "describe/region_file.hpp"
#include "fuzz_files.hpp"
#include "programs/print_regions_run.hpp"

namespace {

constexpr std::uint8_t kRows = 0xFF;

std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What print-regions must have written, from the regions the reader gives.
std::string expectedOutput(const std::string& path, std::uint8_t choice) {
    salient::BinaryReader file(path);
    salient::RegionRecord region;
    std::string rows = "label,piece,point,x,y\n";
    std::unordered_map<std::int32_t, int> pieces;
    std::string contour;
    const salient::Status read = salient::readRegionFile(
        file, region, [](std::int32_t) {},
        [&](std::int32_t i, salient::RegionRecord& got) {
            if (choice != kRows) {
                if (i < choice) return true;
                contour = salient::formatContourText(got.contour);
                return false;
            }
            const int piece = pieces[got.label]++;
            for (std::size_t j = 0; j < got.contour.size(); ++j) {
                rows += std::to_string(got.label) + "," + std::to_string(piece) + "," +
                        std::to_string(j) + "," + std::to_string(got.contour[j].x) + "," +
                        std::to_string(got.contour[j].y) + "\n";
            }
            return true;
        });
    // The run succeeded, so the reader must have too.
    if (!read.ok()) std::abort();
    return choice == kRows ? rows : contour;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::string& dir = salient::fuzzing::workDir();
    const std::string in = dir + "/in.region";
    const std::string out = dir + "/out.txt";
    salient::fuzzing::writeWholeFile(
        in, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::string region = std::to_string(choice);
    std::vector<const char*> args = {"print-regions", in.c_str(), out.c_str()};
    if (choice != kRows) {
        args.push_back("--region");
        args.push_back(region.c_str());
    }
    std::ostringstream console;
    std::ostringstream errors;
    const int status = salient::runPrintRegions(args, console, errors);
    // The output is a file, so every line goes to the console.
    if (!errors.str().empty()) std::abort();
    const std::string text = console.str();
    if (status == -1) {
        if (text.empty() || text.find('\n') != text.size() - 1) std::abort();
        return 0;
    }
    if (status != 0 || !text.empty()) std::abort();
    if (wholeFile(out) != expectedOutput(in, choice)) std::abort();
    return 0;
}
