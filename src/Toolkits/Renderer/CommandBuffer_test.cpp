#include "Toolkits/Renderer/CommandBuffer.h"

#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace NmToolkit
{
namespace
{
// Writes down what the commands ask; no source is connected, so the modes are never there.
class CmRecordingClient : public ImCommandBufferClient
{
public:
    void HandleUpdateSourceConfigurationList(const configuration_list_t&) override { calls.push_back("list"); }
    void HandleUpdateSourceConfiguration(const std::string& name, const std::string&) override
    {
        calls.push_back("configuration " + name);
    }
    void HandleUpdateSourceRenderingParameters(const ImRendererToolkit::SmImageRenderingParameters&) override
    {
        calls.push_back("parameters");
    }
    void HandleConnectSource() override { calls.push_back("connect"); }
    void HandleDisconnectSource() override { calls.push_back("disconnect"); }
    void HandleSetImageSynchronizationTag(uint32_t tag) override { calls.push_back("tag " + std::to_string(tag)); }
    void HandleClearCache(int64_t, int64_t) override { calls.push_back("clear"); }
    void HandleResetDecoder() override { calls.push_back("reset"); }
    std::shared_ptr<CmSourceRendererPauseMode> GetPauseMode() override
    {
        calls.push_back("pause mode");
        return nullptr;
    }
    std::shared_ptr<CmSourceRendererLiveMode> GetLiveMode() override
    {
        calls.push_back("live mode");
        return nullptr;
    }
    std::shared_ptr<CmSourceRendererPlaybackMode> GetPlaybackMode() override
    {
        calls.push_back("playback mode");
        return nullptr;
    }

    std::vector<std::string> calls;
};

std::shared_ptr<CmCmdBase> Make(char code, ImCommandBufferClient* client)
{
    switch (code)
    {
    case 'c': return std::make_shared<CmCmdConnectSource>(client);
    case 'd': return std::make_shared<CmCmdDisconnectSource>(client);
    case 'u': return std::make_shared<CmCmdUpdateSourceConfiguration>(client, "name", "value");
    case 'p':
        return std::make_shared<CmCmdUpdateSourceRenderingParameters>(client,
                                                                      ImRendererToolkit::SmImageRenderingParameters{});
    case 'f': return std::make_shared<CmCmdMoveFirst>(client);
    case 'n': return std::make_shared<CmCmdMoveNext>(client);
    case 'v': return std::make_shared<CmCmdMovePreviousSequence>(client);
    case 't': return std::make_shared<CmCmdMoveTo>(client, 1000);
    case 'b': return std::make_shared<CmCmdDoPlayback>(client, 1000, 1.0);
    case 'l': return std::make_shared<CmCmdDoLive>(client, 25);
    case 'x': return std::make_shared<CmCmdClearCache>(client, 0, 1);
    case 'g': return std::make_shared<CmCmdSetImageSynchronizationTag>(client, 7);
    default: return std::make_shared<CmCmdResetDecoder>(client);
    }
}

// The queue after pushing the commands of `pushed`, one letter each, as the same letters.
std::string QueueAfter(const std::string& pushed)
{
    CmRecordingClient client;
    CmCommandBuffer buffer;
    std::vector<std::shared_ptr<CmCmdBase>> commands;
    for (const char code : pushed)
    {
        commands.push_back(Make(code, &client));
        buffer.Push(commands.back());
    }
    std::string left;
    while (buffer.Size() > 0)
    {
        const size_t before = client.calls.size();
        buffer.ExecuteNext();
        // Each kind of command leaves its own trace; match it back to its letter.
        for (const char code : std::string("cdupfnvtblxgr"))
        {
            CmRecordingClient probe;
            Make(code, &probe)->Execute();
            if (probe.calls == std::vector<std::string>(client.calls.begin() + before, client.calls.end()))
            {
                left += code;
                break;
            }
        }
    }
    return left;
}

TEST(CommandBufferTest, ANewCommandRemovesTheQueuedOnesItMakesPointless)
{
    // The moves and the playback and live requests all ask for a mode, so one letter stands
    // for each family of traces: f, t and n for the pause mode, b playback, l live.
    const struct
    {
        std::string pushed;
        std::string left;
    } cases[] = {
        {"tt", "f"},                   // a seek replaces a seek
        {"nnn", "fff"},                // step moves all run
        {"nnnl", "l"},                 // live removes the steps
        {"nb", "b"},                   // so does playback
        {"bn", "f"},                   // a step removes a queued playback
        {"xt", "xf"},                  // nothing removes a queued cache clearing
        {"upgtd", "d"},                // a disconnect removes everything
        {"dc", "c"},                   // connect and disconnect replace each other
        {"cd", "d"},    {"ppu", "pu"}, // newer parameters replace older ones
        {"gxg", "xg"},                 // so do tags
        {"rr", "rr"},                  // decoder resets all run
    };
    for (const auto& entry : cases)
        EXPECT_EQ(QueueAfter(entry.pushed), entry.left) << entry.pushed;
}

TEST(CommandBufferTest, TheHeldModeRequestStaysForTheConnection)
{
    CmRecordingClient client;
    CmCommandBuffer buffer;
    buffer.Push(Make('l', &client));
    buffer.Push(Make('c', &client));
    buffer.ExecuteNext();
    buffer.ExecuteNext();
    buffer.ReplayHeldCommand();
    buffer.ReplayHeldCommand();
    EXPECT_EQ(client.calls, (std::vector<std::string>{"live mode", "connect", "live mode", "live mode"}));
    // A command that is not held does not replace it.
    buffer.Push(Make('d', &client));
    buffer.ReplayHeldCommand();
    EXPECT_EQ(client.calls.back(), "live mode");
}

// How a wait of the source renderer's thread ends: by the time running out, a command, or a
// wake-up, on the simulated clock.
TEST(CommandBufferTest, WaitsEndAsTheirKindSays)
{
    const struct
    {
        int64_t wait;
        char command; // 0: none, 'w': Wake
        bool endsAtOnce;
    } cases[] = {
        {-5000, 't', false}, {-5000, 'c', true}, {-5000, 'd', true}, {-5000, 'w', true},
        {100, 't', true},    {100, 'w', true},   {-1, 't', true},    {-1, 'w', true},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(std::to_string(entry.wait) + " " + entry.command);
        NmPlatform::CmSimulatedClock clock;
        CmRecordingClient client;
        CmCommandBuffer buffer;
        NmTestSupport::CmBackgroundCall wait([&] { buffer.Wait(entry.wait); });
        if (entry.wait != -1)
        {
            ASSERT_TRUE(clock.WaitForWaiters(1));
        }
        if (entry.command == 'w')
            buffer.Wake();
        else
            buffer.Push(Make(entry.command, &client));
        if (entry.endsAtOnce)
        {
            EXPECT_TRUE(wait.WaitForEnd());
            continue;
        }
        EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches(clock, wait, -entry.wait));
    }
}

TEST(CommandBufferTest, AWakeBeforeTheWaitEndsItAtOnceAndOnlyOnce)
{
    NmPlatform::CmSimulatedClock clock;
    CmCommandBuffer buffer;
    buffer.Wake();
    buffer.Wait(-1);
    NmTestSupport::CmBackgroundCall wait([&] { buffer.Wait(100); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches(clock, wait, 100));
}
} // namespace
} // namespace NmToolkit
