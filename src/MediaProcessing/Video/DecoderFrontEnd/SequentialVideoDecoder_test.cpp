/*
 * Feeds packets to the sequential decoder and checks what its consumer records: pictures, failures
 * and errors. Run puts a scripted back end behind the stream decoder seam, so a test decides on
 * each call whether a frame comes out, the call fails or another call is asked for. Frames keep
 * their ids and times through the script, which lets a test tell which packet a picture came from.
 * The scripted tests call Run before their first packet; the last test injects nothing and decodes
 * real streams.
 */
#include "MediaProcessing/Video/DecoderFrontEnd/SequentialVideoDecoder.h"

#include "MediaProcessing/Video/DecoderFrontEnd/ScriptedBackEndTestSupport.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/GenericVideo/DecoderConsumer.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterTestSupport.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"
#include "MediaProcessing/Video/VideoLoadBalancer/StreamDecoderSeam.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "TestSupport/EncodedVideo.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using NmFrontEndTest::CmScriptedBackEnd;
using NmFrontEndTest::Script;
using NmFrontEndTest::SmCalls;
using NmFrontEndTest::SmStep;

// A consumer of either kind, or of none, that records what reaches it.
class CmRecorder : public ImImageConsumer, public ImSurfaceConsumer
{
public:
    explicit CmRecorder(uint32_t type)
        : m_type(type)
    {
    }
    // One pointer serves both kinds: it is taken by way of the image interface, and the decoder's
    // dynamic_cast crosses from there to the surface interface. Naming the path avoids an
    // ambiguous conversion if each interface brings its own base.
    ImDecoderConsumer* Consumer() { return static_cast<ImImageConsumer*>(this); }

    // The type is set apart from the interfaces: 1 takes images, 2 takes surfaces and 0 takes
    // neither, though the class could receive both.
    uint32_t GetConsumerType() override { return m_type; }
    void OnImage(CmImage& image) override { m_images.push_back(image); }
    void OnSurface(std::shared_ptr<CmDxSurface>& surface) override { m_surfaces.push_back(surface); }
    void OnDecodingFailed() override { ++m_failures; }
    void OnException(const NmError::CmError& error) override { m_errors.push_back(error.GetMessage()); }

    std::vector<uint32_t> SurfaceIds() const
    {
        std::vector<uint32_t> ids;
        for (const auto& surface : m_surfaces)
            ids.push_back(static_cast<uint32_t>(surface->FrameId()));
        return ids;
    }

    const uint32_t m_type;
    std::vector<CmImage> m_images;
    std::vector<std::shared_ptr<CmDxSurface>> m_surfaces;
    uint32_t m_failures = 0;
    std::vector<std::string> m_errors;
};

// A sequential decoder through the process's balancer, whose streams decode with the scripted
// back end in place of their adapter's decoder.
class SequentialVideoDecoder : public testing::Test
{
protected:
    // The counters are new for each Run, so a script counts from call 0. The back ends made after
    // it share them, so the count goes on even if a decoder reset brings a new back end.
    void Run(Script script)
    {
        m_calls = std::make_shared<SmCalls>();
        CmStreamDecoderSeam::Inject(
            [this, script](uint32_t) -> std::shared_ptr<ImVideoDecoder>
            {
                m_backEnds.push_back(std::make_shared<CmScriptedBackEnd>(script, m_calls, m_device));
                return m_backEnds.back();
            });
    }
    // The scripted back end looks only at whether the data is null, never at the bytes, so a tiny
    // payload is enough.
    void Decode(int64_t time = 0, std::vector<uint8_t> payload = {0, 0, 1, 0x65}, bool key = true)
    {
        const std::vector<uint8_t> bytes =
            NmStreamAnalyzerTest::VideoPacket({.time = time, .key = key, .payload = std::move(payload)});
        m_decoder.Decode(NmGenericByteData::CmGenericByteData(bytes.data(), bytes.size()));
    }

    // Declared first and so destroyed last, after m_decoder and the back ends are gone.
    CmStreamDecoderSeamScope m_seam;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device = NmDxSurfaceTest::Device();
    std::vector<std::shared_ptr<CmScriptedBackEnd>> m_backEnds;
    std::shared_ptr<SmCalls> m_calls;
    CmSequentialVideoDecoder m_decoder;
};

TEST_F(SequentialVideoDecoder, WithoutAConsumerNothingIsDecoded)
{
    Run([](uint32_t, bool) { return SmStep{}; });
    NmVideoAdapterTest::ExpectIntegrityError([&] { Decode(); }, 1, "No consumer has been set");
    EXPECT_EQ(0u, CmStreamDecoderSeam::DecodedPackets());
}

// Each kind of consumer gets both pictures of a packet within one Decode, surfaces on the GPU and
// images in system memory; a consumer of no kind gets nothing.
TEST_F(SequentialVideoDecoder, APacketsPicturesReachTheConsumerAsItsKindSays)
{
    // Each Decode takes two calls: the even one gives a picture and keeps the input, the odd one
    // gets the same frame again and gives the second. That keeps the cases in step on one counter:
    // calls 0 and 1, 2 and 3, 4 and 5.
    Run([](uint32_t call, bool) { return SmStep{.callAgain = call % 2 == 0}; });
    const struct
    {
        uint32_t type;
        size_t images;
        size_t surfaces;
    } cases[] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        CmRecorder consumer(c.type);
        m_decoder.SetConsumer(consumer.Consumer());
        Decode();
        EXPECT_EQ(c.images, consumer.m_images.size());
        EXPECT_EQ(c.surfaces, consumer.m_surfaces.size());
        EXPECT_TRUE(consumer.m_errors.empty());
        ASSERT_FALSE(m_backEnds.empty());
        EXPECT_EQ(c.type == 2, m_backEnds.back()->m_settings.m_gpuOutput);
        for (const CmImage& image : consumer.m_images)
            EXPECT_EQ(16u, image.GetWidth());
    }
}

// A back end that asks to be called again without end is stopped after 1000 calls in a row
// without a picture; each picture, delivered or not, starts the count again. The stopped decoder
// is reset: the next packet's picture is that packet's, not a frame held from before.
TEST_F(SequentialVideoDecoder, TheSanityLimitCountsCallsSinceTheLastPicture)
{
    // With a picture every 1000 drain calls, 999 empty calls leave a budget of 1 and the picture
    // refills it; with 1001 the budget is gone one call before the first picture. Type 0 shows
    // that a picture nobody receives refills it too.
    const struct
    {
        uint32_t type;
        uint32_t every; // drain calls from one picture to the next, 0 for none
        bool stopped;
    } cases[] = {{2, 0, true}, {2, 1000, false}, {0, 1000, false}, {2, 1001, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " every " + std::to_string(c.every));
        // Three frames held, then drained one per `every` calls.
        Run(
            [c](uint32_t call, bool draining)
            {
                // Data calls 0 to 2 only hold their frames. Call 3 is the later packet sent after
                // a stop, and it lets out the oldest frame held: its own if the reset emptied the
                // back end, the one of time 0 if not.
                if (!draining)
                    return SmStep{.produce = call >= 3};
                const bool picture = c.every != 0 && (call + 1) % c.every == 0;
                // For 1000 the last call is number 2999, as 3000 < 3000 is false; it gives the
                // third picture and ends the drain without an error.
                return SmStep{.produce = picture, .callAgain = c.every == 0 || call + 1 < 3 * c.every};
            });
        CmSequentialVideoDecoder decoder;
        CmRecorder consumer(c.type);
        decoder.SetConsumer(consumer.Consumer());
        for (int i = 0; i < 3; ++i)
        {
            const std::vector<uint8_t> packet = NmStreamAnalyzerTest::VideoPacket({.time = 40 * i, .key = true});
            decoder.Decode(NmGenericByteData::CmGenericByteData(packet.data(), packet.size()));
        }
        decoder.Flush();
        EXPECT_EQ(c.stopped ? std::vector<std::string>{"Decoding sanity limit reached"} : std::vector<std::string>{},
                  consumer.m_errors);
        EXPECT_EQ(c.type == 2 && !c.stopped ? 3u : 0u, consumer.m_surfaces.size());
        if (c.every == 0)
        {
            EXPECT_EQ(1000u, m_calls->drains);
        }
        if (!c.stopped)
            continue;
        CmRecorder next(2);
        decoder.SetConsumer(next.Consumer());
        const std::vector<uint8_t> later = NmStreamAnalyzerTest::VideoPacket({.time = 5000, .key = true});
        decoder.Decode(NmGenericByteData::CmGenericByteData(later.data(), later.size()));
        ASSERT_EQ(1u, next.m_surfaces.size());
        EXPECT_EQ(NmStreamAnalyzerTest::kStart + 5000, next.m_surfaces[0]->TimeStamp().GetMilliseconds());
    }
}

// A consumer that keeps the default OnException stops the caller with the error inside.
TEST_F(SequentialVideoDecoder, AnErrorLeavesThroughADefaultConsumer)
{
    struct CmPlain : ImSurfaceConsumer
    {
        void OnSurface(std::shared_ptr<CmDxSurface>&) override {}
    } consumer;
    // The packet's own picture leaves at once, so the drain has nothing to give and asks again
    // until the limit throws.
    Run([](uint32_t, bool draining) { return SmStep{.produce = !draining, .callAgain = draining}; });
    m_decoder.SetConsumer(&consumer);
    Decode();
    try
    {
        m_decoder.Flush();
        ADD_FAILURE() << "no error";
    }
    catch (const CmVideoProcessingError& e)
    {
        // The default OnException throws from inside Decode's catch block, so the caller of Flush
        // sees the wrapper, with the limit's error as its inner error.
        EXPECT_EQ("Exception passed to consumer interface", e.GetMessage());
        ASSERT_NE(nullptr, e.GetInnerError());
        EXPECT_EQ("Decoding sanity limit reached", e.GetInnerError()->GetMessage());
    }
}

TEST_F(SequentialVideoDecoder, AFailedPacketIsReportedAndTheNextDecodes)
{
    // The script fails before it holds the frame, so the failed packet leaves nothing behind and
    // the one picture is that of the packet at 40.
    Run([](uint32_t call, bool) { return SmStep{.fail = call == 0}; });
    CmRecorder consumer(2);
    m_decoder.SetConsumer(consumer.Consumer());
    Decode();
    EXPECT_EQ(1u, consumer.m_failures);
    EXPECT_TRUE(consumer.m_surfaces.empty());
    Decode(40);
    EXPECT_EQ(1u, consumer.m_failures);
    ASSERT_EQ(1u, consumer.m_surfaces.size());
    EXPECT_EQ(NmStreamAnalyzerTest::kStart + 40, consumer.m_surfaces[0]->TimeStamp().GetMilliseconds());
    // The seam counts the failed packet too. A failed decode goes to OnDecodingFailed without an
    // exception, so Decode does not reset the decoder for it.
    EXPECT_EQ(2u, CmStreamDecoderSeam::DecodedPackets());
}

TEST_F(SequentialVideoDecoder, FlushDeliversWhatTheBackEndStillHolds)
{
    // Data calls 0 and 1 hold their frames and call 2 lets out the oldest, id 1, so two stay held.
    // Draining asks to be called again each time, which is how one Flush gets both 2 and 3.
    Run([](uint32_t call, bool draining) { return SmStep{.produce = draining || call >= 2, .callAgain = draining}; });
    CmRecorder consumer(2);
    m_decoder.SetConsumer(consumer.Consumer());
    for (int64_t time : {0, 40, 80})
        Decode(time);
    EXPECT_EQ((std::vector<uint32_t>{1}), consumer.SurfaceIds());
    m_decoder.Flush();
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), consumer.SurfaceIds());
    // A call that produces nothing delivers nothing, so the last picture does not go out twice.
    m_decoder.Flush();
    EXPECT_EQ(3u, consumer.m_surfaces.size());
}

// The real road on this machine's software adapter, H.264 through the codec kit to an image
// consumer and H.265 through FFmpeg to a surface consumer: ffmpeg's pictures, B pictures and all,
// the held ones at Flush, each with the orientation and interlacing its own packet gives.
TEST_F(SequentialVideoDecoder, RealStreamsGiveFfmpegsPicturesWithTheirPacketsFlags)
{
    const struct
    {
        uint32_t codec;
        const char* encode;
        const char* format;
        uint32_t type;
    } cases[] = {
        {10, "-c:v libx264 -bf 2 -g 6", "h264", 1},
        {14, "-c:v libx265 -x265-params log-level=none -bf 2", "hevc", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        const auto stream = NmTestSupport::EncodeTestStream("320x240", 12, c.encode, c.format);
        ASSERT_FALSE(stream->m_packets.empty());
        // Run is not called here, so the packets go to the adapter's own decoder.
        CmSequentialVideoDecoder decoder;
        CmRecorder consumer(c.type);
        decoder.SetConsumer(consumer.Consumer());
        for (size_t i = 0; i < stream->m_packets.size(); ++i)
        {
            // Interlacing repeats every 3 packets and orientation every 2, so a pair comes back
            // only after 6 and a picture given its neighbour's values is found out. Packet 3 is
            // interlaced with orientation 5, packet 4 is not interlaced and has orientation 4.
            const std::vector<uint8_t> packet = NmStreamAnalyzerTest::VideoPacket(
                {.time = 40 * static_cast<int64_t>(i),
                 .key = stream->m_packets[i].key,
                 .codec = c.codec,
                 .interlaced = i % 3 == 0,
                 .fieldOrder = true,
                 .interlaceKind = 1,
                 .orientation = static_cast<uint32_t>(i % 2 == 0 ? 4 : 5),
                 .payload = std::vector<uint8_t>(stream->Data(i), stream->Data(i) + stream->Size(i))});
            decoder.Decode(NmGenericByteData::CmGenericByteData(packet.data(), packet.size()));
        }
        decoder.Flush();
        std::vector<std::string> sums;
        std::vector<SmImageOrientation> orientations;
        std::vector<uint32_t> interlacing;
        for (const CmImage& image : consumer.m_images)
        {
            sums.push_back(NmUMCTest::PlanesMd5(image));
            orientations.push_back(image.GetAttributes().m_orientation);
            interlacing.push_back(static_cast<uint32_t>(image.GetAttributes().m_interlacing));
        }
        for (const auto& surface : consumer.m_surfaces)
        {
            sums.push_back(NmUMCTest::PlanesMd5(surface->CopyToImage(true)));
            orientations.push_back(surface->Orientation());
            interlacing.push_back(surface->Interlacing());
        }
        std::vector<SmImageOrientation> expectedOrientations;
        std::vector<uint32_t> expectedInterlacing;
        // Pictures come out in display order, which B pictures make differ from packet order, so
        // the expected values follow the index of the packet that carried each picture: packet 3
        // gives orientation 2 and interlacing 3, packet 4 gives 1 and 0.
        for (const uint32_t packet : stream->m_displayOrder)
        {
            expectedOrientations.push_back({packet % 2 == 0 ? 1u : 2u, false, false});
            expectedInterlacing.push_back(packet % 3 == 0 ? 3u : 0u);
        }
        // Whole lists are compared, so a missing, doubled or misplaced picture fails as well as a
        // wrong one.
        EXPECT_EQ(NmTestSupport::FrameMd5s(stream->m_path, "yuv420p"), sums);
        EXPECT_EQ(expectedOrientations, orientations);
        EXPECT_EQ(expectedInterlacing, interlacing);
        EXPECT_TRUE(consumer.m_errors.empty());
        EXPECT_EQ(0u, consumer.m_failures);
        EXPECT_EQ(c.codec, decoder.GetCodec());
    }
}
} // namespace
} // namespace NmMediaProcessing
