// Multicast packets put together, fed from datagrams that Python's struct made.
#include "Toolkits/ImageServer/Communication/MulticastTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Toolkits/ImageServer/Communication/MulticastFrameAssembler.h"
#include "Toolkits/ImageServer/Communication/MulticastReaderThreadError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace NmImageServer;
using namespace NmImageServerTest;

namespace
{
// An assembler that delivers to a connection with a recording signalling.
struct SmAssembly
{
    explicit SmAssembly(uint32_t streamId = 7, bool given = true)
        : assembler(&connection, streamId, given)
    {
        connection.SetSignalling(&signalling);
    }
    ~SmAssembly() { connection.SetSignalling(nullptr); }

    // Feeds every packet; the error of the first that raises one comes back.
    std::optional<std::pair<int32_t, std::string>> Feed(const std::vector<std::vector<uint8_t>>& packets)
    {
        for (const auto& packet : packets)
        {
            try
            {
                assembler.ProcessPacket(packet.data(), packet.size());
            }
            catch (const CmMulticastReaderThreadError& error)
            {
                return std::make_pair(error.GetErrorCode(), error.GetMessage());
            }
        }
        return std::nullopt;
    }
    std::string Image(size_t index) const
    {
        const auto& response = *signalling.m_media.at(index);
        if (response.packets.empty())
            return "";
        EXPECT_EQ(1u, response.packets.size());
        return std::string(reinterpret_cast<const char*>(response.packets[0]->GetBuffer()),
                           response.packets[0]->GetSize());
    }

    CmNoticeSignalling signalling;
    CmImageServerConnection connection;
    CmMulticastFrameAssembler assembler;
};

std::string Counting(size_t count)
{
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>(i % 256));
    return bytes;
}
} // namespace

TEST(MulticastFrameAssembler, ImagesAcrossTheWrapInSequenceOrder)
{
    SmAssembly a;
    a.assembler.Synchronise(65529);
    // 65530 arrives after 3, late by 9; 1 and 2 swap; one CSRC list fits, one does not and the
    // packet is ignored.
    const auto packets =
        RtpPackets({"0:110:65531:7:0:B", "0:110:65532:7:2:C", "0:110:65533:7:0:D", "0:110:65534:7:0:E",
                    "0:110:65535:7:0:F", "0:110:0:7:0:G", "0:110:2:7:0:I", "0:110:1:7:0:H", "0:110:3:7:0:J",
                    "0:110:65530:7:0:A", "1:110:9:7:3:bad:20", "0:110:4:7:15::13", "0:110:4:7:0::3", "1:110:4:7:1:K"});
    EXPECT_FALSE(a.Feed(packets));
    ASSERT_EQ(1u, a.signalling.MediaCount());
    EXPECT_EQ("ABCDEFGHIJK", a.Image(0));
    EXPECT_EQ(0u, a.signalling.m_media[0]->GetRequestId());
    EXPECT_EQ(2u, a.assembler.GetFramesDelivered());

    // The next image begins right after the marker.
    EXPECT_FALSE(a.Feed(RtpPackets({"0:110:5:7:0:*1400", "1:110:6:7:0:*10"})));
    ASSERT_EQ(2u, a.signalling.MediaCount());
    EXPECT_EQ(Counting(1400) + Counting(10), a.Image(1));
    // In order at first, then one overtaken.
    EXPECT_FALSE(a.Feed(RtpPackets({"0:110:7:7:0:P", "0:110:9:7:0:R", "0:110:8:7:0:Q", "1:110:10:7:0:S"})));
    ASSERT_EQ(3u, a.signalling.MediaCount());
    EXPECT_EQ("PQRS", a.Image(2));
    EXPECT_TRUE(a.signalling.Notices().empty());
}

TEST(MulticastFrameAssembler, FaultsDropTheFrameAndReceptionResynchronises)
{
    struct SmCase
    {
        std::vector<std::string> specs;
        int32_t code;
        std::string message;
    };
    const SmCase cases[] = {
        {{"0:110:101:7:0:a", "1:110:5101:7:0:b"}, 2, "Multicast RTP sequence number out of reach."},
        {{"0:110:101:7:0:a", "0:110:101:7:0:a"}, 0, "Frame index already in use."},
        {{"0:110:102:7:0:a", "1:110:103:7:0:b"}, 1, "Completed frame buffer size mismatch."},
        // 100 behind is still late, not out of reach.
        {{"0:110:101:7:0:a", "1:110:1:7:0:b"}, 0, "Frame index negative."},
        {{"0:110:101:7:0:a", "1:113:102:7:0:b"}, 2, "Unknown multicast RTP payload type."},
        {{"0:110:101:7:0:a", "1:110:0:7:0:b"}, 2, "Multicast RTP sequence number out of reach."},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        SmAssembly a;
        // One run of Python for the case: the first image, the case, two images after it.
        std::vector<std::string> specs = {"1:110:100:7:0:first"};
        specs.insert(specs.end(), c.specs.begin(), c.specs.end());
        const std::vector<std::string> after = {"0:110:201:7:0:x", "1:110:202:7:0:y", "0:110:302:7:0:x",
                                                "1:110:303:7:0:y"};
        specs.insert(specs.end(), after.begin(), after.end());
        const auto packets = RtpPackets(specs);
        const auto part = [&](size_t from, size_t count)
        { return std::vector<std::vector<uint8_t>>(packets.begin() + from, packets.begin() + from + count); };
        a.assembler.Synchronise(99);
        EXPECT_FALSE(a.Feed(part(0, 1)));
        const auto error = a.Feed(part(1, c.specs.size()));
        ASSERT_TRUE(error);
        EXPECT_EQ(c.code, error->first);
        EXPECT_EQ(c.message, error->second);
        // One image delivered before the fault: quality (3 x 100 + 100 - 100 / 2) / 4.
        a.assembler.Recover();
        ASSERT_EQ(1u, a.signalling.Notices().size());
        EXPECT_EQ(std::make_pair(uint16_t{87}, uint32_t{13}), a.signalling.Notices()[0]);
        a.assembler.Synchronise(200);
        EXPECT_FALSE(a.Feed(part(1 + c.specs.size(), 2)));
        ASSERT_EQ(2u, a.signalling.MediaCount());
        EXPECT_EQ("xy", a.Image(1));
        // One image since the last fault: (3 x 87 + 100 - 100 / 2) / 4.
        a.assembler.Synchronise(300);
        EXPECT_TRUE(a.Feed(part(3 + c.specs.size(), 2)));
        a.assembler.Recover();
        EXPECT_EQ(std::make_pair(uint16_t{77}, uint32_t{23}), a.signalling.Notices()[1]);
    }
}

TEST(MulticastFrameAssembler, ForeignStreamsAndPayloadTypesAgainstTheMask)
{
    {
        // No stream id given: the first SSRC is taken.
        SmAssembly a(0, false);
        a.assembler.Synchronise(0);
        EXPECT_FALSE(a.Feed(RtpPackets({"0:110:1:99:0:a", "0:110:2:98:0:z", "0:112:2:99:0:z", "1:110:2:99:0:b"})));
        ASSERT_EQ(1u, a.signalling.MediaCount());
        EXPECT_EQ("ab", a.Image(0));
        EXPECT_EQ(2u, a.signalling.NoticeCount(0, 255));
        EXPECT_FALSE(a.signalling.m_media[0]->privacyMaskState.HasDefinition());
    }
    {
        // A mask in force: images must come as 112.
        SmAssembly a;
        ASSERT_TRUE(a.assembler.StartPrivacyMask("grid;8x1;00011000", 0));
        a.assembler.Synchronise(0);
        // The first image packet fixes the type taken.
        EXPECT_FALSE(a.Feed(RtpPackets({"0:112:1:7:0:a", "0:110:2:7:0:z", "1:112:2:7:0:b"})));
        ASSERT_EQ(1u, a.signalling.MediaCount());
        EXPECT_EQ("ab", a.Image(0));
        EXPECT_EQ(1u, a.signalling.NoticeCount(0, 255));
        EXPECT_TRUE(a.signalling.m_media[0]->privacyMaskState.HasDefinition());
        EXPECT_FALSE(a.signalling.m_media[0]->privacyMaskState.IsEmpty());
    }
    {
        // An empty mask is none in force.
        SmAssembly a;
        ASSERT_TRUE(a.assembler.StartPrivacyMask("none", 2));
        a.assembler.Synchronise(0);
        EXPECT_FALSE(a.Feed(RtpPackets({"1:110:1:7:0:a", "1:112:2:7:0:z"})));
        ASSERT_EQ(1u, a.signalling.MediaCount());
        EXPECT_EQ(1u, a.signalling.NoticeCount(0, 255));
        SmAssembly refused;
        EXPECT_FALSE(refused.assembler.StartPrivacyMask("bogus", 0));
    }
}

TEST(MulticastFrameAssembler, PackagesEmptyImagesAndTimesOfOneMillisecond)
{
    NmPlatform::CmSimulatedClock clock;
    SmAssembly a;
    a.assembler.Synchronise(10);
    EXPECT_FALSE(a.Feed(RtpPackets({"0:111:11:7:0:<livepackage>", "0:111:12:7:0:<x/>", "1:111:13:7:0:</livepackage>",
                                    "0:110:14:7:1:", "1:110:15:7:2:", "1:110:16:7:0:one", "1:110:17:7:0:two"})));
    ASSERT_EQ(1u, a.signalling.m_live.size());
    EXPECT_EQ("<livepackage><x/></livepackage>", a.signalling.m_live[0]->text);
    EXPECT_EQ(0u, a.signalling.m_live[0]->GetRequestId());
    ASSERT_EQ(3u, a.signalling.MediaCount());
    EXPECT_TRUE(a.signalling.m_media[0]->packets.empty());
    EXPECT_EQ("one", a.Image(1));
    // The clock stands still: each image is a millisecond after the one before.
    EXPECT_EQ(a.signalling.m_media[0]->current + 1, a.signalling.m_media[1]->current);
    EXPECT_EQ(a.signalling.m_media[1]->current + 1, a.signalling.m_media[2]->current);
    EXPECT_EQ(5u, a.assembler.GetFramesDelivered());
}

TEST(MulticastFrameAssembler, AFloodWithoutMarkerPastTheLargestImageIsDropped)
{
    SmAssembly a;
    a.assembler.Synchronise(0);
    // A template from Python; the flood renumbers it.
    std::vector<uint8_t> packet = RtpPackets({"0:110:1:7:0:*60000"})[0];
    std::optional<std::pair<int32_t, std::string>> error;
    uint64_t bytes = 0;
    for (uint32_t sequence = 1; !error && bytes <= fragmented_buffer_frame::MaximumFrameSize; ++sequence)
    {
        packet[2] = static_cast<uint8_t>(sequence >> 8);
        packet[3] = static_cast<uint8_t>(sequence);
        error = a.Feed({packet});
        bytes += 60000;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(1, error->first);
    EXPECT_EQ("Frame buffer too large.", error->second);
    a.assembler.Recover();
    a.assembler.Synchronise(5000);
    EXPECT_FALSE(a.Feed(RtpPackets({"1:110:5001:7:0:after"})));
    ASSERT_EQ(1u, a.signalling.MediaCount());
    EXPECT_EQ("after", a.Image(0));

    // Empty fragments fill slots, not bytes: their flood ends at the slot limit.
    SmAssembly empty;
    empty.assembler.Synchronise(0);
    // Packets of 12 bytes are ignored: an empty fragment comes after a CSRC list.
    std::vector<uint8_t> blank = RtpPackets({"0:110:1:7:1:"})[0];
    error.reset();
    uint64_t sent = 0;
    for (uint32_t sequence = 1; !error && sent <= fragmented_buffer_frame::MaximumFrameSlots; ++sequence, ++sent)
    {
        blank[2] = static_cast<uint8_t>(sequence >> 8);
        blank[3] = static_cast<uint8_t>(sequence);
        error = empty.Feed({blank});
    }
    ASSERT_TRUE(error);
    EXPECT_EQ("Frame buffer too large.", error->second);
}
