#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"

#include <gtest/gtest.h>

#include <string>

using namespace NmCommon;

TEST(MemoryStream, ReadsInPiecesAndThenZero)
{
    const std::string data = "0123456789";
    CmMemoryInputStream stream(data.data(), data.size(), 4);
    char buffer[16] = {};
    EXPECT_EQ(0u, stream.Read(buffer, 0, ImStreamTypes::mode_default));
    EXPECT_EQ(4u, stream.Read(buffer, sizeof buffer, ImStreamTypes::mode_default));
    EXPECT_EQ(2u, stream.Read(buffer + 4, 2, ImStreamTypes::mode_non_blocking));
    EXPECT_EQ(4u, stream.Read(buffer + 6, sizeof buffer, ImStreamTypes::mode_default));
    EXPECT_EQ(data, std::string(buffer, 10));
    EXPECT_EQ(0u, stream.GetRemaining());
    EXPECT_EQ(0u, stream.Read(buffer, sizeof buffer, ImStreamTypes::mode_default));

    CmMemoryInputStream empty(nullptr, 5);
    EXPECT_EQ(0u, empty.Read(buffer, sizeof buffer, ImStreamTypes::mode_default));
}

TEST(MemoryStream, CollectsWritesWithinItsLimit)
{
    CmMemoryOutputStream stream(3);
    EXPECT_EQ(3u, stream.Write("abcdef", 6, ImStreamTypes::mode_default));
    EXPECT_EQ(2u, stream.Write("gh", 2, ImStreamTypes::mode_default));
    stream.Flush();
    EXPECT_EQ("abcgh", stream.GetData());
    stream.Clear();
    EXPECT_EQ("", stream.GetData());
}
