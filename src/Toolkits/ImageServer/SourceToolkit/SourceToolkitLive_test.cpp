// The live face of the toolkit against the simulated image server: what arrives as live items,
// how waits end, and the run-time updates.
#include "Toolkits/ImageServer/SourceToolkit/SourceToolkitTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/StreamSelection.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/Framework/DataItems/LiveStatusData.h"
#include "Toolkits/ImageServer/SourceToolkit/LiveFaults.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/JpegFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace NmSourceToolkitTest;
using NmTestSupport::SmConnectAnswer;
using NmToolkit::ImData;

std::unique_ptr<ImData> Take(NmToolkit::CmImageServerSourceToolkit& toolkit, int64_t timeout = 10'000)
{
    ImData* data = nullptr;
    EXPECT_TRUE(toolkit.GetLiveData(data, timeout));
    return std::unique_ptr<ImData>(data);
}

SmImageReply Jpeg(const std::string& body, int64_t current)
{
    SmImageReply reply;
    reply.body = body;
    reply.headers = {{"Current", std::to_string(current)}};
    return reply;
}

// What a live take on its own thread ended with: the message and detail of its toolkit error.
struct SmTakeEnd
{
    std::string message = "none";
    std::string detail = "none";
};

std::function<void()> TakeOnce(NmToolkit::CmImageServerSourceToolkit& toolkit, int64_t timeout, SmTakeEnd& end)
{
    return [&toolkit, timeout, &end]
    {
        ImData* data = nullptr;
        try
        {
            toolkit.GetLiveData(data, timeout);
        }
        catch (const NmToolkit::ImToolkitError& error)
        {
            end.message = error.GetMessage();
            end.detail = error.GetDetail();
        }
        delete data;
    };
}

TEST(SourceToolkitLive, FfmpegJpegsArriveUnchangedWithTheirTimes)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string first = FfmpegJpeg(directory, "64x48", 0);
    const std::string second = FfmpegJpeg(directory, "64x48", 7);
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);

    SmToolkitAndServer pair("<compression_rate>40</compression_rate>");
    pair.server.SetLiveImages({Jpeg(first, 1714817730000), Jpeg(second, 1714817730040)}, 0, 2);
    pair.Connect();
    ImData* untouched = nullptr;
    ExpectError<NmToolkit::ImInvalidOperationError>([&] { pair.toolkit->GetLiveData(untouched, 0); },
                                                    "Operation 'GetLiveData' is not allowed in playback mode!", "");
    pair.toolkit->StartLiveStream(nullptr);
    ASSERT_TRUE(WaitForMethod(pair.server, "live", 1));
    const auto live = RequestsOf(pair.server, "live");
    ASSERT_EQ(1u, live.size());
    EXPECT_EQ("40", live[0].Element("compressionrate"));
    EXPECT_EQ("yes", live[0].Element("sendinitialimage"));

    const std::vector<std::pair<std::string, int64_t>> expected = {{first, 1714817730000}, {second, 1714817730040}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const std::unique_ptr<ImData> item = Take(*pair.toolkit);
        ASSERT_NE(nullptr, item);
        const std::string body = BodyOf(*item);
        EXPECT_EQ(expected[i].second, item->GetBeginTimeStamp());
        const std::string path = directory / ("received" + std::to_string(i) + ".jpg");
        WriteFile(path, body);
        // The same bytes by python's md5, and djpeg decodes them at the encoded size.
        EXPECT_EQ(Python("import hashlib; print(hashlib.md5(open('" + path + "','rb').read()).hexdigest())"),
                  Python("import hashlib; print(hashlib.md5(open('" +
                         (directory / ("frame" + std::to_string(i == 0 ? 0 : 7) + ".jpg")) +
                         "','rb').read()).hexdigest())"));
        const NmTestSupport::SmRawPicture picture = NmTestSupport::Djpeg("", path);
        EXPECT_EQ(64u, picture.width);
        EXPECT_EQ(48u, picture.height);
    }
    // An empty queue: false at once, the out item left alone.
    ImData* none = reinterpret_cast<ImData*>(&untouched);
    EXPECT_FALSE(pair.toolkit->GetLiveData(none, 0));
    EXPECT_EQ(reinterpret_cast<ImData*>(&untouched), none);
}

// A small image after a large one shows its own bytes and no more, and an item still held when
// its toolkit is gone keeps them.
TEST(SourceToolkitLive, ItemsKeepExactlyTheirBytesAndOutliveTheirToolkit)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string large = FfmpegJpeg(directory, "320x240", 0);
    const std::string small = FfmpegJpeg(directory, "64x48", 7);
    ASSERT_GT(large.size(), small.size());

    SmToolkitAndServer pair;
    const std::vector<std::string> bodies = {large, small, small, large, small};
    std::vector<SmImageReply> replies;
    for (size_t i = 0; i < bodies.size(); ++i)
        replies.push_back(Jpeg(bodies[i], 1714817730000 + 40 * static_cast<int64_t>(i)));
    // Apart in time, so that most items are released before the next image is read.
    pair.server.SetLiveImages(replies, 30, replies.size());
    pair.Connect();
    pair.toolkit->StartLiveStream(nullptr);
    std::vector<std::unique_ptr<ImData>> held;
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        std::unique_ptr<ImData> item = Take(*pair.toolkit);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(bodies[i], BodyOf(*item)) << i;
        if (i + 2 >= bodies.size())
            held.push_back(std::move(item));
    }
    pair.toolkit.reset();
    ASSERT_EQ(2u, held.size());
    EXPECT_EQ(large, BodyOf(*held[0]));
    EXPECT_EQ(small, BodyOf(*held[1]));
    held.clear();
}

TEST(SourceToolkitLive, RepliesCarryTheirPropertiesAndAnEmptyReplyGivesEmptyData)
{
    SmConnectAnswer answer;
    answer.privacyMaskVersion = "1";
    SmToolkitAndServer pair("", answer);
    pair.Connect({"Recorded_Signatures", "Privacy_Mask", "Has_Motion", "Next_Begin_Time"});
    pair.toolkit->StartLiveStream(nullptr);
    ASSERT_TRUE(WaitForMethod(pair.server, "live", 1));
    const std::string liveId = RequestsOf(pair.server, "live").at(0).Element("requestid");

    // A mask definition written by python's ElementTree, Base64-encoded into the header.
    const std::string mask = Python(
        "import base64, xml.etree.ElementTree as ET\n"
        "m = ET.Element('mask'); ms = ET.SubElement(m, 'methods')\n"
        "s = ET.SubElement(ms, 'solid', value='1', removable='false')\n"
        "for n in ('red', 'green', 'blue'): ET.SubElement(s, n).text = '0'\n"
        "g = ET.SubElement(m, 'grid', size='8x8'); ET.SubElement(g, 'row', index='2', values='0001000000000000')\n"
        "print(base64.b64encode(ET.tostring(m, encoding='utf-8', xml_declaration=True)).decode())");
    SmImageReply signedReply;
    signedReply.requestId = liveId;
    signedReply.headers = {{"Current", "1000"}, {"Next", "2000"}, {"HasMotion", "1"}, {"PrivacyMask", mask}};
    signedReply.multipartSubtype = "mixed";
    signedReply.parts = {{"image/jpeg", "\xff\xd8JPEG\xff\xd9", ""},
                         {"application/x-signature-octet-stream", "SIGNATURE-BYTES", ""}};
    pair.server.Send(NmTestSupport::ImageReplyText(signedReply));

    // "Content-length: 0": no packet, still an item with the reply's properties.
    SmImageReply empty;
    empty.requestId = liveId;
    empty.headers = {{"Current", "3000"}, {"Next", "4000"}};
    pair.server.Send(NmTestSupport::ImageReplyText(empty));

    const std::unique_ptr<ImData> item = Take(*pair.toolkit);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("\xff\xd8JPEG\xff\xd9", BodyOf(*item));
    const auto* signatures =
        dynamic_cast<const NmToolkit::ImByteArrayProperty*>(item->GetProperty("Recorded_Signatures"));
    ASSERT_NE(nullptr, signatures);
    EXPECT_EQ("SIGNATURE-BYTES", std::string(signatures->GetValue().begin(), signatures->GetValue().end()));
    const auto* privacy = dynamic_cast<const NmToolkit::ImPrivacyMaskProperty*>(item->GetProperty("Privacy_Mask"));
    ASSERT_NE(nullptr, privacy);
    EXPECT_EQ(8u, privacy->GetGridSize());
    NmToolkit::SmPrivacyMaskCell cell{};
    privacy->GetCell(2, 1, cell);
    EXPECT_NE(0u, cell.m_type);
    privacy->GetCell(2, 2, cell);
    EXPECT_EQ(0u, cell.m_type);
    const auto* motion = dynamic_cast<const NmToolkit::ImBooleanProperty*>(item->GetProperty("Has_Motion"));
    ASSERT_NE(nullptr, motion);
    EXPECT_TRUE(motion->GetValue());

    const std::unique_ptr<ImData> nothing = Take(*pair.toolkit);
    ASSERT_NE(nullptr, nothing);
    EXPECT_EQ(0u, nothing->GetDataSize());
    EXPECT_EQ("", BodyOf(*nothing));
    const auto* next = dynamic_cast<const NmToolkit::ImUTCTimeProperty*>(nothing->GetProperty("Next_Begin_Time"));
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(4000, next->GetValue());
}

TEST(SourceToolkitLive, LivePackagesBecomeStatusData)
{
    SmToolkitAndServer pair;
    pair.Connect();
    pair.toolkit->StartLiveStream(nullptr);
    ASSERT_TRUE(WaitForMethod(pair.server, "live", 1));
    pair.server.Send(NmTestSupport::LivePackageText(
        "<status><statustime>1714817730123</statustime><statusitem id=\"2\" value=\"1\"/>"
        "<statusitem id=\"100\" value=\"0\"/></status>"));
    const std::unique_ptr<ImData> item = Take(*pair.toolkit);
    const auto* status = dynamic_cast<const NmToolkit::ImLiveStatusData*>(item.get());
    ASSERT_NE(nullptr, status);
    EXPECT_EQ(1714817730123, status->GetStatusTime());
    bool value = false;
    EXPECT_TRUE(status->GetStatusItem2(value));
    EXPECT_TRUE(value);
    EXPECT_TRUE(status->GetStatusItem100(value));
    EXPECT_FALSE(value);
    EXPECT_FALSE(status->GetStatusItem1(value));

    // A report that is no XML, or one without its status, is an error of the stream; the next
    // report still arrives.
    for (const char* report : {"<status><unclosed></status>", "<other/>"})
    {
        SCOPED_TRACE(report);
        pair.server.Send(NmTestSupport::LivePackageText(report));
        ImData* data = nullptr;
        try
        {
            pair.toolkit->GetLiveData(data, 10'000);
            ADD_FAILURE() << "a broken report was delivered";
        }
        catch (const NmToolkit::ImStreamError& error)
        {
            EXPECT_EQ(0, error.GetErrorCode());
            EXPECT_EQ(0u, error.GetDetail().rfind("GetLiveData failed: ", 0)) << error.GetDetail();
        }
        EXPECT_EQ(nullptr, data);
    }
    pair.server.Send(NmTestSupport::LivePackageText("<status/>"));
    EXPECT_NE(nullptr, dynamic_cast<const NmToolkit::ImLiveStatusData*>(Take(*pair.toolkit).get()));
}

// A caller that falls behind loses images, never its connection: the queue drops what it must,
// and the next take tells how many in a status report of the toolkit's own before the images
// that stayed.
TEST(SourceToolkitLive, DroppedImagesAreToldInAStatusReportBeforeTheNextItem)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string jpeg = FfmpegJpeg(directory, "64x48", 0);
    ASSERT_FALSE(jpeg.empty());
    SmToolkitAndServer pair("<maximum_queue_size>2</maximum_queue_size>");
    pair.Connect();
    pair.toolkit->StartLiveStream(nullptr);
    ASSERT_TRUE(WaitForMethod(pair.server, "live", 1));
    const std::string liveId = RequestsOf(pair.server, "live").at(0).Element("requestid");
    NmPlatform::CmSimulatedClock clock;
    ASSERT_TRUE(clock.WaitForWaiters(1));

    // Five images at once, then a status report: the queue of two keeps the fifth and drops four.
    std::string replies;
    for (int i = 1; i <= 5; ++i)
    {
        SmImageReply image = Jpeg(jpeg, 1000 * i);
        image.requestId = liveId;
        replies += NmTestSupport::ImageReplyText(image);
    }
    const uint64_t waits = clock.GetWaitsBegun();
    pair.server.Send(replies + NmTestSupport::LivePackageText("<status/>"));
    ASSERT_TRUE(pair.server.WaitUntilSent());
    // The read thread has handed on everything once it waits again.
    ASSERT_TRUE(clock.WaitForWaitBegunAfter(waits));

    const std::unique_ptr<ImData> report = Take(*pair.toolkit, 0);
    const auto* status = dynamic_cast<const NmToolkit::ImLiveStatusData*>(report.get());
    ASSERT_NE(nullptr, status);
    const std::string text(reinterpret_cast<const char*>(status->GetDataPointer()), status->GetDataSize());
    EXPECT_NE(std::string::npos, text.find("<droppeditems>4</droppeditems>")) << text;
    EXPECT_GT(status->GetStatusTime(), 0);
    EXPECT_EQ(5000, Take(*pair.toolkit, 0)->GetBeginTimeStamp());
    EXPECT_NE(nullptr, dynamic_cast<const NmToolkit::ImLiveStatusData*>(Take(*pair.toolkit, 0).get()));

    // Nothing more was dropped: the next image comes without a report.
    SmImageReply next = Jpeg(jpeg, 6000);
    next.requestId = liveId;
    pair.server.Send(NmTestSupport::ImageReplyText(next));
    EXPECT_EQ(6000, Take(*pair.toolkit)->GetBeginTimeStamp());
}

TEST(SourceToolkitLive, BreakEndsTheWaitOnceThenTheConnectionCountsAsBroken)
{
    SmToolkitAndServer pair;
    pair.Connect();
    pair.toolkit->StartLiveStream(nullptr);
    SmTakeEnd end;
    NmTestSupport::CmBackgroundCall wait(TakeOnce(*pair.toolkit, -1, end));
    // Break may come before the wait begins or during it: either way the wait ends with it.
    pair.toolkit->Break();
    ASSERT_TRUE(wait.WaitForEnd());
    EXPECT_EQ("The operation received a break request!", end.message);
    ImData* data = nullptr;
    for (int i = 0; i < 2; ++i)
        ExpectError<NmToolkit::ImNotConnectedError>(
            [&] { pair.toolkit->GetLiveData(data, 0); }, "Not connected to toolkit!",
            "GetLiveData failed: connection to image server was broken while waiting for data!");
    // A new start makes it live again.
    pair.toolkit->StartLiveStream(nullptr);
    EXPECT_FALSE(pair.toolkit->GetLiveData(data, 0));
}

TEST(SourceToolkitLive, ALateStopAnswerAfterBreakLeavesTheRestartedStreamLive)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string jpeg = FfmpegJpeg(directory, "64x48", 0);
    SmToolkitAndServer pair;
    pair.server.SetLiveImages({Jpeg(jpeg, 1000)}, 0, 1);
    // The test answers the stop itself, once the stream has been started again.
    pair.server.SetAnswer("stop", nullptr);
    pair.Connect();
    pair.toolkit->StartLiveStream(nullptr);
    ASSERT_NE(nullptr, Take(*pair.toolkit));
    pair.toolkit->Break();
    ImData* data = nullptr;
    ExpectError<NmToolkit::ImBreakError>([&] { pair.toolkit->GetLiveData(data, 0); },
                                         "The operation received a break request!", "");
    // Break ended the signalling's waits: the stop returns without its answer.
    pair.toolkit->StopLiveStream();
    ASSERT_TRUE(WaitForMethod(pair.server, "stop", 1));
    // The new live request waits behind the unanswered stop.
    pair.toolkit->StartLiveStream(nullptr);
    const std::string stopId = RequestsOf(pair.server, "stop").at(0).Element("requestid");
    pair.server.Send(NmTestSupport::MethodResponseText(stopId, "stop"));
    ASSERT_TRUE(WaitForMethod(pair.server, "live", 2));
    // The first take after a Break nobody waited for returns at once (the queue's abort mark).
    for (int take = 0; take < 2 && data == nullptr; ++take)
        pair.toolkit->GetLiveData(data, 10'000);
    const std::unique_ptr<ImData> item(data);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(jpeg, BodyOf(*item));
}

TEST(SourceToolkitLive, MultipartImagesEndingInOneOrTwoLineEndsCarryLiveStopPlaybackAndLiveAgain)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string live = FfmpegJpeg(directory, "64x48", 0);
    const std::string recorded = FfmpegJpeg(directory, "64x48", 5);
    for (const char* closeLineEnd : {"\r\n", "\r\n\r\n"})
    {
        SCOPED_TRACE(std::string(closeLineEnd).size() / 2);
        SmImageReply image = Jpeg("", 1000);
        image.parts = {{"image/jpeg", live, ""}};
        image.closeLineEnd = closeLineEnd;
        SmRecord record;
        record.time = 5000;
        record.reply.parts = {{"image/jpeg", recorded, ""}};
        record.reply.closeLineEnd = closeLineEnd;
        SmToolkitAndServer pair;
        pair.server.SetLiveImages({image}, 0, 2);
        CmRecordings recordings(pair.server, {record});
        pair.Connect();
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            pair.toolkit->StartLiveStream(nullptr);
            for (int i = 0; i < 2; ++i)
            {
                const std::unique_ptr<ImData> item = Take(*pair.toolkit);
                ASSERT_NE(nullptr, item);
                EXPECT_EQ(live, BodyOf(*item));
            }
            // The stop answer follows the last image directly.
            pair.toolkit->StopLiveStream();
            NmToolkit::ImPlaybackSourceToolkit& playback = *pair.toolkit;
            ASSERT_EQ(NmToolkit::ImPlaybackSourceToolkit::move_status_ok, playback.MoveFirst());
            ImData* data = nullptr;
            ASSERT_EQ(NmToolkit::ImPlaybackSourceToolkit::get_data_status_ok, playback.GetData(data));
            const std::unique_ptr<ImData> item(data);
            EXPECT_EQ(recorded, BodyOf(*item));
            EXPECT_EQ(5000, item->GetBeginTimeStamp());
        }
    }
}

TEST(SourceToolkitLive, AnImageThatBeatsTheStartIsLiveAndAnswersNoMove)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string jpeg = FfmpegJpeg(directory, "64x48", 0);
    SmToolkitAndServer pair;
    // The live answer waits until the test lets it go, then comes with the first image.
    pair.server.SetAnswer("live", nullptr);
    pair.server.SetAnswer("begin", nullptr);
    pair.Connect();
    NmPlatform::CmSimulatedClock clock;
    // The connection's read thread waits on the clock for its next reply all the time.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    const NmToolkit::CmLiveFaultScope faults;
    // Right after the request is queued the image arrives and is handled, before the start ends.
    NmToolkit::CmLiveFaults::InjectAfterStartRequest(
        [&]
        {
            ASSERT_TRUE(WaitForMethod(pair.server, "live", 1));
            const std::string liveId = RequestsOf(pair.server, "live").at(0).Element("requestid");
            const uint64_t waits = clock.GetWaitsBegun();
            SmImageReply image = Jpeg(jpeg, 1000);
            image.requestId = liveId;
            pair.server.Send(NmTestSupport::MethodResponseText(liveId, "live") + NmTestSupport::ImageReplyText(image));
            ASSERT_TRUE(clock.WaitForWaitBegunAfter(waits));
        });
    pair.toolkit->StartLiveStream(nullptr);
    NmToolkit::CmLiveFaults::Clear();
    ImData* data = nullptr;
    EXPECT_TRUE(pair.toolkit->GetLiveData(data, 0));
    const std::unique_ptr<ImData> item(data);
    if (item)
    {
        EXPECT_EQ(jpeg, BodyOf(*item));
    }
    pair.toolkit->StopLiveStream();

    // A move the server never answers finds no live image to take for its answer.
    EXPECT_EQ("Timeout of 30 seconds occurred while waiting for move operation response!",
              DetailOfAnUnansweredMove(pair, clock));
}

TEST(SourceToolkitLive, ALostConnectionCancelsTheWait)
{
    SmToolkitAndServer pair;
    pair.Connect();
    pair.toolkit->StartLiveStream(nullptr);
    ASSERT_TRUE(WaitForMethod(pair.server, "live", 1));
    // The clock tells when the take waits: beside the read thread, a second waiter.
    NmPlatform::CmSimulatedClock clock;
    ASSERT_TRUE(clock.WaitForWaiters(1));
    SmTakeEnd end;
    NmTestSupport::CmBackgroundCall wait(TakeOnce(*pair.toolkit, 60'000, end));
    ASSERT_TRUE(clock.WaitForWaiters(2));
    pair.server.CloseClient();
    ASSERT_TRUE(wait.WaitForEnd());
    EXPECT_EQ("Operation was cancelled!", end.message);
    EXPECT_EQ("", end.detail);
}

TEST(SourceToolkitLive, BreakAndDisconnectFromOtherThreadsEndAWaitingTake)
{
    for (const bool disconnect : {false, true})
    {
        SCOPED_TRACE(disconnect ? "Disconnect" : "Break");
        SmToolkitAndServer pair;
        pair.Connect();
        pair.toolkit->StartLiveStream(nullptr);
        SmTakeEnd end;
        NmTestSupport::CmBackgroundCall wait(TakeOnce(*pair.toolkit, -1, end));
        NmTestSupport::CmBackgroundCall other(
            [&]
            {
                if (disconnect)
                    pair.toolkit->Disconnect();
                else
                    pair.toolkit->Break();
            });
        ASSERT_TRUE(other.WaitForEnd());
        ASSERT_TRUE(wait.WaitForEnd());
        // A take that started after Disconnect finds the toolkit not connected.
        if (disconnect)
            EXPECT_TRUE(end.message == "Operation was cancelled!" || end.message == "Not connected to toolkit!")
                << end.message;
        else
            EXPECT_EQ("The operation received a break request!", end.message);
    }
}

// A Break from another thread after the take has left the toolkit lock but before it waits finds
// the signalling stopped: the take reports the break, and only once.
TEST(SourceToolkitLive, ABreakBetweenTheTakesLockAndItsWaitIsToldAsTheBreakOnce)
{
    SmToolkitAndServer pair;
    pair.Connect();
    pair.toolkit->StartLiveStream(nullptr);
    const NmToolkit::CmLiveFaultScope faults;
    NmToolkit::CmLiveFaults::InjectBeforeTakeWait(
        [&]
        {
            NmTestSupport::CmBackgroundCall other([&] { pair.toolkit->Break(); });
            ASSERT_TRUE(other.WaitForEnd());
        });
    SmTakeEnd first;
    TakeOnce(*pair.toolkit, -1, first)();
    NmToolkit::CmLiveFaults::Clear();
    SmTakeEnd second;
    TakeOnce(*pair.toolkit, -1, second)();
    EXPECT_EQ("The operation received a break request!", first.message);
    EXPECT_EQ("", first.detail);
    EXPECT_EQ("Not connected to toolkit!", second.message);
    EXPECT_EQ("GetLiveData failed: connection to image server was broken while waiting for data!", second.detail);
}

TEST(SourceToolkitLive, MotionOnlyAsksForNoInitialImage)
{
    SmToolkitAndServer pair("<sendinitialimage>yes</sendinitialimage><video_stream_attributes><motiononly>yes"
                            "</motiononly></video_stream_attributes>");
    pair.Connect();
    pair.toolkit->StartLiveStream(nullptr);
    ASSERT_TRUE(WaitForMethod(pair.server, "live", 1));
    const auto live = RequestsOf(pair.server, "live");
    ASSERT_EQ(1u, live.size());
    EXPECT_EQ("no", live[0].Element("sendinitialimage"));
    EXPECT_NE(std::string::npos, live[0].bytes.find("motiononly=\"yes\""));
}

TEST(SourceToolkitLive, RunTimeUpdatesReachTheServerOnlyWhenTheyMatter)
{
    SmConnectAnswer answer;
    answer.connectUpdate = true;
    answer.adaptiveStreamingVersion = 1;
    SmToolkitAndServer pair("", answer);
    // A token connect needs a GUID as device id.
    pair.toolkit = std::make_unique<NmToolkit::CmImageServerSourceToolkit>(
        "<toolkit type=\"source\"><provider>is</provider><config><server_uri>http://127.0.0.1:" +
        std::to_string(pair.server.GetPort()) +
        "</server_uri><device_id>6F9619FF-8B86-D011-B42D-00C04FC964FF</device_id>"
        "<authorization method=\"token\"><token update_key=\"tok\">first</token></authorization>"
        "<compression_rate update_key=\"rate\">50</compression_rate><video_stream_attributes>"
        "<framerate update_key=\"fps\">full</framerate></video_stream_attributes></config></toolkit>");
    NmToolkit::CmImageServerSourceToolkit& toolkit = *pair.toolkit;

    // Not connected: the token is only stored, and a later connect sends it.
    toolkit.UpdateConfiguration("TOK", "second");
    ExpectError<NmToolkit::ImInvalidArgumentError>(
        [&] { toolkit.UpdateConfiguration("Rate", "fast"); },
        "Argument '/toolkit/config/compression_rate' has invalid value 'fast' specified!",
        "Compression rate must be an integer!");
    EXPECT_EQ(50, toolkit.GetSettings().compressionRate);
    toolkit.UpdateConfiguration("rate", "60");
    pair.Connect();
    EXPECT_NE(std::string::npos, RequestsOf(pair.server, "connect").at(0).Element("connectparam").find("second"));

    // Connected: the same token sends nothing, a new one a connect update.
    toolkit.UpdateConfiguration("tok", "second");
    toolkit.UpdateConfiguration("tok", "third");
    ASSERT_TRUE(WaitForMethod(pair.server, "connectupdate", 1));
    EXPECT_NE(std::string::npos,
              RequestsOf(pair.server, "connectupdate").at(0).Element("connectparam").find("connectiontoken=third"));

    // Not live: the rate is stored and used by the live request; live: sent at once.
    toolkit.UpdateConfiguration("rate", "70");
    const auto selection = std::make_shared<NmToolkit::CmAdaptiveStreamingByResolution>(640, 480);
    toolkit.StartLiveStream(selection);
    ASSERT_TRUE(WaitForMethod(pair.server, "live", 1));
    EXPECT_EQ("70", RequestsOf(pair.server, "live").at(0).Element("compressionrate"));
    toolkit.UpdateConfiguration("rate", "80");
    ASSERT_TRUE(WaitForMethod(pair.server, "changelivecompressionrate", 1));
    EXPECT_EQ("80", RequestsOf(pair.server, "changelivecompressionrate").at(0).Element("compressionrate"));

    // The frame rate: the current value changes nothing, a new one restarts live with the same
    // selection and the new attributes.
    toolkit.UpdateConfiguration("fps", "full");
    toolkit.UpdateConfiguration("fps", "low");
    ASSERT_TRUE(WaitForMethod(pair.server, "live", 2));
    const auto live = RequestsOf(pair.server, "live");
    ASSERT_EQ(2u, live.size());
    EXPECT_NE(std::string::npos, live[1].bytes.find("framerate=\"low\""));
    EXPECT_NE(std::string::npos, live[1].bytes.find(selection->GetXml()));
    EXPECT_NE(std::string::npos, live[0].bytes.find(selection->GetXml()));
    EXPECT_EQ("80", live[1].Element("compressionrate"));
    EXPECT_EQ(0u, RequestsOf(pair.server, "stop").size());

    // After a stop nothing is live: a rate is only stored.
    toolkit.StopLiveStream();
    toolkit.UpdateConfiguration("rate", "90");
    EXPECT_EQ(90, toolkit.GetSettings().compressionRate);
    ASSERT_TRUE(WaitForMethod(pair.server, "stop", 1));
    EXPECT_EQ(1u, RequestsOf(pair.server, "changelivecompressionrate").size());
}

TEST(SourceToolkitLive, AStopNeverAcknowledgedEndsOnTheClockAndLeavesTheSignallingBroken)
{
    SmToolkitAndServer pair;
    pair.server.SetAnswer("stop", nullptr);
    pair.Connect();
    pair.toolkit->StartLiveStream(nullptr);
    NmPlatform::CmSimulatedClock clock;
    // The connection's read thread waits on the clock for its next reply all the time.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    NmTestSupport::CmBackgroundCall stop([&] { pair.toolkit->StopLiveStream(); });
    ASSERT_TRUE(WaitForMethod(pair.server, "stop", 1));
    ASSERT_TRUE(clock.WaitForWaiters(2));
    EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches(clock, stop, 30'000));
    // A wait that missed its time must not hold the test up.
    if (!stop.HasEnded())
        clock.AdvanceMilliseconds(60'000);
    pair.toolkit->StartLiveStream(nullptr);
    ImData* data = nullptr;
    ExpectError<NmToolkit::ImNotConnectedError>(
        [&] { pair.toolkit->GetLiveData(data, 0); }, "Not connected to toolkit!",
        "GetLiveData failed: connection to image server was broken while waiting for data!");
}
} // namespace

namespace
{
TEST(SourceToolkitLive, MulticastStopsAndRestartsWithoutARequest)
{
    NmSourceToolkitTest::CmSimulatedImageServer server;
    NmToolkit::CmImageServerSourceToolkit toolkit(
        "<toolkit type=\"source\"><provider>is</provider><config><server_uri multicast=\"true\" ssrc=\"77\">"
        "http://239.1.2.3:" +
        std::to_string(server.GetPort()) +
        "</server_uri><device_id>cam</device_id><authorization method=\"basic\"><user_name>u</user_name>"
        "<password>p</password><protocol>HTTP</protocol></authorization></config></toolkit>");
    toolkit.Connect(0);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        toolkit.StartLiveStream(nullptr);
        ImData* data = nullptr;
        EXPECT_FALSE(toolkit.GetLiveData(data, 0));
        toolkit.StopLiveStream();
        NmSourceToolkitTest::ExpectError<NmToolkit::ImInvalidOperationError>(
            [&] { toolkit.GetLiveData(data, 0); }, "Operation 'GetLiveData' is not allowed in playback mode!", "");
    }
    toolkit.Disconnect();
    EXPECT_EQ(0u, server.GetConnectionCount());
}
} // namespace
