/*
 * Checks time slices built mostly from small millisecond counts, so that each expected result can
 * be worked out by hand. The cases centre on the edges of the closed interval: one instant,
 * touching ends, a gap of one millisecond and reversed ends. Reversed slices run through the tests
 * of containment, overlap, union and sorting, because each of these treats them differently.
 */
#include "Primitives/TimeStamp/TimeSlice.h"

#include "TestSupport/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

TEST(TimeSlice, DefaultSliceIsInvalidAndEmpty)
{
    const CmTimeSlice none;
    EXPECT_EQ(CmTimeStamp(1), none.GetBegin());
    EXPECT_EQ(CmTimeStamp(0), none.GetEnd());
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(none.IsEmpty());
    // The default slice begins at 1 and ends at 0, so no stamp can satisfy both bounds; 0 and 1
    // are the ends themselves.
    for (const int64_t ms : {int64_t{0}, int64_t{1}, int64_t{-5}})
        EXPECT_FALSE(none.Contains(CmTimeStamp(ms)));
    EXPECT_EQ("[ invalid time slice ]", none.GetAsString());

    const CmTimeSlice instant(10, 10);
    EXPECT_TRUE(instant.IsValid());
    EXPECT_TRUE(instant.IsEmpty());
    EXPECT_TRUE(instant.Contains(CmTimeStamp(10)));
}

TEST(TimeSlice, ContainsOverlapsAndUnion)
{
    const CmTimeSlice a(10, 20);
    const CmTimeSlice b(20, 30);
    const CmTimeSlice c(21, 30);
    const CmTimeSlice invalid(30, 10);
    EXPECT_TRUE(a.Contains(CmTimeStamp(10)));
    EXPECT_TRUE(a.Contains(CmTimeStamp(20)));
    EXPECT_FALSE(a.Contains(CmTimeStamp(21)));
    EXPECT_TRUE(a.Overlaps(b));
    EXPECT_TRUE(b.Overlaps(a));
    EXPECT_FALSE(a.Overlaps(c));
    EXPECT_FALSE(a.Overlaps(invalid));
    EXPECT_FALSE(invalid.Overlaps(CmTimeSlice(0, 100)));

    // The union spans from 10 to 30 although nothing covers the gap between 20 and 21.
    EXPECT_EQ(CmTimeSlice(10, 30), c.Union(a));
    EXPECT_EQ(a, a.Union(CmTimeSlice()));
    EXPECT_EQ(a, CmTimeSlice().Union(a));
    // Neither operand comes back here: two invalid slices give the default one.
    EXPECT_EQ(CmTimeSlice(), invalid.Union(CmTimeSlice(7, 3)));

    CmTimeSlice changed = a;
    // The setters do not check order, so the slice (10, 5) exists until its begin moves too.
    changed.SetEnd(CmTimeStamp(5));
    EXPECT_FALSE(changed.IsValid());
    changed.SetBegin(CmTimeStamp(1));
    EXPECT_EQ(CmTimeSlice(1, 5), changed);
    EXPECT_NE(a, changed);
    EXPECT_TRUE(CmTimeSlice(10, 1) >= CmTimeSlice(10, 100));
    EXPECT_FALSE(CmTimeSlice(9, 100) >= CmTimeSlice(10, 1));
}

TEST(TimeSlice, SortOrder)
{
    std::vector<CmTimeSlice> slices = {CmTimeSlice(30, 10), CmTimeSlice(20, 40), CmTimeSlice(), CmTimeSlice(10, 50),
                                       CmTimeSlice(10, 20)};
    std::stable_sort(slices.begin(), slices.end(),
                     [](const CmTimeSlice& x, const CmTimeSlice& y) { return x.SortsBefore(y); });
    // The last two are equivalent in the sorting order, so only the stable sort keeps (30, 10)
    // ahead of the default slice, as in the input.
    const std::vector<CmTimeSlice> expected = {CmTimeSlice(10, 20), CmTimeSlice(10, 50), CmTimeSlice(20, 40),
                                               CmTimeSlice(30, 10), CmTimeSlice()};
    EXPECT_EQ(expected, slices);
    EXPECT_FALSE(CmTimeSlice().SortsBefore(CmTimeSlice(30, 10)));
    EXPECT_FALSE(CmTimeSlice(30, 10).SortsBefore(CmTimeSlice()));
    EXPECT_TRUE(CmTimeSlice(50, 60).SortsBefore(CmTimeSlice()));
}

TEST(TimeSlice, Text)
{
    // The slice's text is in local time, so the expected hours hold only with the machine's zone
    // at UTC.
    NmTestSupport::CmScopedTimeZone machine("UTC");
    EXPECT_EQ("[ 05/06/24 12:34:56 ; 05/07/24 00:00:00 ]",
              CmTimeSlice(CmTimeStamp(2024, 5, 6, 12, 34, 56, 0, true), CmTimeStamp(2024, 5, 7, 0, 0, 0, 0, true))
                  .GetAsString());
}
