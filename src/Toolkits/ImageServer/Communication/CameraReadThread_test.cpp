#include "Toolkits/ImageServer/Communication/ConnectionTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Toolkits/ImageServer/Communication/CameraReadThread.h"

#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

using namespace NmImageServer;
using namespace NmImageServerTest;
using NmTestSupport::SmDelivery;
using NmTestSupport::SmImagePart;
using NmTestSupport::SmImageReply;

namespace
{
std::string Bytes(const NmImageServer::CmMediaResponse& response, size_t packet)
{
    const auto& buffer = response.packets.at(packet);
    return std::string(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize());
}

SmImageReply Jpeg(const std::string& id, const std::string& body)
{
    SmImageReply reply;
    reply.requestId = id;
    reply.headers = {{"Current", "1714817730000"}};
    reply.body = body;
    return reply;
}

std::string Sentinel(const std::string& id)
{
    return NmTestSupport::MethodResponseText(id, "stop");
}

// A connection that takes multipart bodies, with or without signatures.
std::function<void(CmImageServerConnection&)> Multipart(bool signatures)
{
    return [signatures](CmImageServerConnection& c)
    {
        c.SetMultipartData(true);
        c.SetIncludeSignatures(signatures);
    };
}

// Sends `bytes`, then a stop response in a block of its own (what a dropped body leaves
// behind ends at the empty line before it); true once that response has come, so that whatever
// `bytes` produced has been delivered before it.
bool SendThenSentinel(SmConnectedPair& pair, const std::string& bytes, SmDelivery delivery = {})
{
    const size_t methods = pair.signalling.MethodCount();
    pair.server.Send(bytes, delivery);
    pair.server.Send("-\r\n\r\n" + Sentinel("4242"));
    return pair.signalling.WaitFor(
        [methods](const CmRecordingSignalling& s)
        { return s.m_methods.size() > methods && s.m_methods.back()->GetRequestId() == 4242; });
}
} // namespace

TEST(CameraReadThread, RepliesSplitIntoPiecesAreFoundOnceComplete)
{
    // Pieces of 1 and 3 bytes split the empty line between reads.
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{4096}})
    {
        SCOPED_TRACE(piece);
        SmConnectedPair pair;
        ASSERT_TRUE(pair.Connect());
        const std::string text =
            NmTestSupport::ImageReplyText(Jpeg("5", std::string(600, 'a') + "\r\n\r\nImageResponse")) +
            NmTestSupport::LivePackageText("<status>1</status>");
        SmDelivery delivery;
        delivery.pieces = {piece};
        pair.server.Send(text, delivery);
        ASSERT_TRUE(pair.signalling.WaitForMedia(1));
        ASSERT_TRUE(pair.signalling.WaitFor([](const CmRecordingSignalling& s) { return !s.m_live.empty(); }));
        EXPECT_EQ(5u, pair.signalling.m_media[0]->GetRequestId());
        EXPECT_EQ(1714817730000, pair.signalling.m_media[0]->current);
        EXPECT_EQ(std::string(600, 'a') + "\r\n\r\nImageResponse", Bytes(*pair.signalling.m_media[0], 0));
    }
}

TEST(CameraReadThread, ABodyLongerThanItsFirstReadKeepsItsTrailerAndTheNextReplyAtEveryCut)
{
    // The body outgrows the bytes read with its header; the second send begins at each offset
    // from the body's last bytes through its trailer into the next reply's header.
    const std::string body = std::string(5000, 'b') + "\r\n\r";
    const std::string first = NmTestSupport::ImageReplyText(Jpeg("11", body));
    const std::string text = first + NmTestSupport::ImageReplyText(Jpeg("12", "next"));
    for (size_t cut = first.size() - 6; cut <= first.size() + 6; ++cut)
    {
        SCOPED_TRACE(cut);
        SmConnectedPair pair;
        ASSERT_TRUE(pair.Connect());
        ASSERT_TRUE(SendThenSentinel(pair, text, SmDelivery{{cut, text.size()}, 5, static_cast<size_t>(-1)}));
        ASSERT_EQ(2u, pair.signalling.MediaCount());
        EXPECT_EQ(11u, pair.signalling.m_media[0]->GetRequestId());
        EXPECT_EQ(body, Bytes(*pair.signalling.m_media[0], 0));
        EXPECT_EQ(12u, pair.signalling.m_media[1]->GetRequestId());
        EXPECT_EQ("next", Bytes(*pair.signalling.m_media[1], 0));
    }
}

TEST(CameraReadThread, BytesBeforeTagsAreDroppedExceptBeforeAMethodResponse)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    SmImageReply image = Jpeg("6", "JPEG");
    image.before = "noise\r\n";
    ASSERT_TRUE(SendThenSentinel(pair, NmTestSupport::ImageReplyText(image) +
                                           "junk <livepackage>x</livepackage>\r\n\r\n" + "unrecognised block\r\n\r\n"));
    ASSERT_EQ(1u, pair.signalling.MediaCount());
    EXPECT_EQ("JPEG", Bytes(*pair.signalling.m_media[0], 0));
    ASSERT_EQ(1u, pair.signalling.m_live.size());
    EXPECT_EQ("<livepackage>x</livepackage>\r\n\r\n", pair.signalling.m_live[0]->text);
    // The sentinel came with its XML declaration.
    EXPECT_EQ(4242u, pair.signalling.m_methods.back()->GetRequestId());
}

TEST(CameraReadThread, AnEmptyBodyStillHasItsTrailer)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    ASSERT_TRUE(SendThenSentinel(pair, NmTestSupport::ImageReplyText(Jpeg("7", "")) +
                                           NmTestSupport::ImageReplyText(Jpeg("8", "next"))));
    ASSERT_EQ(2u, pair.signalling.MediaCount());
    EXPECT_TRUE(pair.signalling.m_media[0]->packets.empty());
    EXPECT_EQ("next", Bytes(*pair.signalling.m_media[1], 0));
}

TEST(CameraReadThread, AWrongTrailerDropsTheImageAndThePutBackFindsTheNextReply)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    // The first reply claims 40 bytes but brings 10: its "body" swallows the next reply's start.
    SmImageReply wrong = Jpeg("9", "0123456789");
    wrong.contentLength = "40";
    wrong.trailer = "";
    const std::string header = NmTestSupport::ImageReplyText(wrong);
    const std::string headerOnly = header.substr(0, header.size() - 10);
    const std::string next = NmTestSupport::ImageReplyText(Jpeg("10", "the next image"));
    pair.server.Send(headerOnly);
    ASSERT_TRUE(pair.server.WaitUntilSent());
    // The rest comes on its own read, after the header.
    ASSERT_TRUE(SendThenSentinel(pair, "0123456789" + next, SmDelivery{{10}, 50, static_cast<size_t>(-1)}));
    ASSERT_EQ(1u, pair.signalling.MediaCount());
    EXPECT_EQ(10u, pair.signalling.m_media[0]->GetRequestId());
    EXPECT_EQ("the next image", Bytes(*pair.signalling.m_media[0], 0));
    EXPECT_TRUE(pair.connection.IsConnected());
}

TEST(CameraReadThread, LargeMethodResponsesArriveWholeAndEndlessBlocksAreCut)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    // A large preset list or description: more than the first buffer holds.
    const std::string large =
        NmTestSupport::MethodResponseText("11", "stop", "<pad>" + std::string(40000, 'p') + "</pad>");
    ASSERT_TRUE(SendThenSentinel(pair, large));
    ASSERT_EQ(2u, pair.signalling.MethodCount());
    EXPECT_EQ(11u, pair.signalling.m_methods[0]->GetRequestId());
    EXPECT_EQ(0, pair.signalling.Counts().connectionLost);

    // Past the largest buffer a block loses its first half, and reading goes on.
    const uint64_t endless = CmCameraReadThread::MaximumBufferSize + CmCameraReadThread::MaximumBufferSize / 4;
    ASSERT_TRUE(SendThenSentinel(pair, std::string(endless, 'z') + "\r\n\r\n"));
    EXPECT_EQ(3u, pair.signalling.MethodCount());
    EXPECT_TRUE(pair.connection.IsConnected());
}

TEST(CameraReadThread, ContentLengthsAreBoundedAndKeepTheirLow32Bits)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    // 2^31-1 is far beyond an image: refused before anything is allocated; the body's bytes are
    // scanned as ordinary input.
    SmImageReply huge = Jpeg("12", "abc");
    huge.contentLength = "2147483647";
    // 2^32+1 reads as 1.
    SmImageReply wrapped = Jpeg("13", "x");
    wrapped.contentLength = "4294967297";
    // A negative id keeps its low 32 bits; all of them set is no id.
    SmImageReply negative = Jpeg("-5", "n");
    SmImageReply noId = Jpeg("-1", "m");
    // A number beyond 64 bits drops only its reply.
    SmImageReply outOfRange = Jpeg("14", "y");
    outOfRange.headers = {{"Current", "99999999999999999999999"}};
    ASSERT_TRUE(SendThenSentinel(
        pair, NmTestSupport::ImageReplyText(huge) + NmTestSupport::ImageReplyText(wrapped) +
                  NmTestSupport::ImageReplyText(negative) + NmTestSupport::ImageReplyText(noId) +
                  NmTestSupport::ImageReplyText(outOfRange) + NmTestSupport::ImageReplyText(Jpeg("15", "z"))));
    std::vector<uint32_t> ids;
    for (const auto& media : pair.signalling.m_media)
        ids.push_back(media->GetRequestId());
    EXPECT_EQ(13u, ids.at(0));
    EXPECT_EQ("x", Bytes(*pair.signalling.m_media[0], 0));
    EXPECT_EQ(static_cast<uint32_t>(-5), ids.at(1));
    EXPECT_EQ("n", Bytes(*pair.signalling.m_media[1], 0));
    EXPECT_EQ(15u, ids.back());
    EXPECT_TRUE(pair.connection.IsConnected());
}

TEST(CameraReadThread, MultipartBodiesFollowThePartRules)
{
    struct SmCase
    {
        const char* name;
        bool signatures;
        std::vector<SmImagePart> parts;
        // Packets of the image; -1: the image is dropped.
        int packets;
    };
    const std::vector<SmCase> cases = {
        {"jpeg then byte data",
         false,
         {{"image/jpeg", "JPEGDATA", ""}, {"application/x-genericbytedata-octet-stream", "EXTRA", ""}},
         2},
        {"two jpeg parts", false, {{"image/jpeg", "A", ""}, {"image/jpeg", "B", ""}}, -1},
        {"empty part then data",
         false,
         {{"application/x-genericbytedata-octet-stream", "", ""},
          {"application/x-genericbytedata-octet-stream", "B", ""}},
         -1},
        {"signatures only, with a state", true, {{"application/x-signature-octet-stream", "SIG", ""}}, 0},
        {"signatures only, without a state", false, {{"application/x-signature-octet-stream", "SIG", ""}}, -1},
        {"jpeg and signatures",
         true,
         {{"image/jpeg", "JPEGDATA", ""}, {"application/x-signature-octet-stream", "SIG", ""}},
         1},
        {"two signatures parts",
         true,
         {{"application/x-signature-octet-stream", "S1", ""}, {"application/x-signature-octet-stream", "S2", ""}},
         -1},
        {"nested multipart", false, {{"multipart/mixed; boundary=x", "--x--", ""}}, -1},
        {"a part larger than an image", false, {{"image/jpeg", "A", "67108865"}}, -1},
        // Each part within the maximum, the image they make beyond it.
        {"parts larger together than an image",
         false,
         {{"image/jpeg", std::string(32 << 20, 'A'), ""},
          {"application/x-genericbytedata-octet-stream", std::string((32 << 20) + 1, 'B'), ""}},
         -1},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        SmConnectedPair pair({}, Multipart(test.signatures));
        ASSERT_TRUE(pair.Connect());
        SmImageReply reply = Jpeg("20", "");
        reply.parts = test.parts;
        reply.multipartSubtype = test.signatures ? "mixed" : "related";
        ASSERT_TRUE(SendThenSentinel(pair, NmTestSupport::ImageReplyText(reply)));
        if (test.packets < 0)
        {
            EXPECT_EQ(0u, pair.signalling.MediaCount());
            continue;
        }
        ASSERT_EQ(1u, pair.signalling.MediaCount());
        const CmMediaResponse& media = *pair.signalling.m_media[0];
        ASSERT_EQ(static_cast<size_t>(test.packets), media.packets.size());
        for (size_t i = 0; i < media.packets.size(); ++i)
            EXPECT_EQ(test.parts[i].data, Bytes(media, i));
        if (test.signatures)
        {
            const std::vector<uint8_t> signatures = media.signatures.GetSignatures();
            EXPECT_EQ("SIG", std::string(signatures.begin(), signatures.end()));
        }
    }
}

TEST(CameraReadThread, AMultipartBodyMayEndInOneOrTwoLineEndsAndTheNextReplyFollowsAtOnce)
{
    // Each reply follows the body before it directly. A body larger than a block ends among
    // bytes the multipart reader took from the socket; a small one among the bytes that came with
    // its header. One-byte pieces put a second line end into reads of its own.
    const std::string large(40000, 'L');
    for (const char* closeLineEnd : {"\r\n", "\r\n\r\n"})
        for (const size_t piece : {static_cast<size_t>(-1), size_t{1}, size_t{1000}})
        {
            SCOPED_TRACE(std::string(closeLineEnd).size() / 2);
            SCOPED_TRACE(piece);
            SmConnectedPair pair({}, Multipart(false));
            ASSERT_TRUE(pair.Connect());
            const auto multipart = [&](const std::string& id, const std::string& data)
            {
                SmImageReply reply = Jpeg(id, "");
                reply.parts = {{"image/jpeg", data, ""}};
                reply.closeLineEnd = closeLineEnd;
                return NmTestSupport::ImageReplyText(reply);
            };
            const std::string text = multipart("40", "small") + NmTestSupport::MethodResponseText("41", "stop") +
                                     multipart("42", large) + NmTestSupport::LivePackageText("<status>1</status>") +
                                     multipart("43", "last") + NmTestSupport::MethodResponseText("44", "stop");
            SmDelivery delivery;
            if (piece != static_cast<size_t>(-1))
                delivery.pieces = {piece};
            const size_t methods = pair.signalling.MethodCount();
            pair.server.Send(text, delivery);
            ASSERT_TRUE(pair.signalling.WaitFor([methods](const CmRecordingSignalling& s)
                                                { return s.m_methods.size() == methods + 2; }));
            EXPECT_EQ(41u, pair.signalling.m_methods[methods]->GetRequestId());
            EXPECT_EQ(44u, pair.signalling.m_methods[methods + 1]->GetRequestId());
            ASSERT_EQ(3u, pair.signalling.MediaCount());
            EXPECT_EQ("small", Bytes(*pair.signalling.m_media[0], 0));
            EXPECT_EQ(large, Bytes(*pair.signalling.m_media[1], 0));
            EXPECT_EQ("last", Bytes(*pair.signalling.m_media[2], 0));
            EXPECT_EQ(1u, pair.signalling.m_live.size());
            EXPECT_TRUE(pair.connection.IsConnected());
            EXPECT_EQ(0, pair.signalling.Counts().connectionLost);
        }
}

TEST(CameraReadThread, AHeaderCutShortByTheNextReplyLosesOnlyItself)
{
    // The image's header ends where the next reply begins, in the same block.
    const std::string cut = "ImageResponse\r\nRequestId: 50\r\nCurrent: 17148";
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    const size_t methods = pair.signalling.MethodCount();
    pair.server.Send(cut + NmTestSupport::MethodResponseText("51", "stop"));
    pair.server.Send(cut + NmTestSupport::LivePackageText("<status>1</status>"));
    pair.server.Send(NmTestSupport::ImageReplyText(Jpeg("52", "image")));
    ASSERT_TRUE(pair.signalling.WaitForMedia(1));
    EXPECT_EQ(52u, pair.signalling.m_media[0]->GetRequestId());
    EXPECT_EQ("image", Bytes(*pair.signalling.m_media[0], 0));
    ASSERT_EQ(methods + 1, pair.signalling.MethodCount());
    EXPECT_EQ(51u, pair.signalling.m_methods.back()->GetRequestId());
    EXPECT_EQ(1u, pair.signalling.m_live.size());
    EXPECT_TRUE(pair.connection.IsConnected());
}

// The clock moves a second at a time, each step once the read thread waits again, so every
// step but the first two falls inside the body, whichever wait the thread was in when the
// bytes came: nine steps leave it under ten seconds of silence, twelve over.
TEST(CameraReadThread, AStalledBodyIsDroppedAfterTenSecondsOfSilenceOnTheClock)
{
    const struct
    {
        int steps;
        bool dropped;
    } cases[] = {{9, false}, {12, true}};
    for (const auto& c : cases)
    {
        SmConnectedPair pair;
        ASSERT_TRUE(pair.Connect());
        NmPlatform::CmSimulatedClock clock;
        SmImageReply image = Jpeg("30", std::string(1000, 'b'));
        const std::string text = NmTestSupport::ImageReplyText(image);
        SmDelivery stall;
        stall.stallAfter = text.size() - 500;
        ASSERT_TRUE(clock.WaitForWaiters(1));
        pair.server.Send(text, stall);
        ASSERT_TRUE(pair.server.WaitUntilSent());
        for (int step = 0; step < c.steps; ++step)
        {
            const uint64_t waits = clock.GetWaitsBegun();
            clock.AdvanceMilliseconds(1'001);
            ASSERT_TRUE(clock.WaitForWaitBegunAfter(waits));
        }
        EXPECT_EQ(0u, pair.signalling.MediaCount());
        // The rest of the body completes the image still waited for; a dropped one leaves it to
        // be scanned as ordinary bytes, and the next reply is found.
        pair.server.Send(text.substr(stall.stallAfter) + NmTestSupport::ImageReplyText(Jpeg("31", "after")));
        ASSERT_TRUE(pair.signalling.WaitForMedia(c.dropped ? 1 : 2)) << c.steps;
        EXPECT_EQ(c.dropped ? 31u : 30u, pair.signalling.m_media[0]->GetRequestId()) << c.steps;
        EXPECT_TRUE(pair.connection.IsConnected());
        EXPECT_EQ(0, pair.signalling.Counts().connectionLost);
    }
}

TEST(CameraReadThread, ATeardownDuringABodyEndsItAtOnce)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    const std::string text = NmTestSupport::ImageReplyText(Jpeg("32", std::string(100000, 'c')));
    SmDelivery stall;
    stall.stallAfter = 50000;
    pair.server.Send(text, stall);
    ASSERT_TRUE(pair.server.WaitUntilSent());
    NmTestSupport::CmBackgroundCall teardown([&] { pair.connection.Disconnect(); });
    EXPECT_TRUE(teardown.WaitForEnd());
    EXPECT_EQ(0u, pair.signalling.MediaCount());
    EXPECT_EQ(0, pair.signalling.Counts().connectionLost);
}

// The clock stands still: only the stop's wake can end the wait between replies.
TEST(CameraReadThread, ATeardownBetweenRepliesEndsTheWaitAtOnce)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    NmPlatform::CmSimulatedClock clock;
    ASSERT_TRUE(clock.WaitForWaiters(1));
    NmTestSupport::CmBackgroundCall teardown([&] { pair.connection.Disconnect(); });
    EXPECT_TRUE(teardown.WaitForEnd());
    EXPECT_EQ(0, pair.signalling.Counts().connectionLost);
}

TEST(CameraReadThread, AServerThatClosesInsideABodyBreaksTheConnection)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    const std::string text = NmTestSupport::ImageReplyText(Jpeg("33", std::string(5000, 'd')));
    SmDelivery cut;
    cut.stallAfter = 2000;
    pair.server.Send(text, cut);
    pair.server.CloseClient();
    ASSERT_TRUE(pair.signalling.WaitForLost());
    EXPECT_EQ(0u, pair.signalling.MediaCount());
    EXPECT_EQ(CmImageServerConnection::Broken, pair.connection.GetState());
}

TEST(CameraReadThread, PlaybackMovesBringTheTimelinesImagesWithTheirNeighbours)
{
    SmConnectedPair pair;
    pair.server.SetTimeline({{1000, Jpeg("", "first")}, {2000, Jpeg("", "second")}, {3000, Jpeg("", "third")}});
    ASSERT_TRUE(pair.Connect());
    CmCommandRequestBuilder builder;
    ASSERT_TRUE(pair.connection.SendRequest(builder.CreateBeginRequest(1, 50), true, 1, ""));
    ASSERT_TRUE(pair.connection.SendRequest(builder.CreateNextRequest(2, 1000, 50), true, 2, ""));
    ASSERT_TRUE(pair.connection.SendRequest(builder.CreateEndRequest(3, 50), true, 3, ""));
    ASSERT_TRUE(pair.connection.SendRequest(builder.CreatePreviousRequest(4, 3000, 50), true, 4, ""));
    ASSERT_TRUE(pair.signalling.WaitForMedia(4));
    const std::vector<std::vector<int64_t>> expected = {
        {1, -1, 1000, 2000}, {2, 1000, 2000, 3000}, {3, 2000, 3000, -1}, {4, 1000, 2000, 3000}};
    const std::vector<std::string> bodies = {"first", "second", "third", "second"};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const CmMediaResponse& media = *pair.signalling.m_media[i];
        EXPECT_EQ(expected[i], (std::vector<int64_t>{media.GetRequestId(), media.previous, media.current, media.next}))
            << i;
        EXPECT_EQ(bodies[i], Bytes(media, 0));
    }
}
