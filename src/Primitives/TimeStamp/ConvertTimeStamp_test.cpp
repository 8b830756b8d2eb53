/*
 * Checks the typed read of time stamps: texts that convert, texts that fail, and the type name.
 */
#include "Primitives/TimeStamp/ConvertTimeStamp.h"

#include <gtest/gtest.h>

using NmTimeStamp::CmTimeStamp;

TEST(ConvertFromString, TimeStampsAreRfc3339)
{
    // 03:00 at +02:00 is 01:00 UTC, which gives 1679792400 seconds; the fraction ".5" counts as
    // 500 milliseconds.
    const struct
    {
        const char* text;
        int64_t milliseconds;
    } converting[] = {{"2023-03-26T03:00:00+02:00", 1679792400000}, {"1970-01-01T00:00:00.5Z", 500}};
    for (const auto& c : converting)
    {
        CmTimeStamp value;
        EXPECT_TRUE(NmCommon::ConvertFromString(value, c.text)) << c.text;
        EXPECT_EQ(CmTimeStamp(c.milliseconds), value) << c.text;
    }
    for (const char* text : {"", "2023-03-26", "2023-13-01T00:00:00Z", "yesterday"})
    {
        CmTimeStamp value;
        EXPECT_FALSE(NmCommon::ConvertFromString(value, text)) << text;
    }
    CmTimeStamp value;
    std::string name;
    // The empty text fails to convert, yet the name must be filled in.
    NmCommon::ConvertFromString(value, "", &name);
    EXPECT_EQ("NmTimeStamp::CmTimeStamp", name);
}
