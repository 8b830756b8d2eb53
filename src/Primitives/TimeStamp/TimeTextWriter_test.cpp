/*
 * Checks the writer against snprintf and checks that Take leaves it reusable. The texts are chosen
 * around the 64-character area, so that both number paths and the spill into the string are
 * exercised.
 */
#include "Primitives/TimeStamp/TimeTextWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

using NmTimeStamp::CmTimeTextWriter;

namespace
{
std::string Printed(int64_t value, size_t width)
{
    char text[64];
    std::snprintf(text, sizeof text, "%0*lld", static_cast<int>(width), static_cast<long long>(value));
    return text;
}
} // namespace

// Zero-padded numbers as printf writes them, at the start of the area, near its end (where the
// short form has no room) and after a text longer than the area.
TEST(TimeTextWriter, ZeroPaddedNumbersAreWhatPrintfWrites)
{
    const int64_t values[] = {0,
                              7,
                              42,
                              999,
                              1000,
                              9999,
                              10'000,
                              65535,
                              -1,
                              -5,
                              -42,
                              -1000,
                              std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min()};
    // The short form needs four free characters, so 61 to 64 force the general one even for small
    // numbers. After 150 characters the area has spilled twice and holds 22, which lets the short
    // form run again.
    for (const size_t lead : {0, 61, 62, 63, 64, 150})
    {
        for (const int64_t value : values)
        {
            for (const size_t width : {0, 1, 2, 3, 4, 5, 25})
            {
                CmTimeTextWriter writer;
                writer.Put('x', lead);
                writer.PutZeroPadded(value, width);
                // The closing mark shows that the write position ends right behind the number.
                writer.Put('|');
                EXPECT_EQ(std::string(lead, 'x') + Printed(value, width) + "|", writer.Take())
                    << value << " in " << width << " after " << lead;
            }
        }
    }
}

TEST(TimeTextWriter, TakeHandsOverTheTextAndStartsAgain)
{
    CmTimeTextWriter writer;
    writer.Put("2024-07-01");
    writer.Put('T');
    EXPECT_EQ("2024-07-01T", writer.Take());
    EXPECT_EQ("", writer.Take());
    // 300 characters spill four times and leave 44 in the area, so Take has to join both parts in
    // order.
    const std::string longer(300, 'q');
    writer.Put(longer.c_str());
    EXPECT_EQ(longer, writer.Take());
    // Shows that nothing of the spilled text remains.
    writer.Put(':', 2);
    EXPECT_EQ("::", writer.Take());
}
