// spacing_test.cpp - the mask of free gaps: the first free gap of a range of
// tokens, across the 64-bit words the mask is kept in.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "syntax/spacing.h"

namespace kelvra::syntax {
namespace {

TEST(GapMask, NextFreeAnswersAsTheBitsOneByOne)
{
    // Bits at the ends of words and inside them, and masks with none.
    const std::vector<std::vector<std::size_t>> masks = {
        {}, {0}, {63}, {64}, {127, 128}, {5, 70, 199}, {191}, {199},
    };
    constexpr std::size_t kTokens = 200;
    for (const std::vector<std::size_t>& bits : masks) {
        GapMask mask;
        mask.reset(kTokens);
        for (std::size_t b : bits) mask.set(b);
        for (std::size_t from = 0; from <= kTokens + 70; ++from) {
            for (std::size_t to = from; to <= kTokens + 70; ++to) {
                std::size_t expected = from;
                while (expected < to && !mask.free(expected)) ++expected;
                ASSERT_EQ(mask.nextFree(from, to), expected)
                    << "bits " << bits.size() << " [" << from << ", " << to << ")";
            }
        }
    }
    EXPECT_EQ(GapMask{}.nextFree(0, 10), 10u);
}

}  // namespace
}  // namespace kelvra::syntax
