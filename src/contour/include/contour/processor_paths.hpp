// The processor paths of the vectorised routines: whether this build has them (SALIENT_HAVE_AVX2,
// 0 or 1, with <immintrin.h> included when 1), the attribute that compiles a function for them
// (SALIENT_TARGET_AVX2), and whether the processor running the process can take them.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SALIENT_HAVE_AVX2 1
// AVX2 together with the bit-manipulation sets BMI1 and BMI2 that came with it. Integer
// instructions only: it enables no fused multiply-add, so strict floating-point code stays strict.
#define SALIENT_TARGET_AVX2 gnu::target("avx2,bmi,bmi2")
#else
#define SALIENT_HAVE_AVX2 0
#endif

namespace salient {

// Whether this build has the AVX2 routines and the processor supports everything
// SALIENT_TARGET_AVX2 compiles for (AVX2, BMI1 and BMI2); asked of the processor once per process.
//
// Every routine with such a path offers its paths as an enum with kAuto and a portable path, and
// the same rule for choosing one: kAuto becomes the AVX2 path where processorHasAvx2() holds and
// the portable path elsewhere, and a path the processor lacks becomes the portable path (the
// resolve...Path functions), so that forcing a path never stops a run.
[[nodiscard]] bool processorHasAvx2() noexcept;

}  // namespace salient
