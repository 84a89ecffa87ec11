// Helpers of the fuzz targets that go through real files: a private folder for the process and a
// whole-buffer write.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace salient::fuzzing {

// A folder made once per fuzzing process and removed with its files when the process ends
// normally (as every replay under ctest does); the files in it are overwritten by every input.
inline const std::string& workDir() {
    struct Folder {
        std::string path = "/tmp/salient-fuzz-XXXXXX";
        Folder() {
            if (::mkdtemp(path.data()) == nullptr) std::abort();
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        Folder(const Folder&) = delete;
        Folder& operator=(const Folder&) = delete;
        Folder(Folder&&) = delete;
        Folder& operator=(Folder&&) = delete;
    };
    static const Folder folder;
    return folder.path;
}

inline void writeWholeFile(const std::string& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

}  // namespace salient::fuzzing
