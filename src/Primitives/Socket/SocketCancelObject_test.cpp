#include "Primitives/Socket/SocketCancelObject.h"
#include "Primitives/Socket/SocketError.h"

#include <gtest/gtest.h>

#include <poll.h>

using namespace NmSocket;

namespace
{
bool IsSignalled(int event)
{
    pollfd handle{event, POLLIN, 0};
    return ::poll(&handle, 1, 0) == 1;
}
} // namespace

TEST(SocketCancelObject, QuietCancelIsConsumedOnce)
{
    CmSocketCancelObject cancel;
    EXPECT_FALSE(cancel.HandleCancelSignal());
    EXPECT_FALSE(cancel.HasCancelEvent()); // a check makes no event
    cancel.Cancel(false);
    const int event = cancel.GetCancelEvent();
    EXPECT_TRUE(IsSignalled(event));
    EXPECT_TRUE(cancel.HandleCancelSignal());
    EXPECT_FALSE(IsSignalled(event));
    EXPECT_FALSE(cancel.HandleCancelSignal());
}

TEST(SocketCancelObject, ThrowingCancelKeepsTheFirstChoice)
{
    CmSocketCancelObject cancel;
    cancel.Cancel(true);
    cancel.Cancel(false); // pending: changes nothing
    try
    {
        cancel.HandleCancelSignal();
        FAIL() << "no error";
    }
    catch (const CmSocketError& error)
    {
        EXPECT_EQ(KindCanceled, error.GetErrorCode());
        EXPECT_STREQ("Operation has been canceled!", error.what());
        EXPECT_NE(std::string::npos, error.GetLocation().find("NmSocket::CmSocketCancelObjectOS::HandleCancelSignal"));
    }
    EXPECT_FALSE(cancel.HandleCancelSignal());
    EXPECT_FALSE(IsSignalled(cancel.GetCancelEvent()));
}
