#include "types/compensated_sum.hpp"

#include <gtest/gtest.h>

namespace quelm {
namespace {

// Small terms met beside large partial sums, as in the energy of a large molecule: plain
// summation rounds each 1e-9 away against 3e6 (its spacing there is 5e-10).
TEST(CompensatedSum, KeepsSmallTermsBesideLargePartialSums) {
    CompensatedSum sum;
    for (int k = 0; k < 100000; ++k) {
        const double large = 3e6 + k;
        sum.add(large);
        sum.add(1e-9);
        sum.add(-large);
    }
    EXPECT_NEAR(sum.value(), 1e-4, 1e-15);

    CompensatedSum cancelling; // a term larger than the running sum
    for (const double term : {1.0, 1e100, 1.0, -1e100})
        cancelling.add(term);
    EXPECT_EQ(cancelling.value(), 2.0);
}

} // namespace
} // namespace quelm
