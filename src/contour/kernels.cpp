// The one question to the processor about its vector instructions.
#include "contour/kernels.hpp"

#if SALIENT_HAVE_AVX512
#include <cpuid.h>
#endif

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

bool processorHasAvx512() noexcept {
#if SALIENT_HAVE_AVX512
    static const bool has = [] {
        if (!processorHasAvx2() || __builtin_cpu_supports("avx512f") == 0 ||
            __builtin_cpu_supports("avx512dq") == 0 || __builtin_cpu_supports("avx512bw") == 0 ||
            __builtin_cpu_supports("avx512vl") == 0) {
            return false;
        }
        // The instructions may exist while the operating system leaves their registers unsaved:
        // XGETBV (present when CPUID reports OSXSAVE) tells which states it enables.
        unsigned eax = 0;
        unsigned ebx = 0;
        unsigned ecx = 0;
        unsigned edx = 0;
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
        unsigned low = 0;
        unsigned high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0U));
        static_cast<void>(high);                      // the states above bit 31 are not needed
        constexpr unsigned kYmmAndZmmStates = 0xE6U;  // SSE, AVX, opmask, zmm0-15 high, zmm16-31
        return (low & kYmmAndZmmStates) == kYmmAndZmmStates;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace salient
