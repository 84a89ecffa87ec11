// generate_bench_contours DIR [NAME...]: writes DIR/NAME.txt, a contour text file, for each named
// bench contour (all of them when none is named). The same names always give the same bytes.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench_contours.hpp"
#include "contour/contour_text_writer.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: generate_bench_contours DIR [NAME...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::string> names(argv + 2, argv + argc);
    if (names.empty()) names = salient::bench::benchContourNames();
    try {
        for (const std::string& name : names) {
            const std::string text =
                salient::formatContourText(salient::bench::makeBenchContour(name));
            const std::string path = dir + "/" + name + ".txt";
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr) {
                std::printf("cannot write %s\n", path.c_str());
                return 1;
            }
            const bool wrote = std::fwrite(text.data(), 1, text.size(), file) == text.size();
            if (std::fclose(file) != 0 || !wrote) {
                std::printf("cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s: %zu bytes\n", path.c_str(), text.size());
        }
    } catch (const std::exception& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
    return 0;
}
