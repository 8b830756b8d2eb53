/*
 * Checks how spans are built from components, scaled, added, compared and written in words. Most
 * cases sit where rounding, sign or the 64-bit limit decides the result, with tick counts small
 * enough to follow by hand.
 */
#include "Primitives/TimeStamp/TimeSpan.h"

#include <gtest/gtest.h>

using NmTimeStamp::CmTimeSpan;

TEST(TimeSpan, ComponentsMayExceedTheirRangeAndUnitsTruncateTowardZero)
{
    EXPECT_TRUE(CmTimeSpan().IsZero());
    const CmTimeSpan ninety(0, 0, 90, 0);
    EXPECT_EQ(1, ninety.GetHours());
    EXPECT_EQ(90, ninety.GetMinutes());
    EXPECT_EQ(5400, ninety.GetSeconds());
    const CmTimeSpan minusOneAndAHalf(0, -1, -30, 0);
    // -90 minutes is -1.5 hours; rounding down instead of toward zero would give -2.
    EXPECT_EQ(-1, minusOneAndAHalf.GetHours());
    EXPECT_EQ(-90, minusOneAndAHalf.GetMinutes());
    EXPECT_EQ(0, minusOneAndAHalf.GetDays());
    EXPECT_EQ(864'000'000'000 + 36'000'000'000 * 2 + 600'000'000 * 3 + 10'000'000 * 4 + 10'000 * 5 + 6,
              CmTimeSpan(1, 2, 3, 4, 5, 6).GetTicks());
    // Components of mixed sign simply add up: -10,000 ticks for the millisecond plus 1.
    EXPECT_EQ(-9'999, CmTimeSpan(0, 0, 0, 0, -1, 1).GetTicks());
    EXPECT_EQ(0, CmTimeSpan(0, 0, 0, 0, 0, 9'999).GetMilliseconds());
    // A single tick counts as nonzero although it reads as 0 milliseconds.
    EXPECT_FALSE(CmTimeSpan(0, 0, 0, 0, 0, 1).IsZero());
}

TEST(TimeSpan, ArithmeticAndOrder)
{
    const CmTimeSpan ten = CmTimeSpan::FromTicks(10);
    EXPECT_EQ(2, (ten * 0.25).GetTicks());
    EXPECT_EQ(2, (ten / 4.0).GetTicks());
    // The product is -2.5, cut to -2 and not lowered to -3.
    EXPECT_EQ(-2, (ten * -0.25).GetTicks());
    EXPECT_EQ(15, (ten * 1.5).GetTicks());
    // Out of range or undefined scaling gives what the processor's conversion gives.
    EXPECT_EQ(INT64_MIN, (ten / 0.0).GetTicks());
    // The product 1e301 lies far beyond 2^63, so it takes the same fallback as the infinite
    // quotient above.
    EXPECT_EQ(INT64_MIN, (ten * 1e300).GetTicks());

    CmTimeSpan sum = ten + CmTimeSpan::FromTicks(5);
    EXPECT_EQ(15, sum.GetTicks());
    sum -= CmTimeSpan::FromTicks(20);
    EXPECT_EQ(-5, sum.GetTicks());
    sum += ten;
    EXPECT_EQ(5, sum.GetTicks());
    // The sum wraps from the highest to the lowest value; the addition is done unsigned, where
    // overflow is well defined.
    EXPECT_EQ(INT64_MIN, (CmTimeSpan::FromTicks(INT64_MAX) + CmTimeSpan::FromTicks(1)).GetTicks());

    EXPECT_LT(CmTimeSpan::FromTicks(-1), CmTimeSpan());
    EXPECT_GT(ten, sum);
    EXPECT_EQ(CmTimeSpan(0, 1, 0, 0), CmTimeSpan(0, 0, 60, 0));
    EXPECT_NE(ten, sum);
    EXPECT_LE(ten, ten);
    EXPECT_GE(ten, ten);
}

TEST(TimeSpan, InWords)
{
    // The cases cover singular and plural, skipped zero units, both separators, negative spans and
    // a remainder of 9,999 ticks that is dropped, alone or after larger units.
    const struct
    {
        CmTimeSpan span;
        const char* text;
    } cases[] = {
        {CmTimeSpan(), "0 milliseconds"},
        {CmTimeSpan::FromTicks(9'999), "0 milliseconds"},
        {CmTimeSpan(0, 0, 0, 0, 1), "1 millisecond"},
        {CmTimeSpan(1, 0, 0, 1), "1 day and 1 second"},
        {CmTimeSpan(2, 1, 0, 0, 5), "2 days, 1 hour and 5 milliseconds"},
        {CmTimeSpan(0, 0, -90, 0), "-1 hour and -30 minutes"},
        {CmTimeSpan(0, 0, 2, 3, 4, 9'999), "2 minutes, 3 seconds and 4 milliseconds"},
        {CmTimeSpan(0, 0, 0, -1), "-1 second"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.span.GetAsString());
}
