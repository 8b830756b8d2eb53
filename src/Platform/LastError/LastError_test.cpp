#include "Platform/LastError/LastError.h"
#include "Platform/LastError/SystemMessage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace NmPlatform;

TEST(LastError, IsPerThreadAndMapsErrno)
{
    SetLastError(ErrorAccessDenied);
    uint32_t seenElsewhere = 1;
    std::thread other([&] { seenElsewhere = GetLastError(); });
    other.join();
    EXPECT_EQ(0u, seenElsewhere);
    EXPECT_EQ(ErrorAccessDenied, GetLastError());

    struct
    {
        int error;
        uint32_t code;
    } const cases[] = {{ENOENT, 2}, {EACCES, 5}, {EEXIST, 183}, {ENOSPC, 112}, {ENOTEMPTY, 145}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.code, SetLastErrorFromErrno(c.error));
        EXPECT_EQ(c.code, GetLastError());
    }
    // An errno without a code of its own is never mistaken for success.
    EXPECT_EQ(CustomerBit | EXDEV, ErrorCodeFromErrno(EXDEV));
}

TEST(SystemMessage, EndsWithLineBreakOrIsAbsent)
{
    std::string text = "unchanged";
    ASSERT_TRUE(FormatSystemMessage(ErrorFileNotFound, text));
    EXPECT_EQ("The system cannot find the file specified.\r\n", text);
    ASSERT_TRUE(FormatSystemMessage(CustomerBit | EXDEV, text));
    EXPECT_EQ("\r\n", text.substr(text.size() - 2));
    text = "unchanged";
    EXPECT_FALSE(FormatSystemMessage(0x7FFF1234u, text));
    EXPECT_EQ("unchanged", text);
}
