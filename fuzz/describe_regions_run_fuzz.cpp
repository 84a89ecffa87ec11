// libFuzzer target: the twelve-value description run in-process on an arbitrary region file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_files.hpp"
#include "programs/describe_regions_run.hpp"

// Writes the input bytes to in.region in the work directory, then runs the description with that
// directory as both path arguments, a fixed x as its input and the console captured. It aborts
// unless the status is 0, or -1 with console text ending in a newline.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = salient::fuzzing::workDir();
    salient::fuzzing::writeWholeFile(dir + "/in.region",
                                     std::string_view(reinterpret_cast<const char*>(data), size));
    const char* args[] = {"describe-regions", dir.c_str(), dir.c_str(), "in"};
    std::istringstream input("x");
    std::ostringstream console;
    const int status = salient::runDescribeRegions(args, input, console);
    if (status != 0 && status != -1) std::abort();
    const std::string text = console.str();
    if (status == -1 && (text.empty() || text.back() != '\n')) std::abort();
    return 0;
}
