// Helpers of the fuzz targets that go through real files: a private folder for the process and a
// whole-buffer write.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace salient::fuzzing {

// A folder made once per fuzzing process; the files in it are overwritten by every input.
inline const std::string& workDir() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/salient-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return dir;
}

inline void writeWholeFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

}  // namespace salient::fuzzing
