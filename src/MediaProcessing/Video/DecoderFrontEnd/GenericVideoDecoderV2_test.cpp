/*
 * Checks the generic decoder first against a scripted back end and then against real H.264
 * streams. In the fixture a packet goes through Call to m_decoder, on to the one fake adapter of
 * the scripted balancer, and to a CmPictureBackEnd that the adapter's maker builds when a decoder
 * is needed. The maker copies m_delay, m_pictures, m_inputKept and m_image at that moment, so a
 * test sets them before the first packet of a codec. The stream tests compare the pictures with
 * those of ffmpeg, in display order.
 */
#include "MediaProcessing/Video/DecoderFrontEnd/GenericVideoDecoderV2.h"

#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/DxSurface/ImageDxSurfaceFactory.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderH264.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterSoftware.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "MediaProcessing/Video/Transformation/DxPassRecorder.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStreamTestSupport.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "TestSupport/EncodedVideo.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <map>
#include <memory>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using NmTestSupport::CmFakeVideoAdapter;

using NmStreamAnalyzerTest::kStart;

// A video stream packet over its own bytes.
struct SmPacket
{
    explicit SmPacket(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
        , m_data(m_bytes.data(), m_bytes.size())
    {
    }
    operator const NmGenericByteData::CmGenericByteData&() const { return m_data; }

    // Must stay declared before m_data, whose initialiser reads its address and size; members are
    // initialised in order of declaration.
    std::vector<uint8_t> m_bytes;
    NmGenericByteData::CmGenericByteData m_data;
};

// A key frame's packet unless `key` says otherwise.
std::unique_ptr<SmPacket> Packet(NmStreamAnalyzerTest::SmVideo video, bool key = true)
{
    video.key = key;
    // In Call(*Packet({})) the temporary pointer lives to the end of the full expression, so the
    // packet outlasts the call that decodes it.
    return std::make_unique<SmPacket>(NmStreamAnalyzerTest::VideoPacket(video));
}

// A back end whose pictures are small surfaces named by their frame id: each packet gives
// `pictures` pictures (the back end asks to be called again for the later ones), the first
// `delay` packets after the last drain later. Drains give the held pictures one by one.
class CmPictureBackEnd : public ImVideoDecoder
{
public:
    CmPictureBackEnd(uint32_t delay, uint32_t pictures, std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device)
        : m_delay(delay)
        , m_pictures(pictures)
        , m_device(std::move(device))
    {
    }

    // m_held is the queue of frames whose pictures are due, and m_repeats counts the pictures
    // already given for the packet in hand. With a delay of 1, packet 1 is only held; packet 2
    // makes two held frames, more than the delay, and the picture of packet 1 comes out. With
    // three pictures per packet, m_repeats goes 0, 1, 2 and back to 0, and the frame leaves the
    // queue with the third.
    bool Decode(const uint8_t* data, uint64_t, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                SmVideoDecodingResult& result) override
    {
        result.Reset();
        result.m_decoderImplementation = 7;
        if (data == nullptr)
        {
            // Nothing held ends a drain: the call succeeds but produces no picture.
            if (m_held.empty())
                return true;
            Output(surface, result);
            // Set even with the last held picture, so the caller learns that the back end is empty
            // only from one more call.
            result.m_callAgain = result.m_inputNotConsumed = true;
            return true;
        }
        // While m_repeats is not 0 the call continues the previous packet: the data and frame
        // passed in are ignored, and no new id is recorded.
        if (m_repeats == 0)
        {
            m_decoded.push_back(frame.m_frameId);
            m_held.push_back(frame);
            if (m_held.size() <= m_delay)
                return true;
        }
        // The frame stays at the front as long as another picture of the same packet follows. This
        // is worked out before m_repeats is raised: for two pictures, 0 + 1 < 2 keeps it and 1 + 1
        // < 2 lets it go.
        Output(surface, result, m_repeats + 1 < m_pictures);
        result.m_callAgain = ++m_repeats < m_pictures;
        result.m_inputNotConsumed = result.m_callAgain && m_inputKept;
        // Starting again from 0 lets the next call take a new packet.
        if (!result.m_callAgain)
            m_repeats = 0;
        return true;
    }
    bool Decode(const uint8_t*, uint64_t, SmFrameInfo, CmImage&, SmVideoDecodingResult&) override { return false; }
    // Counts the resets for the tests and drops what is held. m_decoded is left alone, so it spans
    // resets.
    void Reset() override
    {
        ++m_resets;
        m_held.clear();
        m_repeats = 0;
    }
    const SmVideoDecoderSettings& GetSettings() override { return m_settings; }
    void SetSettings(const SmVideoDecoderSettings& settings) override { m_settings = settings; }
    bool IsNvidiaDecoder() override { return false; }
    bool CanDecodeToImage() override { return true; }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp&) override {}

    // A packet is entered once, however many calls its pictures take, so the size tells how many
    // packets reached the back end.
    std::vector<uint32_t> m_decoded; // frame ids given with data
    uint32_t m_resets = 0;
    // The time and frame id the pictures carry instead of their frame's, when set.
    std::optional<NmTimeStamp::CmTimeStamp> m_pictureTime;
    // Only the id in the result is replaced; the surface keeps its frame's own id. The generic
    // decoder finds the packet's record by the result's id, so a made-up one provokes a missing
    // record.
    std::optional<uint32_t> m_pictureFrameId;
    // The later pictures of a packet are asked for with the same input again.
    bool m_inputKept = false;
    // Pictures as image-backed surfaces holding this gray image, when set.
    std::optional<CmImage> m_image;

private:
    // m_held must not be empty. With keep the front frame stays in place for the next picture of
    // the same packet.
    void Output(std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result, bool keep = false)
    {
        const SmFrameInfo frame = m_held.front();
        if (!keep)
            m_held.pop_front();
        if (m_image)
        {
            // An image-backed surface sends the generic decoder down its processor path for
            // turning; the plain surface of the other branch goes to the transformers.
            surface = std::make_shared<CmImageDxSurface>(m_image->GetWidth(), m_image->GetHeight(),
                                                         DXGI_FORMAT_R8_UNORM, 0, m_device, 0);
            surface->CopyFromImage(*m_image);
        }
        else
            surface = NmDxSurfaceTest::Surface(16, 16, DXGI_FORMAT_NV12, m_device, 0);
        surface->SetFrameId(frame.m_frameId);
        surface->SetKeyFrame(frame.m_keyFrame);
        surface->SetTimeStamp(m_pictureTime.value_or(frame.m_timeStamp));
        result.m_frameId = m_pictureFrameId.value_or(frame.m_frameId);
        result.m_pictureProduced = true;
    }

    const uint32_t m_delay;
    const uint32_t m_pictures;
    const std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
    std::deque<SmFrameInfo> m_held;
    uint32_t m_repeats = 0;
    SmVideoDecoderSettings m_settings;
};

// A generic decoder over a balancer that places every stream on one software adapter, whose
// decoders the test makes.
class GenericVideoDecoderV2 : public testing::Test
{
protected:
    GenericVideoDecoderV2()
    {
        m_balancer->m_preference = {m_adapter};
        // The maker runs when the stream needs a decoder, not here, so it sees the values the test
        // has set by then. Each back end is filed under its codec so that the test can inspect it
        // later.
        m_adapter->SetDecoderMaker(
            [this](uint32_t codec, bool, std::shared_ptr<ImVideoAdapter>) -> std::shared_ptr<ImVideoDecoder>
            {
                auto backEnd = std::make_shared<CmPictureBackEnd>(m_delay, m_pictures, m_device);
                backEnd->m_inputKept = m_inputKept;
                backEnd->m_image = m_image;
                m_backEnds[codec].push_back(backEnd);
                return backEnd;
            });
    }

    // The newest back end made for the codec. Before the first packet of that codec there is none,
    // and at() throws.
    CmPictureBackEnd& BackEnd(uint32_t codec = 10) { return *m_backEnds.at(codec).back(); }

    struct SmOutput
    {
        bool decoded = false;
        bool callAgain = false;
        std::shared_ptr<CmDxSurface> picture;
    };
    SmOutput Call(const NmGenericByteData::CmGenericByteData& packet)
    {
        SmOutput output;
        bool produced = false;
        output.decoded = m_decoder.Decode(packet, output.picture, output.callAgain, produced);
        // Holds for every call of every fixture test: a picture is reported exactly when a surface
        // comes back. The surface starts out null in each SmOutput, so an old picture cannot hide
        // a missing one.
        EXPECT_EQ(produced, output.picture != nullptr);
        return output;
    }

    NmPlatform::CmSimulatedClock m_clock;
    NmTestSupport::CmDeveloperRegistry m_registry;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device = NmDxSurfaceTest::Device();
    std::shared_ptr<NmTestSupport::CmScriptedLoadBalancer> m_balancer =
        std::make_shared<NmTestSupport::CmScriptedLoadBalancer>();
    std::shared_ptr<CmFakeVideoAdapter> m_adapter = CmFakeVideoAdapter::Software(1);
    uint32_t m_delay = 0;
    uint32_t m_pictures = 1;
    bool m_inputKept = false;
    std::optional<CmImage> m_image;
    std::map<uint32_t, std::vector<std::shared_ptr<CmPictureBackEnd>>> m_backEnds;
    // Declared after m_balancer because its initialiser uses it. Being the last member, it is also
    // destroyed first, while the back ends and the device still exist.
    CmGenericVideoDecoderV2 m_decoder{m_balancer};
};

TEST_F(GenericVideoDecoderV2, FrameIdsCountPacketsAndStartAgainAfter10000)
{
    // More than the 10,002 packets sent, so each frame stays held and no picture is made.
    m_delay = 20'000; // no pictures: only the ids matter here
    const auto packet = Packet({});
    for (int i = 0; i < 10'002; ++i)
        ASSERT_TRUE(Call(*packet).decoded) << i;
    const std::vector<uint32_t>& ids = BackEnd().m_decoded;
    ASSERT_EQ(10'002u, ids.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), std::vector<uint32_t>(ids.begin(), ids.begin() + 3));
    // The last four ids show the wrap: packet 10,000 has id 10000, and packets 10,001 and 10,002
    // have ids 1 and 2. The same packet object is sent each time, so the ids come from counting
    // and not from the packet's content.
    EXPECT_EQ((std::vector<uint32_t>{9999, 10000, 1, 2}), std::vector<uint32_t>(ids.end() - 4, ids.end()));
}

TEST_F(GenericVideoDecoderV2, ADelayedPictureCarriesItsOwnPacketsAttributes)
{
    // Packet 1 gives nothing; packet 2 brings out the picture of packet 1. That picture must show
    // the orientation, interlacing and time of the first packet, although the second, with other
    // values, is the one being decoded.
    m_delay = 1;
    const auto turned = Packet({.interlaced = true, .fieldOrder = true, .interlaceKind = 1, .orientation = 5});
    const auto plain = Packet({.time = 40});
    const SmOutput first = Call(*turned);
    EXPECT_TRUE(first.decoded);
    EXPECT_EQ(nullptr, first.picture);
    const SmOutput second = Call(*plain);
    ASSERT_NE(nullptr, second.picture);
    EXPECT_EQ(1u, second.picture->FrameId());
    // Orientation code 5 in the packet means two quarter turns; in the other tests code 4 means
    // one and code 6 means three.
    EXPECT_EQ((SmImageOrientation{2, false, false}), second.picture->Orientation());
    EXPECT_EQ(3u, second.picture->Interlacing());
    EXPECT_EQ(kStart, second.picture->TimeStamp().GetMilliseconds());
    EXPECT_FALSE(second.picture->IsFlagged());
}

TEST_F(GenericVideoDecoderV2, PicturesOfOnePacketComeOutBeforeTheNextPacketIsLookedAt)
{
    // With m_inputKept false, the first call fetches all three pictures from the back end, returns
    // one and queues two. The second and third calls are given the next packet but only empty the
    // queue; the fourth decodes that packet.
    m_pictures = 3;
    const auto first = Packet({.orientation = 4});
    const auto next = Packet({.time = 40});
    std::vector<SmOutput> outputs;
    outputs.push_back(Call(*first));
    EXPECT_EQ(1u, BackEnd().m_decoded.size());
    outputs.push_back(Call(*next));
    outputs.push_back(Call(*next));
    EXPECT_EQ(1u, BackEnd().m_decoded.size()) << "the queued pictures come without decoding";
    for (const SmOutput& output : outputs)
    {
        ASSERT_NE(nullptr, output.picture);
        EXPECT_EQ(1u, output.picture->FrameId());
        // The next packet has no orientation of its own, so one quarter turn shows that all three
        // pictures took the record of the first packet.
        EXPECT_EQ((SmImageOrientation{1, false, false}), output.picture->Orientation());
    }
    // Tells the caller that the packet passed with a queued picture still has to be offered again.
    EXPECT_TRUE(outputs[1].callAgain);
    const SmOutput fourth = Call(*next);
    ASSERT_NE(nullptr, fourth.picture);
    EXPECT_EQ(2u, fourth.picture->FrameId());
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), BackEnd().m_decoded);
}

TEST_F(GenericVideoDecoderV2, PictureTimesBefore1980AreOffsetsFromTheFirstPacketsTime)
{
    const auto first = Packet({.time = 1000});
    const auto later = Packet({.time = 5000});
    ASSERT_NE(nullptr, Call(*first).picture);
    // Can be set only now, since the back end exists from the first packet on. From here on the
    // pictures carry 40 instead of their frame's time.
    BackEnd().m_pictureTime = NmTimeStamp::CmTimeStamp(40);
    const SmOutput output = Call(*later);
    ASSERT_NE(nullptr, output.picture);
    // The base is the first packet's time, kStart + 1000, and not the 5000 of the packet just
    // decoded.
    EXPECT_EQ(kStart + 1000 + 40, output.picture->TimeStamp().GetMilliseconds());
    // The day before the limit is an offset too; the limit itself is a time.
    BackEnd().m_pictureTime = NmTimeStamp::CmTimeStamp(315'360'000'000);
    // At the limit the value comes back unchanged, with no base added.
    EXPECT_EQ(315'360'000'000, Call(*later).picture->TimeStamp().GetMilliseconds());
}

TEST_F(GenericVideoDecoderV2, AnEmptyPacketDrainsOnePicturePerCall)
{
    const NmGenericByteData::CmGenericByteData empty;
    // An empty packet before any other must succeed without a picture, as there is no decoder to
    // ask.
    const SmOutput before = Call(empty);
    EXPECT_TRUE(before.decoded) << "nothing to drain without a decoder";
    EXPECT_EQ(nullptr, before.picture);

    // With a delay of 2 both packets are still held when the drain begins, so neither call has
    // given a picture.
    m_delay = 2;
    ASSERT_TRUE(Call(*Packet({.orientation = 6})).decoded);
    ASSERT_TRUE(Call(*Packet({.time = 40})).decoded);
    std::vector<uint32_t> drained;
    // Ends at the first call without a picture, which is how a caller recognises the end of a
    // drain.
    for (SmOutput output = Call(empty); output.picture != nullptr; output = Call(empty))
    {
        EXPECT_TRUE(output.decoded);
        drained.push_back(static_cast<uint32_t>(output.picture->FrameId()));
        // The first drained picture belongs to the packet with code 6, three quarter turns; the
        // second belongs to the packet without a turn.
        EXPECT_EQ((SmImageOrientation{drained.size() == 1 ? 3u : 0u, false, false}), output.picture->Orientation());
        // Keeps a drain that never ends from looping forever.
        ASSERT_LT(drained.size(), 5u);
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), drained);
}

TEST_F(GenericVideoDecoderV2, ANewCodecFirstDrainsTheOldDecoder)
{
    // The back end copies the delay when it is made. The H.264 one keeps 1 and still holds frame 2
    // after two packets, while the later change to 0 reaches only the H.265 one.
    m_delay = 1;
    ASSERT_TRUE(Call(*Packet({})).decoded);
    ASSERT_TRUE(Call(*Packet({.time = 40})).picture);
    const auto h265 = Packet({.time = 80, .codec = 14});
    m_delay = 0;
    const SmOutput held = Call(*h265);
    ASSERT_NE(nullptr, held.picture);
    EXPECT_EQ(2u, held.picture->FrameId()) << "the H.264 decoder's last picture";
    // While the old decoder still gives pictures, no decoder for the new codec may be made.
    EXPECT_EQ(0u, m_backEnds.count(14));
    SmOutput next = Call(*h265);
    // The old decoder says it is empty; the H.265 decoder takes the packet.
    if (next.picture == nullptr && next.decoded)
        next = Call(*h265);
    ASSERT_NE(nullptr, next.picture);
    EXPECT_EQ(14u, m_decoder.GetCodec());
    // The H.265 packet was offered several times but must reach its decoder only once.
    EXPECT_EQ(1u, BackEnd(14).m_decoded.size());
}

TEST_F(GenericVideoDecoderV2, OnlyVideoPacketsAreDecoded)
{
    NmGenericByteData::CmGenericAudioStreamDataPacket audio(true);
    // The packet needs real bytes: one without a buffer would count as a drain and never reach the
    // check for a video packet.
    ASSERT_TRUE(audio.Allocate(4));
    ASSERT_TRUE(audio.SetCodec(1));
    NmVideoAdapterTest::ExpectIntegrityError([&] { Call(audio); }, 2, "Invalid source data for decoding");
}

TEST_F(GenericVideoDecoderV2, APictureOfAFrameWithoutRecordIsFlaggedAndKeepsItsAttributes)
{
    ASSERT_NE(nullptr, Call(*Packet({})).picture);
    // Only two packets are sent, so no record has this id.
    BackEnd().m_pictureFrameId = 7000;
    const SmOutput output = Call(*Packet({.time = 40, .orientation = 4}));
    ASSERT_NE(nullptr, output.picture);
    EXPECT_TRUE(output.picture->IsFlagged());
    // The packet asks for a turn, but without its record the picture keeps the surface's own
    // orientation. The time is still right, because the back end put the frame's time on the
    // surface.
    EXPECT_EQ((SmImageOrientation{}), output.picture->Orientation());
    EXPECT_EQ(kStart + 40, output.picture->TimeStamp().GetMilliseconds());
}

TEST_F(GenericVideoDecoderV2, InKeyFrameModeNothingAfterTheKeyFramesPictureIsWaitedFor)
{
    m_pictures = 2;
    // The back end says that it has not consumed its input, so the second picture is still to be
    // asked for when the first one comes back. That is the state in which key frame mode gives up
    // the remainder.
    m_inputKept = true;
    for (const uint32_t mode : {0u, 2u})
    {
        SCOPED_TRACE(mode);
        SmVideoDecoderSettings settings = m_decoder.GetSettings();
        settings.m_decodingMode = mode;
        // Mode 0 is the counter-check: the same call must leave the back end alone.
        m_decoder.SetSettings(settings);
        // The back end has a second picture of the packet to give.
        const uint32_t resets = m_backEnds.count(10) != 0 ? BackEnd().m_resets : 0;
        // The count is taken after SetSettings and just before this call, so resets from elsewhere
        // do not enter the difference. In the first round there is no back end yet, hence the 0.
        const SmOutput output = Call(*Packet({}));
        ASSERT_NE(nullptr, output.picture);
        EXPECT_TRUE(output.callAgain);
        EXPECT_EQ(mode == 2 ? 1u : 0u, BackEnd().m_resets - resets);
        // Drops what the first mode left behind, so that the second starts with a fresh packet.
        m_decoder.Reset();
    }
}

// The gray picture's rows, top first.
std::vector<std::vector<uint8_t>> Rows(const CmImage& image)
{
    std::vector<std::vector<uint8_t>> rows;
    const auto& plane = image.Allocator().GetPlane(0);
    // Steps by the row stride but copies only the width, so padding at the end of a row takes no
    // part in a comparison.
    for (uint64_t y = 0; y < plane.GetHeight(); ++y)
        rows.emplace_back(plane.GetData() + y * plane.GetRowStride(),
                          plane.GetData() + y * plane.GetRowStride() + plane.GetWidth());
    return rows;
}

// Gray pictures of interlaced packets lying on their side are turned upright on the processor,
// so that their fields stay rows; others keep their pixels.
TEST_F(GenericVideoDecoderV2, GrayInterlacedPicturesOnTheirSideAreTurnedUpright)
{
    std::vector<uint8_t> raw(8 * 4);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(i);
    // Set before the first packet, so that the back end made for it, which serves all the cases,
    // copies the image.
    m_image = NmDxSurfaceTest::FromRaw(raw, Gray, 8, 4);
    // The picture is 8 wide and 4 high and holds 0 to 31 row by row. Turned right, its first
    // column read from the bottom, 24, 16, 8, 0, becomes the top row, and the result is 4 wide and
    // 8 high.
    const std::vector<std::vector<uint8_t>> upright = {{24, 16, 8, 0},  {25, 17, 9, 1},  {26, 18, 10, 2},
                                                       {27, 19, 11, 3}, {28, 20, 12, 4}, {29, 21, 13, 5},
                                                       {30, 22, 14, 6}, {31, 23, 15, 7}};
    // Turning needs all three: gray output, an interlaced packet, and code 4 or 6. Each unturned
    // case lacks exactly one of them; code 5 is upside down, which leaves the rows as rows.
    const struct
    {
        bool grayscale;
        uint32_t orientation;
        bool interlaced;
        bool turned;
    } cases[] = {
        {true, 4, true, true},   {true, 6, true, true},   {true, 5, true, false},
        {true, 4, false, false}, {false, 4, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.grayscale) + " code " + std::to_string(c.orientation) + " interlaced " +
                     std::to_string(c.interlaced));
        SmVideoDecoderSettings settings = m_decoder.GetSettings();
        settings.m_grayscale = c.grayscale;
        m_decoder.SetSettings(settings);
        const SmOutput output =
            Call(*Packet({.interlaced = c.interlaced, .fieldOrder = true, .orientation = c.orientation}));
        ASSERT_NE(nullptr, output.picture);
        const CmImage picture = output.picture->CopyToImage(false);
        // Pixels are compared for code 4 and for the unturned cases; code 6 is checked by its
        // width and interlacing.
        if (c.turned && c.orientation == 4)
        {
            EXPECT_EQ(upright, Rows(picture));
        }
        else if (!c.turned)
        {
            EXPECT_EQ(Rows(*m_image), Rows(picture));
        }
        EXPECT_EQ(c.turned ? 4u : 8u, picture.GetWidth());
        // The picture is progressive only while it is turned. Surface and image must both report
        // the fields again afterwards.
        EXPECT_EQ(c.interlaced ? 1u : 0u, output.picture->Interlacing());
        EXPECT_EQ(c.interlaced ? 1u : 0u, static_cast<uint32_t>(picture.GetAttributes().m_interlacing));
    }
}

// On the GPU the transformers turn the picture; its fields are not blended, as the picture counts
// as progressive while it turns.
TEST_F(GenericVideoDecoderV2, GrayInterlacedSurfacesOnTheirSideAreTurnedWithoutDeinterlacing)
{
    // m_image is not set here, so the back end gives NV12 surfaces that are not image-backed, and
    // the turn goes through the transformers.
    SmVideoDecoderSettings settings = m_decoder.GetSettings();
    settings.m_grayscale = true;
    m_decoder.SetSettings(settings);
    const struct
    {
        uint32_t orientation;
        bool interlaced;
        const char* passes;
    } cases[] = {{4, true, "FTB"}, {6, true, "FTB"}, {5, true, ""}, {4, false, ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.orientation) + " interlaced " + std::to_string(c.interlaced));
        // Opened before the call, because the turn happens inside it, when the picture is
        // accepted.
        CmDxPassRecorderScope passes;
        const SmOutput output =
            Call(*Packet({.interlaced = c.interlaced, .fieldOrder = true, .orientation = c.orientation}));
        ASSERT_NE(nullptr, output.picture);
        EXPECT_EQ(c.passes, CmDxPassRecorder::Take());
        EXPECT_EQ(c.interlaced ? 1u : 0u, output.picture->Interlacing());
    }
}

// Every picture `decoder` makes of the stream's packets, each packet with orientation code 4 or
// 5 by its index, drained at the end: planes' sums and orientations in output order.
void DecodeStream(ImGenericVideoDecoder& decoder, const NmTestSupport::SmEncodedStream& stream,
                  std::vector<std::string>& sums, std::vector<SmImageOrientation>& orientations)
{
    const auto take = [&](const std::shared_ptr<CmDxSurface>& picture)
    {
        CmImage image = picture->CopyToImage(true);
        sums.push_back(NmUMCTest::PlanesMd5(image));
        orientations.push_back(picture->Orientation());
    };
    const NmGenericByteData::CmGenericByteData empty;
    // One round more than there are packets: in the last one no packet is made, and the empty data
    // drains the decoder.
    for (size_t i = 0; i <= stream.m_packets.size(); ++i)
    {
        std::unique_ptr<SmPacket> packet;
        // The orientation alternates with the packet's index, so a picture that took a
        // neighbouring packet's record shows up as a wrong orientation.
        if (i < stream.m_packets.size())
            packet = Packet({.time = 40 * static_cast<int64_t>(i),
                             .orientation = static_cast<uint32_t>(i % 2 == 0 ? 4 : 5),
                             .payload = std::vector<uint8_t>(stream.Data(i), stream.Data(i) + stream.Size(i))},
                            stream.m_packets[i].key);
        const NmGenericByteData::CmGenericByteData& data = packet ? packet->m_data : empty;
        // A packet is offered again as long as callAgain is set. Pictures still queued when it is
        // not set come out with the next packet, whose calls then report callAgain until it has
        // been decoded itself. The limit of 64 stops a decoder that never finishes; pictures lost
        // that way would show in the compared lists.
        for (int calls = 0; calls < 64; ++calls)
        {
            std::shared_ptr<CmDxSurface> picture;
            bool callAgain = false;
            bool produced = false;
            ASSERT_TRUE(decoder.Decode(data, picture, callAgain, produced)) << i;
            if (produced)
                take(picture);
            // Drained: called again while pictures come.
            if (packet ? !callAgain : !produced)
                break;
        }
    }
}

// The orientations the pictures take from their packets, in display order.
std::vector<SmImageOrientation> PacketOrientations(const NmTestSupport::SmEncodedStream& stream)
{
    // Must follow the same rule as DecodeStream: even packets have code 4, one quarter turn, and
    // odd ones code 5, two. A display order of 0, 2, 1 gives 1, 1, 2 turns.
    std::vector<SmImageOrientation> expected;
    for (const uint32_t packet : stream.m_displayOrder)
        expected.push_back({packet % 2 == 0 ? 1u : 2u, false, false});
    return expected;
}

// The real road of a stream: the codec kit's H.264 decoder behind the stream, ffmpeg's pictures
// and each picture with its own packet's orientation, B pictures and all.
TEST_F(GenericVideoDecoderV2, H264PicturesEqualFfmpegsWithTheirPacketsOrientation)
{
    // Replaces the fixture's maker before the first packet, so the stream gets the real decoder.
    // m_backEnds stays empty in this test, and BackEnd() must not be used.
    m_adapter->SetDecoderMaker(
        [this](uint32_t, bool, std::shared_ptr<ImVideoAdapter>) -> std::shared_ptr<ImVideoDecoder>
        {
            return std::make_shared<CmVideoDecoderH264>(
                CmDxSurfacePool::Create(std::make_shared<CmImageDxSurfaceFactory>(m_device)), nullptr);
        });
    // Up to two B pictures in a row make the decoding order differ from the display order, and a
    // key frame at least every 6 of the 12 pictures makes the stream start anew in the middle.
    const auto stream = NmTestSupport::EncodeTestStream("320x240", 12, "-c:v libx264 -bf 2 -g 6", "h264");
    // Without packets both compared lists could be empty and agree.
    ASSERT_FALSE(stream->m_packets.empty());
    std::vector<std::string> sums;
    std::vector<SmImageOrientation> orientations;
    DecodeStream(m_decoder, *stream, sums, orientations);
    // Equal lists prove pixels, number and order at once. The pixels match although the packets
    // ask for turns, because the orientation travels with the surface and is not applied here.
    EXPECT_EQ(NmTestSupport::FrameMd5s(stream->m_path, "yuv420p"), sums);
    EXPECT_EQ(PacketOrientations(*stream), orientations);
}

// Through the process's balancer on this machine, whose one adapter is the software rasteriser.
TEST(GenericVideoDecoderV2Road, CreateDecodesOnTheSoftwareAdapter)
{
    // Uses neither the fixture's scripted balancer nor its fake adapter, so it also covers Create
    // and the choice of the adapter.
    const auto decoder = CmGenericVideoDecoderV2::Create();
    const auto stream = NmTestSupport::EncodeTestStream("320x240", 8, "-c:v libx264 -bf 2", "h264");
    std::vector<std::string> sums;
    std::vector<SmImageOrientation> orientations;
    DecodeStream(*decoder, *stream, sums, orientations);
    EXPECT_EQ(NmTestSupport::FrameMd5s(stream->m_path, "yuv420p"), sums);
    EXPECT_EQ(PacketOrientations(*stream), orientations);
    // Asked after decoding, because codec, implementation and adapter belong to the decoder that
    // the stream's first packet brought about.
    EXPECT_EQ(10u, decoder->GetCodec());
    EXPECT_EQ(7u, decoder->GetDecoderImplementation());
    EXPECT_FALSE(decoder->IsNvidiaDecoder());
    std::string name;
    std::string deviceId;
    decoder->GetAdapterInformation(name, deviceId);
    EXPECT_EQ(CmVideoAdapterSoftware::ProcessorName(), name);
}
} // namespace
} // namespace NmMediaProcessing
