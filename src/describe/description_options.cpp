// The thread count of the description runs.
#include "describe/description_options.hpp"

#include "describe/descriptor_pool.hpp"

namespace salient {

std::int32_t threadsOrAvailableCores(std::int32_t threads) noexcept {
    return threads >= 1 ? threads : availableCores();
}

}  // namespace salient
