/*
 * Checks the kernel tables of three routines, contour text, approximation and descriptor, through
 * two templates that each test instantiates once per kernel enum. One template takes names to
 * kernels and back; the other works out from the table which kernel a request should resolve to
 * and compares that with resolveKernel. The expected kernel depends on the processor running the
 * test, so different machines exercise different branches.
 */
#include "contour/kernels.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace salient {
namespace {

// Every kernel of `Kernel` under the names benchmarks print and accept, in enum order; each name
// leads back to its kernel, and near misses to none.
template <typename Kernel>
void expectNames(const std::vector<std::pair<Kernel, std::string_view>>& expected) {
    // A kernel added to kEvery without a row in the caller's list fails here. ASSERT leaves only
    // this function, so the caller goes on to the next enum.
    ASSERT_EQ(expected.size(), KernelTable<Kernel>::kEvery.size());
    for (const auto& [kernel, name] : expected) {
        SCOPED_TRACE(std::string(name));
        EXPECT_EQ(name, kernelName(kernel));
        EXPECT_EQ(std::optional<Kernel>(kernel), kernelFromName<Kernel>(name));
        // A trailing blank must defeat the match, so lookup neither trims nor accepts a name as a
        // mere prefix.
        EXPECT_EQ(std::nullopt, kernelFromName<Kernel>(std::string(name) + " "));
    }
    for (const std::string_view other : {"", "AUTO", "avx", "avx-512", "unknown"}) {
        EXPECT_EQ(std::nullopt, kernelFromName<Kernel>(other)) << other;
    }
}

TEST(KernelNames, AreTheOnesUsersTypeAndLeadBack) {
    expectNames<ContourTextKernel>({{ContourTextKernel::kAuto, "auto"},
                                    {ContourTextKernel::kScalar, "scalar"},
                                    {ContourTextKernel::kWord, "word"},
                                    {ContourTextKernel::kAvx2, "avx2"}});
    expectNames<ApproximationKernel>({{ApproximationKernel::kAuto, "auto"},
                                      {ApproximationKernel::kPortable, "portable"},
                                      {ApproximationKernel::kAvx2Wide, "avx2-wide"},
                                      {ApproximationKernel::kAvx2Narrow, "avx2-narrow"}});
    expectNames<DescriptorKernel>({{DescriptorKernel::kAuto, "auto"},
                                   {DescriptorKernel::kLiteral, "literal"},
                                   {DescriptorKernel::kPortable, "portable"},
                                   {DescriptorKernel::kAvx2, "avx2"},
                                   {DescriptorKernel::kAvx512, "avx512"}});
}

// The one rule, for every kernel of every routine: kAuto becomes the first kernel of kWidestFirst
// the processor takes, a kernel it lacks the last (portable) one, any other kernel itself.
template <typename Kernel>
void expectTheRule() {
    constexpr auto& widestFirst = KernelTable<Kernel>::kWidestFirst;
    EXPECT_TRUE(processorMeets(KernelNeeds::kNothing));
    EXPECT_TRUE(isKernelSupported(widestFirst.back()));
    // The last entry was just checked as supported, so the search below always ends on a usable
    // kernel.
    Kernel widest = widestFirst.back();
    for (const Kernel candidate : widestFirst) {
        if (isKernelSupported(candidate)) {
            widest = candidate;
            break;
        }
    }
    for (const KernelEntry<Kernel>& entry : KernelTable<Kernel>::kEvery) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(processorMeets(entry.needs), isKernelSupported(entry.kernel));
        // kAuto is tested first: were it reported as supported, the next branch would expect kAuto
        // itself instead of a concrete kernel.
        const Kernel expected = entry.kernel == Kernel::kAuto     ? widest
                                : isKernelSupported(entry.kernel) ? entry.kernel
                                                                  : widestFirst.back();
        EXPECT_EQ(expected, resolveKernel(entry.kernel));
    }
}

TEST(KernelResolution, FollowsOneRuleForEveryRoutine) {
    expectTheRule<ContourTextKernel>();
    expectTheRule<ApproximationKernel>();
    expectTheRule<DescriptorKernel>();
    // The loop in expectTheRule takes needs from the table, so a wrong entry could agree with
    // itself; these two lines ask the processor directly.
    EXPECT_EQ(processorHasAvx2(), isKernelSupported(ContourTextKernel::kAvx2));
    EXPECT_EQ(processorHasAvx512(), isKernelSupported(DescriptorKernel::kAvx512));
}

}  // namespace
}  // namespace salient
