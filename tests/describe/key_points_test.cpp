// Uniform sampling, sorted insertion and the merge of salient indices into the samples.
#include "describe/key_points.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>

#include "contour/salient_points.hpp"
#include "support/traced_shapes.hpp"

namespace salient {
namespace {

// A contour whose point i is (i, -i), so every point tells its index.
Contour numbered(int n) {
    Contour contour;
    for (int i = 0; i < n; ++i) contour.emplace_back(i, -i);
    return contour;
}

// Returns count indices from 0, each step above the one before, so the last is (count - 1) * step:
// stepped(50, 2) ends at 98. A count of 0 gives an empty list.
std::vector<std::int32_t> stepped(std::int32_t count, std::int32_t step) {
    std::vector<std::int32_t> indices;
    for (std::int32_t i = 0; i < count; ++i) indices.push_back(i * step);
    return indices;
}

// The step is the contour's size divided by sampleCount, rounded down, so the samples can stop
// well short of the end. With 7 points and 3 samples the step is 2 and the indices are 0, 2 and 4;
// 149 / 50 also gives 2, so sampling ends at 98.
TEST(SampleContourUniform, IntegerStepFromIndexZero) {
    struct Row {
        int n;
        std::int32_t sampleCount;
        std::vector<std::int32_t> indices;
    };
    const Row rows[] = {
        {100, 50, stepped(50, 2)},  // step 2: 0, 2, ..., 98
        {99, 50, stepped(50, 1)},   // step 1: 50 to 98 get no sample
        {149, 50, stepped(50, 2)},  // step 2: the last 50 points get no sample
        {30, 50, stepped(30, 1)},   // fewer points than samples: every point
        {50, 50, stepped(50, 1)},
        {7, 3, {0, 2, 4}},
        {10, -4, {}},  // a negative count samples nothing
        {10, 0, {}},   // so does 0, whose step would divide by zero
        {0, 5, {}},    // and so does an empty contour
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("n " + std::to_string(row.n) + " sampleCount " +
                     std::to_string(row.sampleCount));
        const Contour contour = numbered(row.n);
        Contour samples{{-1, -1}};  // what is there stays
        // Unlike the points, which are appended, the indices are replaced: 77 and 78 must be gone
        // afterwards, even in the rows that sample nothing.
        std::vector<std::int32_t> sampleIndices{77, 78};
        sampleContourUniform(contour, row.sampleCount, samples, sampleIndices);
        EXPECT_EQ(row.indices, sampleIndices);
        // One more than the indices, for the point already there. It is an ASSERT because the loop
        // below reads samples[i + 1].
        ASSERT_EQ(row.indices.size() + 1, samples.size());
        EXPECT_EQ(salient::Point(-1, -1), samples[0]);
        for (std::size_t i = 0; i < row.indices.size(); ++i) {
            EXPECT_EQ(contour[static_cast<std::size_t>(row.indices[i])], samples[i + 1]);
        }
    }
}

// The result is 1 when the value went in and 0 when it was already present, in which case the list
// stays as it was. A value below the first element goes to the end, as 3 does in {5, 10}, and the
// list is then no longer sorted. A caller that needs order must therefore start from a list whose
// first element is the smallest possible, such as samples that begin with 0.
TEST(InsertIndexSorted, Cases) {
    struct Row {
        const char* name;
        std::vector<std::int32_t> list;
        std::int32_t value;
        std::int32_t result;
        std::vector<std::int32_t> after;
    };
    const Row rows[] = {
        {"Between", {0, 10, 20}, 15, 1, {0, 10, 15, 20}},
        {"PresentInside", {0, 10, 20}, 10, 0, {0, 10, 20}},
        {"PresentFirst", {0, 10, 20}, 0, 0, {0, 10, 20}},
        {"PresentLast", {0, 10, 20}, 20, 0, {0, 10, 20}},
        {"AboveLast", {0, 10, 20}, 25, 1, {0, 10, 20, 25}},
        {"JustAboveFirst", {0, 10, 20}, 1, 1, {0, 1, 10, 20}},
        {"BelowFirstIsAppended", {5, 10}, 3, 1, {5, 10, 3}},
        {"Empty", {}, 7, 1, {7}},
        {"SingleBelow", {4}, 2, 1, {4, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy, since the rows are const and the function changes the list it is given.
        std::vector<std::int32_t> list = row.list;
        EXPECT_EQ(row.result, insertIndexSorted(list, row.value));
        EXPECT_EQ(row.after, list);
    }
}

// Of the salient indices, 0 and 98 are already samples, 37 falls between two of them and 99 lies
// past the last, so the 50 samples grow to 52 whatever the order of insertion.
TEST(MergeKeyIndices, SalientIndicesJoinTheSamplesOnceEachInAnyOrder) {
    const Contour contour = numbered(100);
    const std::vector<std::int32_t> samples = stepped(50, 2);
    std::vector<std::int32_t> expected = samples;
    // Sample k is 2 * k, so position 18 holds 36 and position 19 holds 38; inserting at 19 puts 37
    // between them.
    expected.insert(expected.begin() + 19, 37);  // between 36 and 38
    expected.push_back(99);
    ASSERT_EQ(52u, expected.size());
    // Ascending, descending, and mixed with 37 and 99 given twice; a repeated index must add
    // nothing the second time.
    const std::vector<std::vector<std::int32_t>> orders{
        {0, 37, 98, 99}, {99, 98, 37, 0}, {37, 99, 37, 0, 99, 98}};
    for (const auto& salient : orders) {
        SCOPED_TRACE(::testing::PrintToString(salient));
        Contour keyPoints{{-5, -5}};
        std::vector<std::int32_t> keyIndices{1, 2, 3};  // replaced
        mergeKeyIndices(contour, keyPoints, keyIndices, salient, samples);
        EXPECT_EQ(expected, keyIndices);
        // The point that was there plus the 52 merged ones, which is why key point j is found at j
        // + 1 below.
        ASSERT_EQ(53u, keyPoints.size());
        for (std::size_t j = 0; j < expected.size(); ++j) {
            EXPECT_EQ(contour[static_cast<std::size_t>(expected[j])], keyPoints[j + 1]) << j;
        }
    }
}

TEST(MergeKeyIndices, IndicesOutsideTheContourAreLeftOut) {
    const Contour contour = numbered(10);
    const std::vector<std::int32_t> samples{0, 5};
    // With 10 points the valid indices run from 0 to 9: -1 is just below them, 10 just past them,
    // and 9 is the last one that may stay.
    const std::vector<std::int32_t> salient{-1, 3, 10, 9};
    Contour keyPoints;
    std::vector<std::int32_t> keyIndices;
    mergeKeyIndices(contour, keyPoints, keyIndices, salient, samples);
    EXPECT_EQ((std::vector<std::int32_t>{0, 3, 5, 9}), keyIndices);
    EXPECT_EQ((Contour{{0, 0}, {3, -3}, {5, -5}, {9, -9}}), keyPoints);
}

TEST(MergeKeyIndices, ResultIsTheSortedUnionForRandomSalientIndices) {
    const std::uint32_t seed = 7;
    SCOPED_TRACE(seed);
    // One generator serves all the sizes, so each draws other numbers from the same sequence, and
    // the fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(seed);
    // With 1, 49 or 50 points each point is already a sample and the salient indices add nothing.
    // With 149 the samples end at 98 and with 1000, at step 20, at 980, so indices can also land
    // between samples or beyond the last.
    for (const int n : {1, 49, 50, 149, 1000}) {
        const Contour contour = numbered(n);
        Contour samples;
        std::vector<std::int32_t> sampleIndices;
        // Capping the count at n keeps the step at 1 or more.
        sampleContourUniform(contour, std::min(n, 50), samples, sampleIndices);
        std::uniform_int_distribution<std::int32_t> index(0, n - 1);
        std::vector<std::int32_t> salient(30);
        for (std::int32_t& s : salient) s = index(random);
        // The set sorts and drops duplicates by itself, which gives the expected union without
        // using the insertion under test.
        std::set<std::int32_t> expected(sampleIndices.begin(), sampleIndices.end());
        expected.insert(salient.begin(), salient.end());

        Contour keyPoints;
        std::vector<std::int32_t> keyIndices;
        mergeKeyIndices(contour, keyPoints, keyIndices, salient, sampleIndices);
        EXPECT_EQ(std::vector<std::int32_t>(expected.begin(), expected.end()), keyIndices)
            << "n " << n;
        EXPECT_EQ(keyIndices.size(), keyPoints.size());
    }
}

// Repeats by hand the steps that describeKeyPoints must amount to: at most 50 uniform samples,
// salient indices found with an approximation precision of 3.0, then the merge. A change to the
// sample count or the precision on either side has to be made on both.
TEST(DescribeKeyPoints, TheRunsSamplesMergedWithTheSalientIndicesAtItsPrecision) {
    struct Row {
        const char* name;
        Contour contour;
    };
    const Row rows[] = {
        {"Traced", testing::traceShape({.approxPoints = 900, .seed = 3})},
        {"TracedWithRepeats",
         testing::traceShape(
             {.approxPoints = 400, .seed = 5, .closeLoop = true, .repeatEvery = 7})},
        {"FewerPointsThanSamples", testing::traceShape({.approxPoints = 30, .seed = 2})},
        {"OnePoint", Contour{{4, 4}}},
        {"Empty", Contour{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto n = static_cast<std::int32_t>(row.contour.size());
        Contour samples;
        std::vector<std::int32_t> sampleIndices;
        sampleContourUniform(row.contour, std::min(n, 50), samples, sampleIndices);
        const SalientIndices salient =
            findSalientIndices(row.contour, approximateContour(row.contour, 3.0));
        Contour keyPoints;
        std::vector<std::int32_t> keyIndices;
        mergeKeyIndices(row.contour, keyPoints, keyIndices, salient, sampleIndices);

        const DescribedKeyPoints described = describeKeyPoints(row.contour);
        EXPECT_EQ(sampleIndices, described.sampleIndices);
        EXPECT_EQ(keyIndices, described.keyIndices);
        // Exactly 50 samples, or one for each point of a shorter contour, down to none for the
        // empty one.
        EXPECT_EQ(static_cast<std::size_t>(std::min(n, 50)), described.sampleIndices.size());
    }
}

}  // namespace
}  // namespace salient
