// A main for a fuzz target outside libFuzzer: each argument is a file, or a folder whose regular
// files are taken in name order, and each file's bytes go to LLVMFuzzerTestOneInput once. The
// ordinary build replays the checked-in inputs through it under ctest; a target's abort or trap
// fails the run, and a file that cannot be read ends it with status 1 and one line naming it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool readWhole(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The files an argument names: itself, or a folder's regular files in name order, so that every
// run replays them alike.
bool filesOf(const std::filesystem::path& argument, std::vector<std::filesystem::path>& files) {
    std::error_code error;
    if (!std::filesystem::is_directory(argument, error)) {
        files.push_back(argument);
        return true;
    }
    std::vector<std::filesystem::path> inFolder;
    for (std::filesystem::directory_iterator it(argument, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error)) inFolder.push_back(it->path());
    }
    if (error) return false;
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!filesOf(argv[i], files)) {
            std::cerr << "cannot list the folder " << argv[i] << '\n';
            return 1;
        }
    }
    std::string bytes;
    for (const auto& file : files) {
        if (!readWhole(file, bytes)) {
            std::cerr << "cannot read " << file.string() << '\n';
            return 1;
        }
        // A copy of exactly the file's size, as libFuzzer hands it over: never a null pointer, even
        // for an empty file, and a read past its end is the sanitizers' to see.
        const auto input = std::make_unique<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), input.get());
        LLVMFuzzerTestOneInput(input.get(), bytes.size());
    }
    std::cout << "replayed " << files.size() << " inputs\n";
    return 0;
}
