// The processor paths of the vectorised routines: whether this build has them (SALIENT_HAVE_AVX2
// and SALIENT_HAVE_AVX512, 0 or 1, with <immintrin.h> included when 1), the attributes that
// compile a function for them (SALIENT_TARGET_AVX2, SALIENT_TARGET_AVX512), and whether the
// processor running the process can take them.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SALIENT_HAVE_AVX2 1
// AVX2 together with the bit-manipulation sets BMI1 and BMI2 that came with it. Integer
// instructions only: it enables no fused multiply-add, so strict floating-point code stays strict.
#define SALIENT_TARGET_AVX2 gnu::target("avx2,bmi,bmi2")
#define SALIENT_HAVE_AVX512 1
// The same with AVX-512 F, DQ, BW and VL. AVX-512F brings fused multiply-add with it: code compiled
// for it stays strict only because the targets that use it are built with -ffp-contract=off
// (salient_strict_fp), and it calls no fused intrinsic.
#define SALIENT_TARGET_AVX512 gnu::target("avx512f,avx512dq,avx512bw,avx512vl,avx2,bmi,bmi2")
#else
#define SALIENT_HAVE_AVX2 0
#define SALIENT_HAVE_AVX512 0
#endif

namespace salient {

// Whether this build has the AVX2 routines and the processor supports everything
// SALIENT_TARGET_AVX2 compiles for (AVX2, BMI1 and BMI2); asked of the processor once per process.
//
// Every routine with such a path offers its paths as an enum with kAuto and a portable path, and
// the same rule for choosing one: kAuto becomes the widest path the processor takes (AVX-512 where
// a routine has one and processorHasAvx512() holds, else AVX2 where processorHasAvx2() holds) and
// the portable path elsewhere, and a path the processor lacks becomes the portable path (the
// resolve...Path functions), so that forcing a path never stops a run.
[[nodiscard]] bool processorHasAvx2() noexcept;

// Whether this build has the AVX-512 routines, the processor supports everything
// SALIENT_TARGET_AVX512 compiles for, and the operating system saves the opmask and zmm registers
// (XCR0 bits 5 to 7, with the ymm state, bits 1 and 2); asked once per process.
[[nodiscard]] bool processorHasAvx512() noexcept;

}  // namespace salient
