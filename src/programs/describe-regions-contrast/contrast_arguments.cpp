// describe-regions-contrast's directories from its arguments.
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "programs/contrast_run.hpp"

namespace salient {

Result<ContrastDirectories> contrastDirectoriesFrom(std::span<const char* const> args,
                                                    const ContrastDirectories& configured) {
    // The count includes the program name, so 1 means no directory was given. `configured` is
    // returned unchanged, with no "/" added.
    if (args.size() <= 1) return configured;
    // Exactly the name and three directories pass, which keeps args[i + 1] in range below.
    if (args.size() != 4) return Status::error(StatusKind::kUsage, kContrastUsageLine);
    const std::array<const char*, 3> names = {"imageDirectory", "regionDirectory",
                                              "descriptorDirectory"};
    std::array<std::string, 3> given;
    for (std::size_t i = 0; i < given.size(); ++i) {
        given[i] = args[i + 1];
        // This must come before back(), which is undefined on an empty string.
        if (given[i].empty()) {
            return Status::error(StatusKind::kUsage, std::string("Empty argument for ") + names[i] +
                                                         ": give . for the current directory");
        }
        // "out" becomes "out/", "out/" stays as it is, and "." becomes "./".
        if (given[i].back() != '/') given[i] += '/';
    }
    return ContrastDirectories{std::move(given[0]), std::move(given[1]), std::move(given[2])};
}

}  // namespace salient
