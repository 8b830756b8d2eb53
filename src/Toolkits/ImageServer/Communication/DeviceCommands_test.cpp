// The commands of the device connections on a simulated server: what each sends, which hold
// back the requests behind them, and which responses become stale.
#include "Toolkits/ImageServer/Communication/DeviceConnectionTestSupport.h"
#include "Toolkits/ImageServer/Communication/ImageServerVideoDatabaseConnection.h"

#include "Toolkits/Framework/Core/StreamSelection.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace NmImageServer;
using namespace NmImageServerTest;
using NmTestSupport::SmConnectAnswer;

namespace
{
using CmCameraPair = SmDevicePair<CmImageServerVideoDatabaseConnection>;

// The versions must be set before Connect, since the server reports them in its connect answer; 0
// stands for a server without that kind of adaptive streaming. The connect request takes id 0, so
// the first command afterwards gets id 1.
bool ConnectCamera(CmCameraPair& pair, int32_t adaptiveStreaming = 1, int32_t adaptivePlayback = 1)
{
    SmConnectAnswer answer;
    answer.adaptiveStreamingVersion = adaptiveStreaming;
    answer.adaptivePlaybackVersion = adaptivePlayback;
    pair.server.SetConnectAnswer(answer);
    pair.connection.Connect("127.0.0.1", pair.server.GetPort(), "cam-1", SmConnectParameters{}, "", false, false);
    return pair.WaitForConnected();
}

std::shared_ptr<NmToolkit::ImStreamSelection> MaxResolution()
{
    return std::make_shared<NmToolkit::CmMaxResolution>();
}
} // namespace

// Sends each command with a "probe" right behind it and watches when the probe leaves. All cases
// share one connection, so request ids and the last playback id run on from case to case, and a
// new case may be added anywhere in the table.
TEST(DeviceCommands, EachCommandSendsItsRequestAndAwaitsItsAnswerOrNot)
{
    using command_t = std::function<bool(CmImageServerVideoDatabaseConnection&)>;
    struct SmCase
    {
        command_t command;
        std::string method;
        // True when later requests stay queued until this one is answered.
        bool awaits;
        // True when the command's id becomes the last playback request id, which decides what
        // responses are stale.
        bool playback;
        // Elements of the request and their texts.
        std::map<std::string, std::string> elements;
        // What the answer carries besides id and method name.
        std::string answer;
    };
    // Awaiting and playback are independent: "live" is a playback command that holds nothing back,
    // and the PTZ commands hold the queue without touching the playback id.
    std::vector<SmCase> cases = {
        {[](auto& c) { return c.ChangeLiveCompressionRate(70); },
         "changelivecompressionrate",
         true,
         false,
         {{"compressionrate", "70"}},
         ""},
        {[](auto& c) { return c.StartLive(50, "motiononly=\"yes\"", true, MaxResolution()); },
         "live",
         false,
         true,
         {{"compressionrate", "50"},
          {"sendinitialimage", "yes"},
          {"adaptivestreaming", "<maxresolution></maxresolution>"}},
         ""},
        {[](auto& c) { return c.ChangeLiveAdaptiveStreaming(MaxResolution()); },
         "changeliveadaptivestreaming",
         false,
         false,
         {{"adaptivestreaming", "<maxresolution></maxresolution>"}},
         ""},
        {[](auto& c) { return c.ChangePlaybackAdaptiveStreaming(MaxResolution()); },
         "changeplaybackadaptivestreaming",
         false,
         false,
         {},
         ""},
        {[](auto& c) { return c.StopLive(); }, "stop", true, true, {}, ""},
        {[](auto& c) { return c.GoTo(1714817730123, 40, true); },
         "goto",
         true,
         true,
         {{"time", "1714817730123"}, {"compressionrate", "40"}},
         ""},
        {[](auto& c) { return c.Next(5, 1); }, "next", true, true, {{"time", "5"}}, ""},
        {[](auto& c) { return c.Previous(-6, 1); }, "previous", true, true, {{"time", "-6"}}, ""},
        {[](auto& c) { return c.NextSequence(7, 1); }, "nextsequence", true, true, {{"time", "7"}}, ""},
        {[](auto& c) { return c.PreviousSequence(8, 1); }, "previoussequence", true, true, {{"time", "8"}}, ""},
        {[](auto& c) { return c.Begin(30); }, "begin", true, true, {{"compressionrate", "30"}}, ""},
        {[](auto& c) { return c.End(31); }, "end", true, true, {{"compressionrate", "31"}}, ""},
        {[](auto& c) {
             // The parameters are looked up by name below, so their order in the request is not
             // checked.
             return c.SendMethodCall("custom", {{"b", "2"}, {"a", "1"}});
         },
         "custom",
         false,
         false,
         {{"a", "1"}, {"b", "2"}},
         ""},
        {[](auto& c) { return c.SendMethodCall("reboot"); }, "reboot", false, false, {}, ""},
        {[](auto& c) { return c.GetAlarms(100, 200); }, "alarms", true, false, {}, "<alarms/>"},
        {[](auto& c) { return c.GetAlarms(300, 10, 60000); }, "alarms", true, false, {}, "<alarms/>"},
        {[](auto& c) { return c.GetAviInformation(100, 200); },
         "aviinformation",
         true,
         false,
         {},
         "<width>1</width><height>1</height><depth>8</depth><fps>5</fps>"},
        {[](auto& c) { return c.PtzCenter(640, 480, 10, 20, -1); }, "ptzcenter", true, false, {}, ""},
        {[](auto& c) { return c.PtzRectangle(640, 480, 1, 2, 3, 4); }, "ptzrectangle", true, false, {}, ""},
        {[](auto& c) { return c.PtzCommandList("<commandlist><command name=\"pan\">5</command></commandlist>"); },
         "ptzcommand",
         true,
         false,
         {},
         ""},
        {[](auto& c) { return c.GoToPreset("Door"); }, "preset", true, false, {}, ""},
        {[](auto& c) { return c.TriggerOutput("relay 1"); }, "output", true, false, {}, ""},
        {[](auto& c) { return c.SetPreset(3, "Gate"); }, "setpreset", true, false, {}, ""},
        {[](auto& c) { return c.GetPresetList(); }, "getpresetlist", true, false, {}, "<result>0</result>"},
    };
    // These commands share the method "ptz" and differ only in the word in their "ptzcommand"
    // element.
    const std::pair<std::string, bool (CmImageServerVideoDatabaseConnection::*)()> moves[] = {
        {"left", &CmImageServerVideoDatabaseConnection::PtzLeft},
        {"right", &CmImageServerVideoDatabaseConnection::PtzRight},
        {"up", &CmImageServerVideoDatabaseConnection::PtzUp},
        {"down", &CmImageServerVideoDatabaseConnection::PtzDown},
        {"upleft", &CmImageServerVideoDatabaseConnection::PtzUpLeft},
        {"downleft", &CmImageServerVideoDatabaseConnection::PtzDownLeft},
        {"upright", &CmImageServerVideoDatabaseConnection::PtzUpRight},
        {"downright", &CmImageServerVideoDatabaseConnection::PtzDownRight},
        {"home", &CmImageServerVideoDatabaseConnection::PtzHome},
        {"zoomin", &CmImageServerVideoDatabaseConnection::PtzZoomIn},
        {"zoomout", &CmImageServerVideoDatabaseConnection::PtzZoomOut},
    };
    // `move = move` makes a copy under a new name, because a C++17 lambda cannot capture a
    // structured binding directly.
    for (const auto& [word, move] : moves)
        cases.push_back(
            {[move = move](auto& c) { return (c.*move)(); }, "ptz", true, false, {{"ptzcommand", word}}, ""});

    CmCameraPair pair;
    ASSERT_TRUE(ConnectCamera(pair));
    // Requests the server has received so far, which is also the index of the next one. The
    // connect request is already there at index 0.
    size_t sent = 1;
    // The id used last; connect took 0.
    int64_t id = 0;
    // No playback command has been sent yet, and the connection reports that as -1.
    int32_t playbackId = -1;
    // Each round uses two ids and two places. The first command has id 1 at index 1 and its probe
    // id 2 at index 2, so the second command has id 3 at index 3.
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.method);
        // A null answer makes the server keep silent, so the test decides when a response comes.
        // It must be set before the command is sent.
        pair.server.SetAnswer(c.method, nullptr);
        pair.server.SetAnswer("probe", nullptr);
        ASSERT_TRUE(c.command(pair.connection));
        // Accepted even when it has to wait behind the command, since true means queued and not
        // sent.
        ASSERT_TRUE(pair.connection.SendMethodCall("probe"));
        ASSERT_TRUE(pair.server.WaitForRequests(sent + 1));
        const auto request = pair.server.GetRequests()[sent];
        EXPECT_TRUE(request.parsed) << request.bytes;
        EXPECT_EQ(c.method, request.method);
        EXPECT_EQ(++id, request.id);
        for (const auto& [name, text] : c.elements)
            EXPECT_EQ(text, request.Element(name)) << name << " in " << request.bytes;
        // The first case is no playback command, so -1 must still stand there. "live" then makes
        // it 3, and it stays 3 through both changes of adaptive streaming until "stop" with id 9.
        if (c.playback)
            playbackId = static_cast<int32_t>(id);
        EXPECT_EQ(playbackId, pair.connection.GetLastPlaybackRequestId());
        // The probe behind it leaves at once, or only once the answer came.
        EXPECT_EQ(!c.awaits, pair.server.WaitForRequests(sent + 2, c.awaits ? 150 : 10'000));
        // Comes only after 150 ms have passed without the probe, and carries the command's own id,
        // which releases the queue.
        if (c.awaits)
            pair.server.Send(NmTestSupport::MethodResponseText(std::to_string(id), c.method, c.answer));
        ASSERT_TRUE(pair.server.WaitForRequests(sent + 2));
        EXPECT_EQ("probe", pair.server.GetRequests()[sent + 1].method);
        // The probe has used an id too.
        ++id;
        sent += 2;
    }
    // The answers sent by hand have not cost the connection.
    EXPECT_TRUE(pair.connection.IsConnected());

    // Not connected: nothing is queued.
    pair.connection.Disconnect();
    EXPECT_FALSE(pair.connection.PtzHome());
    EXPECT_FALSE(pair.connection.StartLive(50, "", false, nullptr));
}

// A server that reports no adaptive streaming gets neither the change requests nor the element in
// "live". The change commands return false, while StartLive still succeeds and leaves the
// selection out.
TEST(DeviceCommands, WithoutAdaptiveStreamingTheSelectionStaysHome)
{
    CmCameraPair pair;
    ASSERT_TRUE(ConnectCamera(pair, 0, 0));
    EXPECT_FALSE(pair.connection.ChangeLiveAdaptiveStreaming(MaxResolution()));
    EXPECT_FALSE(pair.connection.ChangePlaybackAdaptiveStreaming(MaxResolution()));
    pair.server.SetAnswer("live", nullptr);
    ASSERT_TRUE(pair.connection.StartLive(50, "", false, MaxResolution()));
    // The connect request and "live" make two. A change sent in spite of its refusal would stand
    // at index 1 instead.
    ASSERT_TRUE(pair.server.WaitForRequests(2));
    const auto live = pair.server.GetRequests()[1];
    EXPECT_EQ("live", live.method);
    // The refused changes took no id.
    EXPECT_EQ(1, live.id);
    EXPECT_FALSE(live.Has("adaptivestreaming")) << live.bytes;

    // Live streaming without adaptive playback.
    CmCameraPair live1;
    // The two versions are judged separately: with 1 and 0 the live change is accepted and the
    // playback change refused.
    ASSERT_TRUE(ConnectCamera(live1, 1, 0));
    EXPECT_FALSE(live1.connection.ChangePlaybackAdaptiveStreaming(MaxResolution()));
    EXPECT_TRUE(live1.connection.ChangeLiveAdaptiveStreaming(MaxResolution()));
}

// StartLive does not hold back others, but it has to wait itself when an awaited command is ahead
// of it.
TEST(DeviceCommands, StartLiveBehindAnAwaitedGoToLeavesAfterItsAnswer)
{
    CmCameraPair pair;
    ASSERT_TRUE(ConnectCamera(pair));
    pair.server.SetAnswer("goto", nullptr);
    pair.server.SetAnswer("live", nullptr);
    ASSERT_TRUE(pair.connection.GoTo(1000, 50, false));
    ASSERT_TRUE(pair.connection.StartLive(50, "", true, nullptr));
    ASSERT_TRUE(pair.server.WaitForRequests(2));
    // Two requests are there, connect and "goto". For 200 ms no third may follow, although
    // StartLive has already returned true.
    EXPECT_FALSE(pair.server.WaitForRequests(3, 200));
    // "1" is the id of GoTo, the first command after connect.
    pair.server.Send(NmTestSupport::MethodResponseText("1", "goto", "<result>ok</result>"));
    ASSERT_TRUE(pair.server.WaitForRequests(3));
    EXPECT_EQ("live", pair.server.GetRequests()[2].method);
    EXPECT_EQ(2, pair.server.GetRequests()[2].id);
}

// The server sends three images, with ids 5, 1 and 2, and only the last may reach the signalling
// object.
TEST(DeviceCommands, ImagesOfSupersededPlaybackCommandsAreDropped)
{
    CmCameraPair pair;
    ASSERT_TRUE(ConnectCamera(pair));
    NmTestSupport::SmImageReply image;
    // The body starts and ends with the JPEG start and end markers. The "j" is no hexadecimal
    // digit, so it ends the escape before it.
    image.body = "\xff\xd8jpeg\xff\xd9";
    image.headers = {{"Current", "1000"}};

    // Before any playback command every image is stale.
    image.requestId = "5";
    pair.server.Send(NmTestSupport::ImageReplyText(image));
    // Next's answer is held; GoTo waits behind it and makes it stale.
    pair.server.SetAnswer("next", nullptr);
    // GoTo is answered from this timeline with an image at 2000, which tells it apart from the one
    // at 1000 that is sent by hand.
    pair.server.SetTimeline({{2000, image}});
    ASSERT_TRUE(pair.connection.Next(1000, 50));
    // Takes id 2 at once although it cannot be sent yet, so Next with id 1 is already superseded.
    ASSERT_TRUE(pair.connection.GoTo(2000, 50, false));
    ASSERT_TRUE(pair.server.WaitForRequests(2));
    image.requestId = "1";
    // This image answers Next and so lets GoTo leave, yet it is dropped itself because its id 1 is
    // not the last playback id 2.
    pair.server.Send(NmTestSupport::ImageReplyText(image));
    ASSERT_TRUE(pair.server.WaitForRequests(3));
    EXPECT_EQ("goto", pair.server.GetRequests()[2].method);
    ASSERT_TRUE(pair.signalling.WaitForMedia(1));
    ASSERT_TRUE(pair.server.WaitUntilSent());
    // A round trip more, so that anything stale would have arrived.
    pair.server.SetAnswer("probe", nullptr);
    ASSERT_TRUE(pair.connection.PtzHome());
    ASSERT_TRUE(pair.signalling.WaitForMethods(2));
    ASSERT_EQ(1u, pair.signalling.MediaCount());
    EXPECT_EQ(2u, pair.signalling.m_media[0]->GetRequestId());
    EXPECT_EQ(2000, pair.signalling.m_media[0]->current);
}

// Playback commands given before the connection stands are refused but still count, so replies to
// anything earlier become stale.
TEST(DeviceCommands, GoToWhileConnectingUsesAnIdAndMakesEarlierRepliesStale)
{
    CmCameraPair pair;
    // With the connect answer held, the connection stays in its connecting state until the test
    // sends one.
    pair.server.SetAnswer("connect", nullptr);
    // Before any playback command stop and media responses are stale.
    EXPECT_TRUE(pair.connection.IsStaleResponse(CmMediaResponse(0)));
    // As int32_t this id is -1, the value reported while there has been no playback command. It
    // must be stale all the same, so comparing for equality would not be enough.
    EXPECT_TRUE(pair.connection.IsStaleResponse(CmStopResponse(0xFFFFFFFF)));
    // A PTZ response belongs to no playback command and is not dropped.
    EXPECT_FALSE(pair.connection.IsStaleResponse(CmPtzResponse(3)));

    pair.connection.Connect("127.0.0.1", pair.server.GetPort(), "cam-1", SmConnectParameters{}, "", false, false);
    ASSERT_TRUE(pair.server.WaitForRequests(1));
    // False, since nothing can be sent yet, but id 1 is used up; GoTo then takes 2.
    EXPECT_FALSE(pair.connection.Next(1000, 50));
    EXPECT_FALSE(pair.connection.GoTo(2000, 50, false));
    EXPECT_EQ(2, pair.connection.GetLastPlaybackRequestId());
    // Id 1 is older than the last playback id 2 and therefore stale; id 2 itself is current.
    EXPECT_TRUE(pair.connection.IsStaleResponse(CmMediaResponse(1)));
    EXPECT_TRUE(pair.connection.IsStaleResponse(CmStopResponse(1)));
    EXPECT_FALSE(pair.connection.IsStaleResponse(CmMediaResponse(2)));
    EXPECT_FALSE(pair.connection.IsStaleResponse(CmStopResponse(2)));

    // Answers the connect request, which has id 0.
    pair.server.Send(NmTestSupport::ConnectResponseText("0", SmConnectAnswer{}));
    ASSERT_TRUE(pair.WaitForConnected());
    ASSERT_TRUE(pair.connection.Begin(50));
    ASSERT_TRUE(pair.server.WaitForRequests(2));
    // The server's second request has id 3, because ids 1 and 2 went to commands that were not
    // sent.
    EXPECT_EQ(3, pair.server.GetRequests()[1].id);
}
