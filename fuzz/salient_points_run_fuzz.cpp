// libFuzzer target: the whole salient-point run in-process. The input's first line is the
// precision argument, the byte after it the mode (its low two bits) and the options (the next two:
// --closed, --kept-indices); the rest becomes the contour file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_files.hpp"
#include "programs/salient_points_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd + 1 >= input.size()) return 0;
    const std::string precision(input.substr(0, lineEnd));
    if (precision.find('\0') != std::string::npos) return 0;  // an argument is a C string
    if (precision.starts_with("--")) return 0;  // an option, not the precision; see `choice`
    const auto choice = static_cast<unsigned char>(input[lineEnd + 1]);
    const std::string mode(1, static_cast<char>('0' + choice % 4));
    const std::string_view contour = input.substr(lineEnd + 2);

    const std::string inPath = salient::fuzzing::workDir() + "/in.txt";
    const std::string outPath = salient::fuzzing::workDir() + "/out.txt";
    salient::fuzzing::writeWholeFile(inPath, contour);

    std::vector<const char*> args = {"salient-points", inPath.c_str(), outPath.c_str(),
                                     precision.c_str(), mode.c_str()};
    if ((choice & 4) != 0) args.push_back("--closed");
    if ((choice & 8) != 0) args.push_back("--kept-indices");
    std::ostringstream console;
    const int status = salient::runSalientPoints(args, console);
    if (status != 0 && status != -1) std::abort();
    // Every run ends with one line that says how it went.
    const std::string text = console.str();
    if (text.empty() || text.back() != '\n') std::abort();
    if (status == 0 && text.find(outPath + " written\n") == std::string::npos) std::abort();
    return 0;
}
