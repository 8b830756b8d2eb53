#include "Toolkits/ProcessingChain/KeyFramesOnlyVideoDecoder.h"
#include "Toolkits/ProcessingChain/VideoDecoder.h"

#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/DecoderFrontEnd/ScriptedBackEndTestSupport.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"
#include "MediaProcessing/Video/VideoLoadBalancer/StreamDecoderSeam.h"
#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Command.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"
#include "Toolkits/ProcessingChain/CodedVideoItemsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;
using NmMediaProcessing::CmStreamDecoderSeam;

std::string Node(const std::string& element, const std::string& attributes, const std::string& script)
{
    return "<" + element + " " + attributes + ">" + Probe(script) + "</" + element + ">";
}

std::unique_ptr<ImData> Live(ImLiveSourceToolkit& source, int64_t timeout = 1000)
{
    ImData* data = nullptr;
    if (!source.GetLiveData(data, timeout))
        return nullptr;
    return std::unique_ptr<ImData>(data);
}

int64_t PictureTime(const ImData& item)
{
    return dynamic_cast<const CmImageData&>(item).GetImage().GetAttributes().m_timeStamp.GetMilliseconds();
}

// Every item a live element hands out until its input fails at the end of the script.
std::vector<std::unique_ptr<ImData>> DrainLiveItems(ImLiveSourceToolkit& element)
{
    std::vector<std::unique_ptr<ImData>> items;
    try
    {
        for (int i = 0; i < 200; ++i)
            if (std::unique_ptr<ImData> item = Live(element))
                items.push_back(std::move(item));
    }
    catch (const ImStreamError&)
    {
    }
    return items;
}

// The pictures as ffmpeg's framemd5 sums them; out-of-band items as "oob".
std::vector<std::string> DrainLive(ImLiveSourceToolkit& element)
{
    std::vector<std::string> sums;
    for (const auto& item : DrainLiveItems(element))
        if (dynamic_cast<ImOutOfBandData*>(item.get()) != nullptr)
            sums.push_back("oob");
        else
            sums.push_back(NmMediaProcessing::NmUMCTest::PlanesMd5(dynamic_cast<const CmImageData&>(*item).GetImage()));
    return sums;
}

std::unique_ptr<CmVideoDecoder> LiveDecoder(const std::string& live)
{
    auto element = std::make_unique<CmVideoDecoder>(
        NmXerces::CmXmlWrapper().LoadXml(Node("video_decoder", "", "<live>" + live + "</live>"))->GetRootNode());
    element->Connect(1000);
    element->StartLiveStream(nullptr);
    return element;
}

// The peak signal-to-noise ratio of the image's planes against `reference`, the same planes
// packed one after the other.
double Psnr(const NmMediaProcessing::CmImage& image, const std::string& reference)
{
    const NmMediaProcessing::ImImageMemoryAllocation& allocator = image.Allocator();
    double squares = 0;
    size_t at = 0;
    for (uint64_t p = 0; p < allocator.GetNumberOfPlanes(); ++p)
    {
        const auto& plane = allocator.GetPlane(p);
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
            for (uint64_t x = 0; x < plane.GetWidth() * plane.GetPixelStride(); ++x, ++at)
            {
                if (at >= reference.size())
                    return 0;
                const double d = plane.GetData()[y * plane.GetRowStride() + x] - static_cast<uint8_t>(reference[at]);
                squares += d * d;
            }
    }
    if (at != reference.size())
        return 0;
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(at) / squares);
}

// The decoder settings a node's texts give, read at the first Connect.
TEST(VideoDecoderBase, SettingsReachTheDecoder)
{
    const struct
    {
        const char* attributes;
        uint32_t implementation;
        int32_t threads;
        int32_t width;
        bool gray;
    } cases[] = {
        {"", 1, 0, -1, false},
        {"decoder_implementation='HardwareIntel' number_of_threads='2.9'", 4, 2, -1, false},
        {"decoder_implementation='Automatic' number_of_threads='many'", 1, 0, -1, false},
        {"decoder_implementation='IPP' target_resolution_width='320.7' luminance_only='true'", 7, 0, 320, true},
        {"decoder_implementation='none' luminance_only='True'", 0, 0, -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const auto element = Connected<CmVideoDecoder>(
            Node("video_decoder", c.attributes, "<recording>" + Xml(Frames(T0, 40, 2)) + "</recording>"));
        const NmMediaProcessing::SmVideoDecoderSettings settings = element->GetDecoderSettings();
        EXPECT_EQ(c.implementation, settings.m_decoderImplementation);
        EXPECT_EQ(c.threads, settings.m_threadCount);
        EXPECT_EQ(c.width, settings.m_maxWidth);
        EXPECT_EQ(c.gray, settings.m_grayscale);
    }
}

TEST(VideoDecoderBase, AnUnknownImplementationFailsTheConnection)
{
    CmVideoDecoder element(NmXerces::CmXmlWrapper()
                               .LoadXml(Node("video_decoder", "decoder_implementation='Quantum'", "<recording/>"))
                               ->GetRootNode());
    property_names_t supported;
    try
    {
        element.Connect({}, supported, 1000);
        ADD_FAILURE() << "connected";
    }
    catch (const CmToolkitIntegrityError<0>& e)
    {
        EXPECT_EQ("Unknown decoder implementation value (Quantum)", e.GetDetail());
    }
}

// A fixture whose video decodes on scripted back ends: each packet's picture comes at once, a
// 16 by 16 surface with its packet's time.
class VideoDecoderPlayback : public testing::Test
{
protected:
    VideoDecoderPlayback()
    {
        CmStreamDecoderSeam::Inject(
            [this](uint32_t) -> std::shared_ptr<NmMediaProcessing::ImVideoDecoder>
            {
                return std::make_shared<NmFrontEndTest::CmScriptedBackEnd>(
                    [](uint32_t, bool) { return NmFrontEndTest::SmStep{}; }, m_calls, m_device);
            });
    }

    // Twelve frames 40 ms apart, a key frame every four; the third has motion.
    std::unique_ptr<CmVideoDecoder> Element(const property_names_t& requested = {}, const std::string& attributes = "")
    {
        std::vector<CmItem> frames = Frames(T0, 40, 12, 4);
        frames[2].Flags(NmPropertyName::HasMotion);
        auto element = std::make_unique<CmVideoDecoder>(
            NmXerces::CmXmlWrapper()
                .LoadXml(Node("video_decoder", attributes, "<recording>" + Xml(frames) + "</recording>"))
                ->GetRootNode());
        property_names_t supported;
        element->Connect(requested, supported, 1000);
        return element;
    }
    // The time of the picture GetData hands out, 0 for status 1; `decoded` counts the packets.
    int64_t Read(CmVideoDecoder& element)
    {
        const std::unique_ptr<ImData> item = ReadItem(element);
        return item != nullptr ? PictureTime(*item) : 0;
    }

    NmMediaProcessing::CmStreamDecoderSeamScope m_seam;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device = NmMediaProcessing::NmDxSurfaceTest::Device();
    std::shared_ptr<NmFrontEndTest::SmCalls> m_calls = std::make_shared<NmFrontEndTest::SmCalls>();
};

TEST_F(VideoDecoderPlayback, MovesStandOnThePictureTheirCriterionNames)
{
    const auto element = Element();
    EXPECT_EQ(0, Read(*element)) << "nothing before a move";
    const struct
    {
        int64_t time;
        ImPlaybackSourceToolkit::search_criteria_t criterion;
        std::optional<int64_t> picture; // none: the move fails
    } moves[] = {
        {T0 + 100, ImPlaybackSourceToolkit::search_nearest, T0 + 80},
        {T0 + 101, ImPlaybackSourceToolkit::search_nearest, T0 + 120},
        {T0 + 120, ImPlaybackSourceToolkit::search_before, T0 + 80},
        {T0 + 119, ImPlaybackSourceToolkit::search_at_or_before, T0 + 80},
        {T0 + 120, ImPlaybackSourceToolkit::search_after, T0 + 160},
        {T0 + 121, ImPlaybackSourceToolkit::search_at_or_after, T0 + 160},
        {T0 + 440, ImPlaybackSourceToolkit::search_nearest, T0 + 440},
        {T0 + 440, ImPlaybackSourceToolkit::search_after, std::nullopt},
        {T0 - 1, ImPlaybackSourceToolkit::search_at_or_before, std::nullopt},
    };
    int64_t standing = 0;
    for (const auto& m : moves)
    {
        SCOPED_TRACE(m.time - T0);
        SCOPED_TRACE(m.criterion);
        EXPECT_EQ(m.picture ? 0u : 1u, element->MoveTo(m.time, m.criterion));
        // A failing move keeps the element on its former picture.
        standing = m.picture.value_or(standing);
        EXPECT_EQ(standing, Read(*element));
    }
    EXPECT_EQ(0u, element->MoveFirst());
    EXPECT_EQ(T0, Read(*element));
    EXPECT_EQ(0u, element->MoveLast());
    EXPECT_EQ(T0 + 440, Read(*element));
    EXPECT_THROW(element->MoveTo(T0, static_cast<ImPlaybackSourceToolkit::search_criteria_t>(5)),
                 CmInvalidArgumentError<1>);
}

// Steps inside the window of three pictures decode nothing; nor does a step back to the key
// frame that the first move decoded from.
TEST_F(VideoDecoderPlayback, StepsWithinTheWindowDecodeNothing)
{
    const auto element = Element();
    const struct
    {
        const char* move;
        int64_t picture;
        bool decodes;
    } steps[] = {
        {"to 200", T0 + 200, true},    {"next", T0 + 240, true},      {"previous", T0 + 200, false},
        {"next", T0 + 240, false},     {"to 220", T0 + 200, false},   {"to 250", T0 + 240, false},
        {"previous", T0 + 200, false}, {"previous", T0 + 160, false}, {"previous", T0 + 120, true},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.move);
        const uint64_t before = CmStreamDecoderSeam::DecodedPackets();
        const std::string move = s.move;
        if (move == "next")
            EXPECT_EQ(0u, element->MoveNext());
        else if (move == "previous")
            EXPECT_EQ(0u, element->MovePrevious());
        else
            EXPECT_EQ(0u,
                      element->MoveTo(T0 + std::stoll(move.substr(3)), ImPlaybackSourceToolkit::search_at_or_before));
        EXPECT_EQ(s.decodes, CmStreamDecoderSeam::DecodedPackets() != before);
        EXPECT_EQ(s.picture, Read(*element));
    }
}

TEST_F(VideoDecoderPlayback, PicturesCarryTheirNeighboursAndTheDecoder)
{
    const auto element =
        Element({NmPropertyName::NextBeginTime, NmPropertyName::PrevEndTime, NmPropertyName::Transcoded,
                 NmPropertyName::DecoderImplementation, NmPropertyName::HasMotion});
    ASSERT_EQ(0u, element->MoveTo(T0 + 80, ImPlaybackSourceToolkit::search_at_or_before));
    const std::unique_ptr<ImData> item = ReadItem(*element);
    ASSERT_NE(nullptr, item);
    const auto time = [&](const char* name)
    {
        const auto* property = dynamic_cast<const ImUTCTimeProperty*>(item->GetProperty(name));
        return property != nullptr ? property->GetValue() : 0;
    };
    EXPECT_EQ(T0 + 120, time(NmPropertyName::NextBeginTime));
    EXPECT_EQ(T0 + 120, time(NmPropertyName::NextEndTime));
    EXPECT_EQ(T0 + 40, time(NmPropertyName::PrevBeginTime));
    EXPECT_EQ(T0 + 40, time(NmPropertyName::PrevEndTime));
    const auto* transcoded = dynamic_cast<const ImBooleanProperty*>(item->GetProperty(NmPropertyName::Transcoded));
    ASSERT_NE(nullptr, transcoded);
    EXPECT_TRUE(transcoded->GetValue());
    const auto* implementation =
        dynamic_cast<const ImStringProperty*>(item->GetProperty(NmPropertyName::DecoderImplementation));
    ASSERT_NE(nullptr, implementation);
    EXPECT_EQ("ipp", implementation->GetValue());
    // The item's own properties come along, looked up for the picture's time.
    const auto* motion = dynamic_cast<const ImBooleanProperty*>(item->GetProperty(NmPropertyName::HasMotion));
    ASSERT_NE(nullptr, motion);
    EXPECT_TRUE(motion->GetValue());
    // The neighbour lookups put the input back: the next step still lands on the next picture.
    EXPECT_EQ(0u, element->MoveNext());
    const std::unique_ptr<ImData> next = ReadItem(*element);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(T0 + 120, PictureTime(*next));
    EXPECT_EQ(nullptr, next->GetProperty(NmPropertyName::HasMotion));
}

// Masking follows the items' masks unless "apply_privacy_mask" is exactly "false"; the element
// consumes the mask then, and hands it on only when it does not mask. A picture the mask cannot be
// laid on (more cells than pixels) goes out empty, never unmasked.
TEST(VideoDecoderBase, PicturesAreMaskedWithTheirItemsMaskOrEmptied)
{
    const SmCodedItems picture = EncodeItems("64x64", 1, "-c:v libx264 -bf 0", "h264", 10);
    const SmCodedItems tiny = EncodeItems("32x32", 1, "-c:v libx264 -bf 0", "h264", 10);
    const std::string unmasked = NmTestSupport::FrameMd5s(picture.stream->m_path, "yuv420p").at(0);
    const std::string quarters = "mask=\"7\" grid=\"2x2;10;01\"";
    const std::string tooFine = "mask=\"8\" grid=\"48x1;1" + std::string(46, '0') + "1\"";
    enum class EmOutcome
    {
        Masked,
        Unmasked,
        Empty
    };
    const struct
    {
        const char* element;
        const char* attributes;
        const SmCodedItems* items;
        std::string mask;
        EmOutcome outcome;
    } cases[] = {
        {"key_frames_only_video_decoder", "", &picture, quarters, EmOutcome::Masked},
        {"video_decoder", "", &picture, quarters, EmOutcome::Masked},
        {"key_frames_only_video_decoder", "apply_privacy_mask='False'", &picture, quarters, EmOutcome::Masked},
        {"key_frames_only_video_decoder", "apply_privacy_mask='false'", &picture, quarters, EmOutcome::Unmasked},
        {"video_decoder", "apply_privacy_mask='false'", &picture, quarters, EmOutcome::Unmasked},
        {"key_frames_only_video_decoder", "", &tiny, tooFine, EmOutcome::Empty},
        {"video_decoder", "", &tiny, tooFine, EmOutcome::Empty},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.element) + " " + c.attributes + " " + c.mask);
        const std::string node =
            Node(c.element, c.attributes, "<recording>" + c.items->Item(0, c.mask) + "</recording>");
        std::unique_ptr<CmVideoDecoderBase> element;
        if (std::string(c.element) == "video_decoder")
            element = Connected<CmVideoDecoder>(node, {NmPropertyName::PrivacyMask});
        else
            element = Connected<CmKeyFramesOnlyVideoDecoder>(node, {NmPropertyName::PrivacyMask});
        const std::unique_ptr<ImData> item = ReadItem(*element);
        ASSERT_NE(nullptr, item);
        const NmMediaProcessing::CmImage& image = dynamic_cast<const CmImageData&>(*item).GetImage();
        EXPECT_EQ(c.outcome != EmOutcome::Empty, image.IsValid());
        if (c.outcome != EmOutcome::Empty)
        {
            EXPECT_EQ(c.outcome == EmOutcome::Unmasked, unmasked == NmMediaProcessing::NmUMCTest::PlanesMd5(image));
        }
        EXPECT_EQ(c.outcome == EmOutcome::Unmasked, item->GetProperty(NmPropertyName::PrivacyMask) != nullptr);
    }
}

// The real road: libx264 with two B pictures, so the decoder hands out held pictures and asks
// for the same data again. Pictures equal ffmpeg's own decoding, bit for bit; those that come
// out while a live-preamble item is decoded never leave, and out-of-band items pass.
TEST(VideoDecoderLive, PicturesEqualFfmpegsAndPreamblesStayInside)
{
    const SmCodedItems items = EncodeItems("320x240", 24, "-c:v libx264 -bf 2 -g 25", "h264", 10);
    ASSERT_EQ(24u, items.files.size());
    std::vector<std::string> expected = NmTestSupport::FrameMd5s(items.stream->m_path, "yuv420p");
    ASSERT_EQ(24u, expected.size());

    const std::string plain =
        "<live>" + items.Items(0, 12) + "<item kind=\"status\" begin=\"1\"/>" + items.Items(12, 12) + "<fail/></live>";
    CmVideoDecoder element(NmXerces::CmXmlWrapper().LoadXml(Node("video_decoder", "", plain))->GetRootNode());
    element.Connect(1000);
    element.StartLiveStream(nullptr);
    const std::vector<std::string> sums = DrainLive(element);
    // The pictures the decoder still holds at the end stay there; the others come in order.
    std::vector<std::string> pictures;
    for (const std::string& sum : sums)
        if (sum != "oob")
            pictures.push_back(sum);
    EXPECT_EQ(1u, sums.size() - pictures.size());
    ASSERT_GE(pictures.size(), 20u);
    EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.begin() + static_cast<long>(pictures.size())),
              pictures);

    // The first group's first four packets marked as preamble: none of their pictures leaves.
    const std::string marked =
        "<live>" + items.Items(0, 4, "flags=\"Live_Preamble\"") + items.Items(4, 20) + "<fail/></live>";
    CmVideoDecoder preambled(NmXerces::CmXmlWrapper().LoadXml(Node("video_decoder", "", marked))->GetRootNode());
    preambled.Connect(1000);
    preambled.StartLiveStream(nullptr);
    const std::vector<std::string> after = DrainLive(preambled);
    ASSERT_FALSE(after.empty());
    const auto first = std::find(expected.begin(), expected.end(), after.front());
    ASSERT_NE(expected.end(), first);
    EXPECT_GT(first - expected.begin(), 0);
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(after.size())), after);
}

// MPEG-4 part 2 decodes bit for bit as ffmpeg does; JPEG (another IDCT than ffmpeg's) within
// 45 dB of it.
TEST(VideoDecoderLive, MpegFourAndJpegPicturesMatchFfmpegs)
{
    const SmCodedItems mpeg4 = EncodeItems("320x240", 10, "-c:v mpeg4", "m4v", 4);
    const std::vector<std::string> expected = NmTestSupport::FrameMd5s(mpeg4.stream->m_path, "yuv420p");
    const std::vector<std::string> sums = DrainLive(*LiveDecoder(mpeg4.Items(0, 10) + "<fail/>"));
    ASSERT_GE(sums.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.begin() + static_cast<long>(sums.size())), sums);

    const SmCodedItems jpeg = EncodeItems("320x240", 3, "-c:v mjpeg", "mjpeg", 1);
    const auto pictures = DrainLiveItems(*LiveDecoder(jpeg.Items(0, 3) + "<fail/>"));
    ASSERT_EQ(3u, pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::string reference = NmTestSupport::CommandOutput(
            "ffmpeg -v error -i " + NmTestSupport::ShellQuoted(jpeg.stream->m_path) + " -vf " +
            NmTestSupport::ShellQuoted("select=eq(n\\," + std::to_string(i) + ")") +
            " -frames:v 1 -f rawvideo -pix_fmt yuvj420p -");
        EXPECT_GE(Psnr(dynamic_cast<const CmImageData&>(*pictures[i]).GetImage(), reference), 45.0);
    }
}

class VideoDecoderClock : public testing::Test
{
protected:
    CmProbeService m_service;
};

// Only preamble items within the time-out: the call ends with none when the time is up.
TEST_F(VideoDecoderClock, PreamblesOnlyEndTheCallAtItsTimeOut)
{
    const SmCodedItems items = EncodeItems("160x120", 5, "-c:v libx264 -bf 0 -g 1", "h264", 10);
    std::string live;
    for (size_t i = 0; i < 5; ++i)
        live += "<item kind=\"video\" begin=\"" + std::to_string(items.times[i]) + "\" payload=\"" + items.files[i] +
                "\" flags=\"Live_Preamble\" at=\"" + std::to_string(T0 + 40 * static_cast<int64_t>(i)) + "\"/>";
    for (const char* element : {"video_decoder", "key_frames_only_video_decoder"})
    {
        SCOPED_TRACE(element);
        m_service.Take();
        const CmLibraryClock clock(m_service);
        CmChainUnderTest chain(Chain(Node(element, "", "<live>" + live + "</live>")));
        chain.StartLive();
        std::optional<int64_t> read = 0;
        NmTestSupport::CmBackgroundCall call([&] { read = chain.ReadLive(100); });
        ASSERT_TRUE(m_service.Await("GetLiveData(100)"));
        // The source's wait for the second item; the adapters' watcher that the first decoder
        // started waits on this clock too.
        ASSERT_TRUE(clock.WaitForWaitsEndingIn(40));
        // The decoder hands the source what is left of its time-out, which the source counts from
        // its own reading of the clock: the last millisecond goes on only once the source waits
        // for it, or it could land between the two readings and leave a wait past the end.
        clock.Advance(99);
        ASSERT_TRUE(clock.WaitForWaitsEndingIn(1));
        EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches([&](int64_t step) { clock.Advance(step); }, call, 1));
        EXPECT_EQ(std::nullopt, read);
    }
}

// Key frames alone, each from a clean decoder: a key frame's picture is ffmpeg's, a delta frame
// gives an empty picture.
TEST(KeyFramesOnlyVideoDecoder, EachKeyFrameDecodesAloneAndDeltaFramesGiveNothing)
{
    const SmCodedItems items = EncodeItems("320x240", 8, "-c:v libx264 -bf 0 -g 4", "h264", 10);
    const std::vector<std::string> expected = NmTestSupport::FrameMd5s(items.stream->m_path, "yuv420p");
    ASSERT_EQ(8u, expected.size());
    const auto element = Connected<CmKeyFramesOnlyVideoDecoder>(
        Node("key_frames_only_video_decoder", "", "<recording>" + items.Items(0, 8) + "</recording>"));
    // Backwards, so that no decoder state could help.
    for (int i = 7; i >= 0; --i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(0u,
                  element->MoveTo(items.times[static_cast<size_t>(i)], ImPlaybackSourceToolkit::search_at_or_before));
        const std::unique_ptr<ImData> item = ReadItem(*element);
        ASSERT_NE(nullptr, item);
        const NmMediaProcessing::CmImage& picture = dynamic_cast<const CmImageData&>(*item).GetImage();
        if (items.keys[static_cast<size_t>(i)])
            EXPECT_EQ(expected[static_cast<size_t>(i)], NmMediaProcessing::NmUMCTest::PlanesMd5(picture));
        else
            EXPECT_FALSE(picture.IsValid());
    }
}

TEST(KeyFramesOnlyVideoDecoder, NearestGoesToTheNearerKeyFrameAndTiesToTheEarlier)
{
    const CmProbeService service;
    const SmCodedItems items = EncodeItems("160x120", 3, "-c:v libx264 -bf 0 -g 1", "h264", 10);
    const auto element = Connected<CmKeyFramesOnlyVideoDecoder>(
        Node("key_frames_only_video_decoder", "", "<recording>" + items.Items(0, 3) + "</recording>"),
        {NmPropertyName::NextBeginTime});
    const struct
    {
        int64_t time;
        ImPlaybackSourceToolkit::search_criteria_t criterion;
        uint32_t status;
        int64_t item;
    } moves[] = {
        {T0 + 20, ImPlaybackSourceToolkit::search_nearest, 0, T0},
        {T0 + 21, ImPlaybackSourceToolkit::search_nearest, 0, T0 + 40},
        {T0 + 59, ImPlaybackSourceToolkit::search_nearest, 0, T0 + 40},
        {T0 + 40, ImPlaybackSourceToolkit::search_before, 0, T0},
        {T0 + 40, ImPlaybackSourceToolkit::search_at_or_after, 0, T0 + 40},
        {T0 + 40, ImPlaybackSourceToolkit::search_after, 0, T0 + 80},
    };
    for (const auto& m : moves)
    {
        SCOPED_TRACE(m.time - T0);
        EXPECT_EQ(m.status, element->MoveTo(m.time, m.criterion));
        const std::unique_ptr<ImData> item = ReadItem(*element);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(m.item, PictureTime(*item));
        // The neighbour's time, read with the input put back on the item.
        const auto* next = dynamic_cast<const ImUTCTimeProperty*>(item->GetProperty(NmPropertyName::NextBeginTime));
        EXPECT_EQ(m.item + 40 <= T0 + 80 ? m.item + 40 : 0, next != nullptr ? next->GetValue() : 0);
        const std::unique_ptr<ImData> again = ReadItem(*element);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(m.item, PictureTime(*again));
    }
    service.Take();
    EXPECT_EQ(1u, element->MoveTo(0, ImPlaybackSourceToolkit::search_before));
    EXPECT_EQ(1u, element->MoveTo(0, ImPlaybackSourceToolkit::search_at_or_after));
    EXPECT_EQ(calls_t{}, service.Take()) << "answered without the input";
    EXPECT_EQ(0u, element->MoveTo(1, ImPlaybackSourceToolkit::search_at_or_after));
    EXPECT_EQ((calls_t{"MoveTo(0,3)", "GetData"}), service.Take()) << "the cache fetches what it moved to";
    try
    {
        element->MoveTo(T0, static_cast<ImPlaybackSourceToolkit::search_criteria_t>(5));
        ADD_FAILURE() << "moved";
    }
    catch (const CmInvalidArgumentError<1>& e)
    {
        EXPECT_EQ("Argument 'searchCriteria' has invalid value '5' specified!", e.GetMessage());
    }
}
} // namespace

namespace
{
// Every frame from a start, as the still-image export walks a span: one move, then MoveNext.
std::vector<int64_t> Walk(ImPlaybackSourceToolkit& element, int64_t start)
{
    std::vector<int64_t> times;
    if (element.MoveTo(start, ImPlaybackSourceToolkit::search_at_or_after) != ImPlaybackSourceToolkit::move_status_ok)
        return times;
    do
    {
        const std::unique_ptr<ImData> item = ReadItem(element);
        times.push_back(item != nullptr ? PictureTime(*item) : 0);
    } while (element.MoveNext() == ImPlaybackSourceToolkit::move_status_ok);
    return times;
}

// libx264 with two B pictures, stored one frame to an item in a recording indexed by time: a walk
// from the first frame, or from a B frame inside a group, hands out each of ffmpeg's frames from
// there once, in time order, bit for bit.
TEST(VideoDecoderRecorded, BFramesStoredOneToAnItemPlayOnceInTimeOrder)
{
    const SmCodedItems items = EncodeItems("320x240", 60, "-c:v libx264 -bf 2 -g 25", "h264", 10);
    const std::vector<std::string> shown = NmTestSupport::FrameMd5s(items.stream->m_path, "yuv420p");
    ASSERT_EQ(60u, shown.size());
    const struct
    {
        const char* attributes;
        size_t start; // in presentation order
    } cases[] = {{"", 0}, {"number_of_threads='-1'", 0}, {"", 28}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.attributes) + " from " + std::to_string(c.start));
        std::vector<std::pair<int64_t, std::string>> expected;
        for (size_t i = c.start; i < shown.size(); ++i)
            expected.emplace_back(T0 + 40 * static_cast<int64_t>(i), shown[i]);
        const auto element = Connected<CmVideoDecoder>(
            Node("video_decoder", c.attributes, "<recording>" + items.ItemsInTimeOrder() + "</recording>"));
        std::vector<std::pair<int64_t, std::string>> walked;
        if (element->MoveTo(expected.front().first, ImPlaybackSourceToolkit::search_at_or_after) ==
            ImPlaybackSourceToolkit::move_status_ok)
            do
            {
                const std::unique_ptr<ImData> item = ReadItem(*element);
                ASSERT_NE(nullptr, item);
                walked.emplace_back(PictureTime(*item), NmMediaProcessing::NmUMCTest::PlanesMd5(
                                                            dynamic_cast<const CmImageData&>(*item).GetImage()));
            } while (element->MoveNext() == ImPlaybackSourceToolkit::move_status_ok && walked.size() <= 60);
        EXPECT_EQ(expected, walked);
    }

    // Stored in decoding order, the items answer time lookups out of time order: the walk still
    // ends, each picture later than the one before.
    const auto stored = Connected<CmVideoDecoder>(
        Node("video_decoder", "", "<recording>" + items.Items(0, items.files.size()) + "</recording>"));
    std::vector<int64_t> times;
    if (stored->MoveFirst() == ImPlaybackSourceToolkit::move_status_ok)
        do
        {
            const std::unique_ptr<ImData> item = ReadItem(*stored);
            ASSERT_NE(nullptr, item);
            EXPECT_TRUE(times.empty() || PictureTime(*item) > times.back());
            times.push_back(PictureTime(*item));
        } while (stored->MoveNext() == ImPlaybackSourceToolkit::move_status_ok && times.size() <= 60);
    EXPECT_LE(times.size(), 60u);
}
} // namespace

// A walk from any start, a delta frame too, hands out every later frame once, in time order,
// with a threaded decoder too.
TEST(VideoDecoderRecorded, AWalkFromAnyStartHandsOutEveryLaterFrame)
{
    const struct
    {
        const char* encode;
        const char* attributes;
        size_t start; // index in presentation order
    } cases[] = {
        {"-c:v libx264 -bf 0 -g 25", "", 0},
        {"-c:v libx264 -bf 0 -g 25", "", 3},
        {"-c:v libx264 -bf 0 -g 25", "number_of_threads='-1'", 0},
        {"-c:v libx264 -bf 0 -g 25", "number_of_threads='-1'", 27},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.encode) + " " + c.attributes + " from " + std::to_string(c.start));
        const SmCodedItems items = EncodeItems("320x240", 60, c.encode, "h264", 10);
        // ffprobe's presentation times, 40 ms apart from T0.
        const std::vector<std::string> shown = NmTestSupport::FrameMd5s(items.stream->m_path, "yuv420p");
        std::vector<int64_t> expected;
        for (size_t i = c.start; i < shown.size(); ++i)
            expected.push_back(T0 + 40 * static_cast<int64_t>(i));
        const auto element = Connected<CmVideoDecoder>(
            Node("video_decoder", c.attributes, "<recording>" + items.Items(0, items.files.size()) + "</recording>"));
        EXPECT_EQ(expected, Walk(*element, expected.front()));
    }
}
