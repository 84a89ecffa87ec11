// The one question to the processor about its vector instructions.
#include "contour/processor_paths.hpp"

namespace salient {

bool processorHasAvx2() noexcept {
#if SALIENT_HAVE_AVX2
    static const bool has = __builtin_cpu_supports("avx2") != 0 &&
                            __builtin_cpu_supports("bmi") != 0 &&
                            __builtin_cpu_supports("bmi2") != 0;
    return has;
#else
    return false;
#endif
}

}  // namespace salient
