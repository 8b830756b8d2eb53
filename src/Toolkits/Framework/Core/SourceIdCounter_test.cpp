/*
 * Checks the id sequence at both ends: a new counter starts at 1, and one seeded near the limit
 * wraps to 1, not 0.
 */
#include "Toolkits/Framework/Core/SourceIdCounter.h"

#include <gtest/gtest.h>

namespace
{
TEST(SourceIdCounter, CountsFromOneAndWrapsAfterTheLargestId)
{
    NmToolkit::CmSourceIdCounter counter;
    EXPECT_EQ(1, counter.Next());
    EXPECT_EQ(2, counter.Next());

    NmToolkit::CmSourceIdCounter nearEnd(INT32_MAX - 1);
    EXPECT_EQ(INT32_MAX, nearEnd.Next());
    EXPECT_EQ(1, nearEnd.Next());
    EXPECT_EQ(2, nearEnd.Next());
}
} // namespace
