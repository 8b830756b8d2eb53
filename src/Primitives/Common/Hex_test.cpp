#include "Primitives/Common/Hex.h"

#include <gtest/gtest.h>

#include <string>

TEST(Hex, TwoDigitsAByteHighFirstInEitherCase)
{
    struct SmCase
    {
        std::string bytes;
        std::string lower;
        std::string upper;
    };
    const SmCase cases[] = {
        {"", "", ""},
        {std::string(1, '\0'), "00", "00"},
        {"\x0f\xf0\xff\x9a\x5c", "0ff0ff9a5c", "0FF0FF9A5C"},
        {"\x01\x23\x45\x67\x89\xab\xcd\xef", "0123456789abcdef", "0123456789ABCDEF"},
    };
    for (const SmCase& entry : cases)
    {
        EXPECT_EQ(entry.lower, NmCommon::ToHex(entry.bytes.data(), entry.bytes.size(), NmCommon::EmHexLetters::lower));
        EXPECT_EQ(entry.upper, NmCommon::ToHex(entry.bytes.data(), entry.bytes.size(), NmCommon::EmHexLetters::upper));
    }
}
