// openOutputApartFrom: the named file through FileWriter's same-file check, or a duplicate of
// descriptor 1.
#include "kit/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/same_file.hpp"
#include "io/unique_fd.hpp"

namespace salient {

// Turns the output name into a writer by one of two paths: a named file is created with the
// input's identity to compare against, while "-" wraps a duplicate of descriptor 1.
Result<FileWriter> openOutputApartFrom(const char* outputName, int input, bool& isInput) {
    isInput = false;
    if (std::string_view(outputName) != "-") {
        std::vector<FileIdentity> inputs;
        // Without an identity the list stays empty and the creation has no input to compare with.
        if (const std::optional<FileIdentity> identity = identityOf(input)) {
            inputs.push_back(*identity);
        }
        return FileWriter::createApartFrom(outputName, inputs, isInput);
    }
    // The 3 asks for the lowest free number from 3 up, so the duplicate never takes 0, 1 or 2.
    UniqueFd fd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
    if (!fd.valid()) {
        return Status::error(StatusKind::kCannotWrite,
                             "Cannot write file " + std::string(outputName));
    }
    return FileWriter(std::move(fd), outputName);
}

}  // namespace salient
