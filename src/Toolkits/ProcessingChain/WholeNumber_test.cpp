/*
 * Feeds doubles and 64-bit sums at the edges of their types through the conversion and the two
 * saturating helpers, and compares the results with fixed values. One table drives the conversion
 * for several target types at once, while the sums are checked call by call.
 */
#include "Toolkits/ProcessingChain/WholeNumber.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using NmToolkit::SaturatingAdd;
using NmToolkit::SaturatingSubtract;
using NmToolkit::ToWholeNumber;

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
constexpr uint64_t MaxU64 = std::numeric_limits<uint64_t>::max();

// Settings that a truncating cast would make undefined come out at the limits, so that a range
// check of the element still refuses them.
TEST(WholeNumber, TruncatesTowardZeroAndHoldsTheTargetsLimits)
{
    // The literal 9223372036854775807.0 is 2^63 as a double, one past the int64_t maximum, so the
    // signed result is held while uint64_t represents it exactly. -0.5 truncates to negative zero,
    // which is not below 0.0 and so gives 0, not the unsigned maximum.
    const struct
    {
        double value;
        int64_t signed64;
        uint64_t unsigned64;
        int32_t signed32;
        uint32_t unsigned32;
    } cases[] = {
        {250.9, 250, 250, 250, 250},
        {-250.9, -250, MaxU64, -250, 0xFFFFFFFF},
        {-0.5, 0, 0, 0, 0},
        {0.0, 0, 0, 0, 0},
        {Infinity, Max64, MaxU64, 2147483647, 0xFFFFFFFF},
        {-Infinity, Min64, MaxU64, -2147483647 - 1, 0xFFFFFFFF},
        {1e300, Max64, MaxU64, 2147483647, 0xFFFFFFFF},
        {9223372036854775807.0, Max64, 9223372036854775808u, 2147483647, 0xFFFFFFFF},
        {4294967296.0, 4294967296, 4294967296, 2147483647, 0xFFFFFFFF},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.signed64, ToWholeNumber<int64_t>(c.value));
        EXPECT_EQ(c.unsigned64, ToWholeNumber<uint64_t>(c.value));
        EXPECT_EQ(c.signed32, ToWholeNumber<int32_t>(c.value));
        EXPECT_EQ(c.unsigned32, ToWholeNumber<uint32_t>(c.value));
    }
}

TEST(WholeNumber, SumsOfTimesStopAtTheLimits)
{
    EXPECT_EQ(1250, SaturatingAdd(1000, 250));
    EXPECT_EQ(Max64, SaturatingAdd(Max64 - 1, 250));
    EXPECT_EQ(Min64, SaturatingAdd(Min64 + 1, -250));
    EXPECT_EQ(750, SaturatingSubtract(1000, 250));
    // Taking away a negative number can only overflow upwards, so a negative b selects the
    // maximum.
    EXPECT_EQ(Max64, SaturatingSubtract(1000, Min64));
    EXPECT_EQ(Min64, SaturatingSubtract(-1000, Max64));
}
} // namespace
