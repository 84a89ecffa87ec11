// The --threads option of the description runs.
#include "describe/description_options.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "describe/descriptor_pool.hpp"

namespace salient {
namespace {

constexpr std::string_view kThreadsOption = "--threads";

// The value of `text` when it is digits alone from 1 to INT32_MAX; 0 for anything else. std::stoi
// and strtol would take a sign and leading blanks, which the option refuses.
std::int32_t wholeNumberOfAtLeastOne(std::string_view text) {
    if (text.empty()) return 0;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    return static_cast<std::int32_t>(value);
}

Status refused(std::string_view given) {
    return Status::error(StatusKind::kUsage, "--threads needs a whole number of at least 1 (got " +
                                                 std::string(given) + ")");
}

}  // namespace

Result<ThreadsArguments> takeThreadsOption(std::span<const char* const> args) {
    ThreadsArguments taken;
    taken.rest.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (i == 0 || !arg.starts_with(kThreadsOption)) {
            taken.rest.push_back(args[i]);
            continue;
        }
        std::string_view value;
        if (arg.size() == kThreadsOption.size()) {
            if (i + 1 < args.size()) value = args[++i];
        } else if (arg[kThreadsOption.size()] == '=') {
            value = arg.substr(kThreadsOption.size() + 1);
        } else {
            // "--threadsX" is no option of the runs: an argument like any other.
            taken.rest.push_back(args[i]);
            continue;
        }
        taken.threads = wholeNumberOfAtLeastOne(value);
        if (taken.threads == 0) return refused(value);
    }
    return taken;
}

std::int32_t threadsOrAvailableCores(std::int32_t threads) noexcept {
    return threads >= 1 ? threads : availableCores();
}

}  // namespace salient
