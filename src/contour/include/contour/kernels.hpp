// The vectorised kernels of the routines that have them: whether this build has them
// (SALIENT_HAVE_AVX2 and SALIENT_HAVE_AVX512, 0 or 1, with <immintrin.h> included when 1), the
// attributes that compile a function for them (SALIENT_TARGET_AVX2, SALIENT_TARGET_AVX512), whether
// the processor running the process can take them, and each routine's kernels with one set of
// helpers: isKernelSupported, resolveKernel, kernelName, kernelFromName.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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

// Whether this build has the AVX2 kernels and the processor supports everything
// SALIENT_TARGET_AVX2 compiles for (AVX2, BMI1 and BMI2); asked of the processor once per process.
[[nodiscard]] bool processorHasAvx2() noexcept;

// Whether this build has the AVX-512 kernels, the processor supports everything
// SALIENT_TARGET_AVX512 compiles for, and the operating system saves the opmask and zmm registers
// (XCR0 bits 5 to 7, with the ymm state, bits 1 and 2); asked once per process.
[[nodiscard]] bool processorHasAvx512() noexcept;

// The ways through the contour text (contour_text.hpp). Every kernel reads the same points and
// gives the same messages on every input; they differ only in speed. Each hands what its shortcut
// cannot take to the one below it, down to kScalar, which alone knows block refills, range limits
// and messages.
enum class ContourTextKernel {
    kAuto,    // the fastest kernel this build and processor support (see resolveKernel)
    kScalar,  // one character at a time
    kWord,    // a number of up to seven digits eight bytes at a time, else as kScalar
    kAvx2,    // the pairs of a 64-byte window from its bit masks (AVX2 and BMI2), else as kWord
};

// The farthest-point search the approximation runs (douglas_peucker.hpp). Every kernel gives the
// same vertices.
enum class ApproximationKernel : std::uint8_t {
    kAuto,        // the fastest kernel the processor supports for the contour
    kPortable,    // plain C++ in doubles, exactly the arithmetic of douglas_peucker.hpp
    kAvx2Wide,    // AVX2, four points at a time in doubles; any contour
    kAvx2Narrow,  // AVX2, eight points at a time in exact 16-bit multiply-adds, for every
                  // search whose points all lie within 32767 of its start along each axis (known
                  // from the contour's spread, or its largest step times the search's length);
                  // kAvx2Wide for the other searches
};

// How the descriptors of whole contours are computed (beam_descriptor.hpp). Every kernel gives the
// same bytes.
enum class DescriptorKernel : std::uint8_t {
    kAuto,      // the fastest kernel the processor supports
    kLiteral,   // each descriptor as computeBeamDescriptor forms it: two atan2 and one exp per
                // offset
    kPortable,  // plain C++: bins by the sector classifier (turning_sector.hpp, the literal
                // arithmetic where it defers), the weights and their sum once per contour, the
                // offsets whose weight is exactly 0 skipped
    kAvx2,      // the same with AVX2, four points at a time
    kAvx512,    // the same with AVX-512 (F, DQ, BW, VL), eight points at a time
};

// What a kernel asks of the processor.
enum class KernelNeeds : std::uint8_t { kNothing, kAvx2, kAvx512 };

template <typename Kernel>
struct KernelEntry {
    Kernel kernel;
    const char* name;  // as benchmarks, tests and options print and accept it
    KernelNeeds needs;
};

// Each routine's kernels: kEvery lists every kernel with its name and need, kAuto first;
// kWidestFirst lists the kernels kAuto may become, widest first, ending with the fastest portable
// one, which needs nothing.
template <typename Kernel>
struct KernelTable;

template <>
struct KernelTable<ContourTextKernel> {
    using K = ContourTextKernel;
    static constexpr std::array<KernelEntry<K>, 4> kEvery{{
        {K::kAuto, "auto", KernelNeeds::kNothing},
        {K::kScalar, "scalar", KernelNeeds::kNothing},
        {K::kWord, "word", KernelNeeds::kNothing},
        {K::kAvx2, "avx2", KernelNeeds::kAvx2},
    }};
    static constexpr std::array<K, 2> kWidestFirst{K::kAvx2, K::kWord};
};

template <>
struct KernelTable<ApproximationKernel> {
    using K = ApproximationKernel;
    static constexpr std::array<KernelEntry<K>, 4> kEvery{{
        {K::kAuto, "auto", KernelNeeds::kNothing},
        {K::kPortable, "portable", KernelNeeds::kNothing},
        {K::kAvx2Wide, "avx2-wide", KernelNeeds::kAvx2},
        {K::kAvx2Narrow, "avx2-narrow", KernelNeeds::kAvx2},
    }};
    // kAvx2Narrow takes every contour, and the searches it cannot run narrow go wide by themselves.
    static constexpr std::array<K, 2> kWidestFirst{K::kAvx2Narrow, K::kPortable};
};

template <>
struct KernelTable<DescriptorKernel> {
    using K = DescriptorKernel;
    static constexpr std::array<KernelEntry<K>, 5> kEvery{{
        {K::kAuto, "auto", KernelNeeds::kNothing},
        {K::kLiteral, "literal", KernelNeeds::kNothing},
        {K::kPortable, "portable", KernelNeeds::kNothing},
        {K::kAvx2, "avx2", KernelNeeds::kAvx2},
        {K::kAvx512, "avx512", KernelNeeds::kAvx512},
    }};
    static constexpr std::array<K, 3> kWidestFirst{K::kAvx512, K::kAvx2, K::kPortable};
};

template <typename Kernel>
concept KernelSet = requires {
    KernelTable<Kernel>::kEvery;
};

// Whether this build and processor provide what a kernel `needs`.
[[nodiscard]] inline bool processorMeets(KernelNeeds needs) noexcept {
    switch (needs) {
        case KernelNeeds::kNothing:
            return true;
        case KernelNeeds::kAvx2:
            return processorHasAvx2();
        case KernelNeeds::kAvx512:
            return processorHasAvx512();
    }
    return false;
}

// Whether this build and processor can run `kernel`; kAuto and the portable kernels always can.
template <KernelSet Kernel>
[[nodiscard]] bool isKernelSupported(Kernel kernel) noexcept {
    for (const KernelEntry<Kernel>& entry : KernelTable<Kernel>::kEvery) {
        if (entry.kernel == kernel) return processorMeets(entry.needs);
    }
    return false;
}

// The kernel a routine given `kernel` runs, by the one rule of every routine with kernels: kAuto
// becomes the widest kernel of kWidestFirst that the processor takes (AVX-512 where the routine has
// one and processorHasAvx512() holds, else AVX2 where processorHasAvx2() holds, else the fastest
// portable kernel), and a kernel the processor lacks becomes the fastest portable kernel, so that
// forcing a kernel never stops a run; any other kernel is itself. Never kAuto. This is how to see
// which ran.
template <KernelSet Kernel>
[[nodiscard]] Kernel resolveKernel(Kernel kernel) noexcept {
    constexpr auto& widestFirst = KernelTable<Kernel>::kWidestFirst;
    if (kernel == Kernel::kAuto) {
        for (const Kernel candidate : widestFirst) {
            if (isKernelSupported(candidate)) return candidate;
        }
    } else if (isKernelSupported(kernel)) {
        return kernel;
    }
    return widestFirst.back();
}

// The kernel's name in KernelTable (for example "auto", "portable", "avx2-narrow"); "unknown" for
// a value outside the enum.
template <KernelSet Kernel>
[[nodiscard]] const char* kernelName(Kernel kernel) noexcept {
    for (const KernelEntry<Kernel>& entry : KernelTable<Kernel>::kEvery) {
        if (entry.kernel == kernel) return entry.name;
    }
    return "unknown";
}

// The kernel of routine `Kernel` named `name` (kernelName's names), or nothing for another name:
// kernelFromName<DescriptorKernel>("avx2").
template <KernelSet Kernel>
[[nodiscard]] std::optional<Kernel> kernelFromName(std::string_view name) noexcept {
    for (const KernelEntry<Kernel>& entry : KernelTable<Kernel>::kEvery) {
        if (name == entry.name) return entry.kernel;
    }
    return std::nullopt;
}

}  // namespace salient
