/*
 * Checks how the connection, live and stop states of one signalling object steer its waits, and
 * how two data adapters present a response. The signalling tests play both sides: the On... calls
 * stand for what a reader of the connection reports, and the WaitFor... calls for what a caller
 * blocks on. State carries over from step to step within a test, so the order of the calls is part
 * of what is tested. Waits that have to last run on a background thread while the test moves a
 * simulated clock, so 30 seconds pass without real waiting.
 */
#include "Toolkits/ImageServer/SourceToolkit/ImageServerStateSignalling.h"
#include "Toolkits/ImageServer/SourceToolkit/MediaDataAdapter.h"
#include "Toolkits/ImageServer/SourceToolkit/OutOfBandDataAdapter.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using NmImageServer::CmLiveStatusInfoResponse;
using NmImageServer::CmMediaResponse;
using NmImageServer::CmResponseBase;
using NmToolkit::CmImageServerStateSignalling;
using Signalling = CmImageServerStateSignalling;

// With a packetSize of 0 the packet list stays empty, which is a response without data rather than
// one with an empty packet.
std::unique_ptr<CmMediaResponse> Media(int64_t current, size_t packetSize = 0)
{
    auto response = std::make_unique<CmMediaResponse>(7, 0, current, 0, 0, "", "", nullptr);
    if (packetSize > 0)
    {
        response->packets.push_back(NmToolkit::MakeByteBuffer(packetSize));
        std::memset(response->packets.back()->GetBuffer(), 0xAB, packetSize);
    }
    return response;
}

// Gives -1 for a null response as well as for one of another type, since the cast yields null for
// both; the tests therefore use positive times.
int64_t CurrentOf(const std::unique_ptr<CmResponseBase>& response)
{
    const auto* media = dynamic_cast<const CmMediaResponse*>(response.get());
    return media != nullptr ? media->current : -1;
}

TEST(StateSignalling, TheConnectEventPassesOneWaiterAndStopEndsTheWait)
{
    Signalling signalling(200);
    signalling.OnConnected();
    EXPECT_EQ(Signalling::StateConnected, signalling.GetState());
    EXPECT_EQ(Signalling::WaitDone, signalling.WaitForConnect(60'000));
    // The wait before has used up the connect event, so this one times out instead of passing a
    // second time.
    EXPECT_EQ(Signalling::WaitTimedOut, signalling.WaitForConnect(0));

    signalling.OnConnectFailed();
    // The time-out of -1 is unlimited, so only the reported failure can end this wait; without it
    // the test would hang.
    EXPECT_EQ(Signalling::WaitEnded, signalling.WaitForConnect(-1));
    EXPECT_EQ(Signalling::StateNotConnected, signalling.GetState());

    signalling.Stop();
    // The stopped state lasts until a connect wait notices it: that wait ends and takes the state
    // on to not connected.
    EXPECT_EQ(Signalling::StateStopped, signalling.GetState());
    EXPECT_EQ(Signalling::WaitEnded, signalling.WaitForConnect(-1));
    EXPECT_EQ(Signalling::StateNotConnected, signalling.GetState());
}

TEST(StateSignalling, AConnectWaitEndsOnTheClock)
{
    NmPlatform::CmSimulatedClock clock;
    Signalling signalling(200);
    Signalling::wait_t result = Signalling::WaitDone;
    NmTestSupport::CmBackgroundCall wait([&] { result = signalling.WaitForConnect(5'000); });
    // The clock may move only once the wait has begun; moved earlier, the 5,000 milliseconds would
    // count from the later time and the wait would not end.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches(clock, wait, 5'000));
    EXPECT_EQ(Signalling::WaitTimedOut, result);
}

TEST(StateSignalling, LiveItemsArriveOnlyWhileLive)
{
    Signalling signalling(200);
    std::unique_ptr<CmResponseBase> response;
    EXPECT_EQ(Signalling::WaitNotLive, signalling.WaitForLiveResponse(-1, response));
    signalling.OnConnected();
    // Arrives while connected but not yet live, so it is dropped: the first take below yields the
    // media item 1, not this status.
    signalling.OnLiveStatus(std::make_unique<CmLiveStatusInfoResponse>(0, "ignored"));
    signalling.ActivateLive();
    EXPECT_EQ(Signalling::StateLive, signalling.GetState());
    signalling.OnMediaResponse(Media(1, 16));
    signalling.OnLiveStatus(std::make_unique<CmLiveStatusInfoResponse>(0, "status"));
    ASSERT_EQ(Signalling::WaitDone, signalling.WaitForLiveResponse(-1, response));
    EXPECT_EQ(1, CurrentOf(response));
    ASSERT_EQ(Signalling::WaitDone, signalling.WaitForLiveResponse(-1, response));
    // The type has to be certain before the static_cast below, which checks nothing itself.
    ASSERT_EQ(NmImageServer::EmResponseType::LiveStatusInfo, response->GetType());
    EXPECT_EQ("status", static_cast<CmLiveStatusInfoResponse&>(*response).text);
    EXPECT_EQ(Signalling::WaitTimedOut, signalling.WaitForLiveResponse(0, response));
    // A take that times out also clears the caller's pointer, which still held the status from the
    // take before.
    EXPECT_EQ(nullptr, response);

    // The stop acknowledgement: media in state 3 is dropped, the wait returns to connected.
    signalling.OnMethodResponse(std::make_unique<NmImageServer::CmStopResponse>(3));
    EXPECT_EQ(Signalling::StateStopAcknowledged, signalling.GetState());
    signalling.OnMediaResponse(Media(2));
    EXPECT_EQ(Signalling::WaitDone, signalling.WaitForStopLive());
    EXPECT_EQ(Signalling::StateConnected, signalling.GetState());

    // Connected: media answers the next move.
    signalling.OnMediaResponse(Media(3));
    std::unique_ptr<CmMediaResponse> moved;
    EXPECT_EQ(Signalling::WaitDone, signalling.WaitForMoveResponse(moved));
    ASSERT_NE(nullptr, moved);
    // Getting 3 also shows that item 2, sent after the stop acknowledgement, was not kept for a
    // later move.
    EXPECT_EQ(3, moved->current);
}

TEST(StateSignalling, StopLeavesTheAbortMarkAndAMoveAfterItReturnsToConnected)
{
    NmPlatform::CmSimulatedClock clock;
    // The answer waits are fixed: each of these ends when the clock has gone 30 seconds on from
    // the wait that lasts, the one after `passedWaits` waits that end at once.
    const auto timesOutAfterTheAnswerWait =
        [&clock](const std::function<Signalling::wait_t()>& call, uint64_t passedWaits)
    {
        // Read before the thread starts, so that the call's own waits are not counted in. With 4
        // waits begun so far and 1 passed wait, the clock stays put until the count exceeds 5,
        // that is, until the sixth wait.
        const uint64_t begun = clock.GetWaitsBegun();
        Signalling::wait_t result = Signalling::WaitDone;
        NmTestSupport::CmBackgroundCall wait([&] { result = call(); });
        EXPECT_TRUE(clock.WaitForWaitBegunAfter(begun + passedWaits));
        EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches(clock, wait, 30'000));
        return result == Signalling::WaitTimedOut;
    };
    Signalling signalling(200);
    signalling.OnConnected();
    signalling.Stop();
    signalling.OnMediaResponse(Media(1)); // state 5 drops it
    signalling.ActivateLive();
    std::unique_ptr<CmResponseBase> response;
    // The mark left by Stop ends the first take at once, although the time-out is unlimited.
    EXPECT_EQ(Signalling::WaitTimedOut, signalling.WaitForLiveResponse(-1, response));

    signalling.Stop();
    std::unique_ptr<CmMediaResponse> moved;
    // Item 1 was dropped, so nothing answers the move and it lasts the full time; the state still
    // goes from stopped back to connected.
    EXPECT_TRUE(timesOutAfterTheAnswerWait([&] { return signalling.WaitForMoveResponse(moved); }, 0));
    EXPECT_EQ(Signalling::StateConnected, signalling.GetState());

    signalling.ActivateLive();
    // The first wait finds the event the second Stop left set, and the signalling waits again.
    EXPECT_TRUE(timesOutAfterTheAnswerWait([&] { return signalling.WaitForStopLive(); }, 1));
    // Unlike the move, a stop wait that times out gives the connection up, so the next move wait
    // ends at once instead of lasting 30 seconds.
    EXPECT_EQ(Signalling::StateNotConnected, signalling.GetState());
    EXPECT_EQ(Signalling::WaitEnded, signalling.WaitForMoveResponse(moved));
}

TEST(StateSignalling, TheStopWaitLastsThirtySeconds)
{
    NmPlatform::CmSimulatedClock clock;
    Signalling signalling(200);
    signalling.OnConnected();
    signalling.ActivateLive();
    Signalling::wait_t result = Signalling::WaitDone;
    NmTestSupport::CmBackgroundCall wait([&] { result = signalling.WaitForStopLive(); });
    // No earlier Stop has left an event set here, so the first wait is already the one that lasts.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches(clock, wait, 30'000));
    EXPECT_EQ(Signalling::WaitTimedOut, result);
}

TEST(StateSignalling, ALostConnectionEndsALiveWait)
{
    NmPlatform::CmSimulatedClock clock;
    Signalling signalling(200);
    signalling.OnConnected();
    signalling.ActivateLive();
    std::unique_ptr<CmResponseBase> response;
    Signalling::wait_t result = Signalling::WaitDone;
    NmTestSupport::CmBackgroundCall wait([&] { result = signalling.WaitForLiveResponse(60'000, response); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    signalling.OnConnectionLost();
    // The clock has not moved, so it is the lost connection and not the 60,000 milliseconds that
    // ends the wait.
    ASSERT_TRUE(wait.WaitForEnd());
    EXPECT_EQ(Signalling::WaitEnded, result);
    EXPECT_EQ(Signalling::WaitNotLive, signalling.WaitForLiveResponse(-1, response));
    EXPECT_EQ(Signalling::WaitEnded, signalling.WaitForConnect(-1));
}

TEST(DataAdapters, OnlyTheFirstPacketIsOffered)
{
    NmToolkit::CmMediaDataAdapter empty(Media(1));
    EXPECT_EQ(0u, empty.GetDataSize());
    EXPECT_EQ(nullptr, empty.GetDataPointer());
    NmToolkit::CmMediaDataAdapter media(Media(1, 32));
    EXPECT_EQ(32u, media.GetDataSize());
    ASSERT_NE(nullptr, media.GetDataPointer());
    // Index 31 is the last of the 32 bytes, so the pointer is shown to cover the whole packet
    // filled by Media.
    EXPECT_EQ(0xAB, media.GetDataPointer()[31]);
    NmToolkit::CmOutOfBandDataAdapter status(std::make_unique<CmLiveStatusInfoResponse>(0, "s"));

    // Catches only the not-supported error; an exception of another type leaves the helper and
    // fails the test.
    const auto expectNotImplemented = [](const std::function<void()>& call, const std::string& name)
    {
        try
        {
            call();
            ADD_FAILURE() << name << " did not throw";
        }
        catch (const NmToolkit::ImNotSupportedError& error)
        {
            EXPECT_EQ(0, error.GetErrorCode());
            EXPECT_EQ("Method '" + name + "' is not implemented!", error.GetMessage());
            EXPECT_EQ("", error.GetDetail());
        }
    };
    expectNotImplemented([&] { media.Clone(); }, "Clone");
    expectNotImplemented([&] { status.Clone(); }, "Clone");
    expectNotImplemented([&] { media.GetBeginTimeStamp(); }, "GetBeginTimeStamp");
    expectNotImplemented([&] { media.GetMediaBodyPointer(); }, "GetMediaBodyPointer");
    expectNotImplemented([&] { status.GetDataSize(); }, "GetDataSize");
    expectNotImplemented([&] { status.GetProperty("Has_Motion"); }, "GetProperty");

    // Ownership moves to the caller: the response stays intact in its new place, while the adapter
    // then reports no data and a second release gives null.
    std::unique_ptr<CmResponseBase> released = media.ReleaseResponse();
    EXPECT_EQ(1, CurrentOf(released));
    EXPECT_EQ(0u, media.GetDataSize());
    EXPECT_EQ(nullptr, media.ReleaseResponse());
}
} // namespace
