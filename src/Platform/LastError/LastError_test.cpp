/*
 * Checks the per-thread error code, its mappings from errno and resolver results, and the texts
 * made from codes. The mapping tables compare both the returned and the stored code, since callers
 * may use either.
 */
#include "Platform/LastError/LastError.h"
#include "Platform/LastError/SystemMessage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>
#include <thread>

using namespace NmPlatform;

TEST(LastError, IsPerThreadAndMapsErrno)
{
    SetLastError(ErrorAccessDenied);
    // Starting at 1 makes the 0 below proof that the other thread really read its own fresh value.
    uint32_t seenElsewhere = 1;
    std::thread other([&] { seenElsewhere = GetLastError(); });
    other.join();
    EXPECT_EQ(0u, seenElsewhere);
    EXPECT_EQ(ErrorAccessDenied, GetLastError());

    // The codes are written as plain numbers, so a changed enum value fails here too.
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

TEST(LastError, SocketCallsHaveCodesOfTheirOwn)
{
    struct
    {
        int error;
        // ENOENT has no socket code, so its 2 shows the fallback to the general mapping.
        uint32_t code;
    } const cases[] = {{EAGAIN, 10035},     {EINPROGRESS, 10035}, {EINTR, 10004},    {ECONNREFUSED, 10061},
                       {EADDRINUSE, 10048}, {ECONNRESET, 10054},  {EMSGSIZE, 10040}, {ENOENT, 2}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.code, SetLastSocketErrorFromErrno(c.error));
        EXPECT_EQ(c.code, GetLastError());
    }
    // Files keep their own reading of EAGAIN.
    EXPECT_EQ(ErrorLockViolation, ErrorCodeFromErrno(EAGAIN));
    EXPECT_EQ(0u, SocketErrorCodeFromResolver(0));
    EXPECT_EQ(WsaHostNotFound, SocketErrorCodeFromResolver(EAI_NONAME));
    EXPECT_EQ(WsaTryAgain, SocketErrorCodeFromResolver(EAI_AGAIN));
    std::string text;
    ASSERT_TRUE(FormatSystemMessage(WsaEconnrefused, text));
    EXPECT_EQ("No connection could be made because the target machine actively refused it.\r\n", text);
}

TEST(SystemMessage, EndsWithLineBreakOrIsAbsent)
{
    std::string text = "unchanged";
    ASSERT_TRUE(FormatSystemMessage(ErrorFileNotFound, text));
    EXPECT_EQ("The system cannot find the file specified.\r\n", text);
    // The wording comes from the C library, so only the line break is compared.
    ASSERT_TRUE(FormatSystemMessage(CustomerBit | EXDEV, text));
    EXPECT_EQ("\r\n", text.substr(text.size() - 2));
    text = "unchanged";
    // This code contains the customer bit, but the rest, 0x5FFF1234, is too large for an errno, so
    // no text is found.
    EXPECT_FALSE(FormatSystemMessage(0x7FFF1234u, text));
    EXPECT_EQ("unchanged", text);
}
