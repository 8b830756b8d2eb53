/*
 * Drives CmFFmpegVideoDecoder with short streams encoded for each test and checks the surfaces,
 * frame ids and pending entries that come back. Most cases go through DecodeStream, which submits
 * every packet under its index as frame id and then drains with null data, so the ids that come
 * out can be compared directly with the stream's display order. Cases that need hardware textures,
 * or a codec that misbehaves, first inject an implementation through CmFFmpegDecoderSeam and then
 * build the decoder, which picks it up later. Two tables near the end check the static size and
 * colour-format functions without decoding anything.
 */
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoder.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoderTestSupport.h"
#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"
#include "MediaProcessing/Video/GenericVideo/VideoCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// FFmpeg's headers are plain C, so they need C linkage when included from C++.
extern "C"
{
#include <libavutil/pixfmt.h>
}

namespace NmMediaProcessing
{
namespace
{
using namespace NmFFmpegTest;

// What one Decode call left behind. Holding the surface here keeps the picture alive after later
// calls have run.
struct SmOutput
{
    SmVideoDecodingResult m_result;
    std::shared_ptr<CmDxSurface> m_surface;
};

// Feeds every packet (frame ids = packet indices), then drains; one entry per call.
std::vector<SmOutput> DecodeStream(CmFFmpegVideoDecoder& decoder, const SmStream& stream)
{
    // Entry i belongs to packet i for the first m_packets.size() entries, and the drain calls
    // follow. Callers rely on this split to tell what was reported while data was still going in.
    std::vector<SmOutput> calls;
    for (uint32_t i = 0; i < stream.m_packets.size(); ++i)
    {
        // A fresh result and a null surface for every call, so nothing from an earlier picture can
        // be mistaken for this call's output.
        SmOutput call;
        EXPECT_TRUE(decoder.Decode(stream.Data(i), stream.Size(i), Frame(i, stream.m_packets[i].key), call.m_surface,
                                   call.m_result));
        calls.push_back(call);
    }
    // The bound stops a decoder that keeps reporting pictures from hanging the test; the normal
    // way out is the first drain call without a picture.
    for (int guard = 0; guard < 100; ++guard)
    {
        SmOutput call;
        EXPECT_TRUE(decoder.Decode(nullptr, 0, SmFrameInfo(), call.m_surface, call.m_result));
        // While draining, the three flags must agree: a picture means "call again" and "input not
        // consumed", and the final empty call clears all of them. A caller looping on m_callAgain
        // therefore stops exactly after the last picture.
        EXPECT_EQ(call.m_result.m_pictureProduced, call.m_result.m_callAgain);
        EXPECT_EQ(call.m_result.m_pictureProduced, call.m_result.m_inputNotConsumed);
        calls.push_back(call);
        if (!call.m_result.m_pictureProduced)
            break;
    }
    return calls;
}

// Ids in the order the pictures came out. As ids are packet indices, a stream with B-frames gives
// a reordered list here, not a rising one.
std::vector<uint32_t> ProducedIds(const std::vector<SmOutput>& calls)
{
    std::vector<uint32_t> ids;
    for (const SmOutput& call : calls)
        if (call.m_result.m_pictureProduced)
            ids.push_back(call.m_result.m_frameId);
    return ids;
}

// Settings for the output-size cases: grey or colour, a divisor and a bounding box.
SmVideoDecoderSettings OutputSettings(bool grey, uint32_t divisor, int32_t maxWidth, int32_t maxHeight)
{
    // Callers pass -1 for both box sides when the output should not be limited by a box.
    SmVideoDecoderSettings settings;
    settings.m_grayscale = grey;
    settings.m_scaleDivisor = divisor;
    settings.m_maxWidth = maxWidth;
    settings.m_maxHeight = maxHeight;
    return settings;
}

// The whole stream is decoded and drained even though one picture is returned, so the same decoder
// can take another stream afterwards. Without a picture the test is marked failed and null is
// returned.
std::shared_ptr<CmDxSurface> FirstPicture(CmFFmpegVideoDecoder& decoder, const SmStream& stream)
{
    for (const SmOutput& call : DecodeStream(decoder, stream))
        if (call.m_result.m_pictureProduced)
            return call.m_surface;
    ADD_FAILURE() << "no picture";
    return nullptr;
}

TEST(FFmpegVideoDecoder, ConstructionChecksThePoolAndCountsTheDecoder)
{
    // The count is shared between decoders through this object, so it shows both registration on
    // construction and release on destruction.
    const auto reporting = std::make_shared<CmVideoAdapterDecoderReporting>();
    ExpectError([&] { CmFFmpegVideoDecoder(VideoCodecH265, nullptr, reporting); }, "Surface pool cannot be null");
    ExpectError([&] { CmFFmpegVideoDecoder(VideoCodecH265, nullptr, 1, reporting); }, "Surface pool cannot be null");
    // A constructor that throws gets no destructor call, so a failed construction must not leave a
    // decoder counted.
    EXPECT_EQ(0u, reporting->GetNumberOfDecoders());
    {
        // The overload without an adapter number decodes in software, and the one with a number
        // decodes in hardware; both have to register. The inner scope destroys them before the
        // final count is read.
        CmFFmpegVideoDecoder software(VideoCodecH265, Pool(), reporting);
        CmFFmpegVideoDecoder hardware(VideoCodecH264, Pool(), 0, reporting);
        EXPECT_EQ(2u, reporting->GetNumberOfDecoders());
        EXPECT_FALSE(software.IsNvidiaDecoder());
        EXPECT_TRUE(software.CanDecodeToImage());
    }
    EXPECT_EQ(0u, reporting->GetNumberOfDecoders());
}

TEST(FFmpegVideoDecoder, HardwareDecodingFailsHereWithoutD3D11VA)
{
    const auto stream = Encode("320x240", 1, "-c:v libx264", "h264");
    for (const uint32_t mode : {0u, 1u})
    {
        // Construction sits outside ExpectError, so it has to succeed; the hardware context is
        // first needed, and first fails, in Decode.
        CmFFmpegVideoDecoder decoder(VideoCodecH264, Pool(), mode, nullptr);
        std::shared_ptr<CmDxSurface> surface;
        SmVideoDecodingResult result;
        ExpectError([&] { decoder.Decode(stream->Data(0), stream->Size(0), Frame(0, true), surface, result); },
                    "Failed to allocate FFmpeg D3D11VA hardware context");
    }
}

TEST(FFmpegVideoDecoder, ResetOnAFreshDecoderCreatesTheImplementation)
{
    // Declared first and so destroyed last, after the decoder that uses the injected
    // implementation.
    CmFFmpegDecoderSeamScope seam;
    int made = 0;
    // The counter is captured by reference and outlives the decoder, which is declared after it.
    // The codec check shows that the decoder's own codec value was translated to libavcodec's id
    // before the factory was asked.
    CmFFmpegDecoderSeam::InjectImplementation(
        [&](AVCodecID codec, const NmPlatform::CmComPtr<ID3D11Device>&, uint32_t)
        {
            ++made;
            EXPECT_EQ(AV_CODEC_ID_AV1, codec);
            return nullptr;
        });
    CmFFmpegVideoDecoder decoder(VideoCodecAv1, Pool(), nullptr);
    // No Decode has run yet, so the first Reset has to ask the factory itself. The second must not
    // ask again, which keeps the count at 1.
    decoder.Reset();
    decoder.Reset();
    EXPECT_EQ(1, made);
    EXPECT_EQ(0u, decoder.PendingFrameCount());
}

TEST(FFmpegVideoDecoder, DelayedPicturesKeepTheirOwnFrameInformation)
{
    // With B-frames the encoder stores pictures out of display order, so the decoder has to hold
    // some back. That delay is what makes the entry queue visible from outside.
    const auto stream = Encode("320x240", 12, "-c:v libx265 -x265-params log-level=none -bf 4", "hevc");
    CmFFmpegVideoDecoder decoder(VideoCodecH265, Pool(), nullptr);
    // Until the first picture every call leaves its entry queued.
    uint32_t call = 0;
    SmVideoDecodingResult result;
    std::shared_ptr<CmDxSurface> surface;
    for (; call < stream->m_packets.size(); ++call)
    {
        ASSERT_TRUE(decoder.Decode(stream->Data(call), stream->Size(call), Frame(call, stream->m_packets[call].key),
                                   surface, result));
        if (result.m_pictureProduced)
            break;
        // Each submitted packet adds one entry and no picture has taken one out yet: after the
        // call with index 2, three entries are waiting.
        EXPECT_EQ(call + 1, decoder.PendingFrameCount());
        // All bits set means that the call names no frame. The implementation number is filled in
        // even so; 5 is the software path, while the texture tests below expect 4.
        EXPECT_EQ(0xFFFFFFFFu, result.m_frameId);
        EXPECT_EQ(5u, result.m_decoderImplementation);
    }
    // Guards the checks inside the loop, which would not have run if the first packet had already
    // produced a picture. The next line makes sure that a picture came before the packets ran out.
    ASSERT_GT(call, 0u) << "the stream delays no picture";
    ASSERT_LT(call, stream->m_packets.size());
    // Packets 0 to call added call + 1 entries and the picture removed its own. If it came at
    // index 4, five went in and four remain.
    EXPECT_EQ(call, decoder.PendingFrameCount());
    // The surface must carry the information of the frame that is shown first, not that of the
    // packet submitted in the call that produced it.
    const uint32_t first = stream->m_displayOrder[0];
    EXPECT_EQ(first, result.m_frameId);
    EXPECT_EQ(first, surface->FrameId());
    EXPECT_EQ(Frame(first).m_timeStamp, surface->TimeStamp());
    EXPECT_TRUE(surface->IsKeyFrame());
    EXPECT_EQ((SmDxSurfaceSize{320, 240}), surface->Size());
    EXPECT_EQ(DXGI_FORMAT_B8G8R8A8_UNORM, surface->DXGIFormat());
}

TEST(FFmpegVideoDecoder, DecodingModesAndTheMinimumTimeChooseWhatIsOutput)
{
    const auto stream = Encode("320x240", 12, "-c:v libx264 -bf 2 -g 4", "h264");
    const auto types = NmTestSupport::ProbePackets(stream->m_path);
    // All four lists are built in display order, because that is the order of output. The ids
    // themselves are packet indices, so they also index the probed picture types.
    std::vector<uint32_t> all = stream->m_displayOrder, noB, intra, late;
    for (const uint32_t id : stream->m_displayOrder)
    {
        if (types[id].pictureType != 'B')
            noB.push_back(id);
        if (types[id].pictureType == 'I')
            intra.push_back(id);
        // The limit is inclusive: frame 6, whose own time stamp is set as the minimum, must still
        // come out.
        if (id >= 6)
            late.push_back(id);
    }
    // Without B-frames mode 1 would look like mode 0, and without P-frames mode 2 would look like
    // mode 1, so the stream has to contain both.
    ASSERT_NE(all, noB);
    ASSERT_LT(intra.size(), noB.size());
    const struct
    {
        uint32_t mode;
        bool outputEnabled;
        // Signed, so that -1 can stand for "set no minimum time".
        int64_t minimumId;
        std::vector<uint32_t> expected;
    } cases[] = {{0, true, -1, all}, {1, true, -1, noB}, {2, true, -1, intra}, {0, true, 6, late}, {0, false, -1, {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        CmFFmpegVideoDecoder decoder(VideoCodecH264, Pool(), nullptr);
        SmVideoDecoderSettings settings;
        settings.m_decodingMode = c.mode;
        settings.m_outputEnabled = c.outputEnabled;
        decoder.SetSettings(settings);
        if (c.minimumId >= 0)
            decoder.SetMinimumOutputTime(Frame(static_cast<uint32_t>(c.minimumId)).m_timeStamp);
        const auto calls = DecodeStream(decoder, *stream);
        EXPECT_EQ(c.expected, ProducedIds(calls));
        // Pictures held back still name their frame while data goes in (a drain call goes on past
        // them); in mode 2 other frames never go in.
        std::vector<uint32_t> named;
        // Looks at the data calls and leaves out the drain entries that DecodeStream appended
        // after them.
        for (size_t i = 0; i < stream->m_packets.size(); ++i)
            if (calls[i].m_result.m_frameId != 0xFFFFFFFF)
                named.push_back(calls[i].m_result.m_frameId);
        const std::vector<uint32_t>& order = c.mode == 2 ? intra : all;
        // Has to be fatal: the range built below would run past the end of order if more frames
        // were named than exist.
        ASSERT_LE(named.size(), order.size());
        // Up to four pictures may still be delayed inside the codec when the data ends. With all
        // 12 expected, between 8 and 12 must have been named by then.
        EXPECT_GE(named.size() + 4, order.size());
        // Those that were named must be the beginning of the display order, without gaps or swaps.
        EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + static_cast<ptrdiff_t>(named.size())), named);
        // Entries of pictures that were held back have to be removed as well, or they would pile
        // up while output is disabled.
        EXPECT_EQ(0u, decoder.PendingFrameCount());
    }
}

TEST(FFmpegVideoDecoder, ModeTwoSkipsNonKeyFramesWithoutSubmittingThem)
{
    const auto stream = Encode("320x240", 3, "-c:v libx264 -bf 0", "h264");
    CmFFmpegVideoDecoder decoder(VideoCodecH264, Pool(), nullptr);
    SmVideoDecoderSettings settings;
    settings.m_decodingMode = 2;
    decoder.SetSettings(settings);
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    // A stale value, so that the check below proves the skipped call resets the id and does not
    // merely leave a default in place.
    result.m_frameId = 3;
    ASSERT_TRUE(decoder.Decode(stream->Data(1), stream->Size(1), Frame(1, false), surface, result));
    EXPECT_EQ(0xFFFFFFFFu, result.m_frameId);
    // Zero here, against 5 for a packet that was really submitted, and no pending entry: the
    // packet stopped before the codec. The call still returns true, as skipping is not a failure.
    EXPECT_EQ(0u, result.m_decoderImplementation);
    EXPECT_EQ(0u, decoder.PendingFrameCount());
    EXPECT_EQ(nullptr, surface);
}

TEST(FFmpegVideoDecoder, SoftwarePicturesAreConvertedAndScaledOnTheProcessor)
{
    // In the second case 1919x1079 becomes 1920x1080, and fitting that into 640x480 is limited by
    // the width: a factor of 3 gives 640x360. In the third, 1280 / 3 is cut down to 426 and 720 /
    // 3 is 240. Grey output changes the format to one channel, whether or not the size changes.
    const struct
    {
        const char* size;
        bool grey;
        uint32_t divisor;
        int32_t maxWidth, maxHeight;
        uint32_t width, height, format;
    } cases[] = {
        {"320x240", true, 1, -1, -1, 320, 240, DXGI_FORMAT_R8_UNORM},
        // Odd sides round up to even before the box.
        {"1919x1079", false, 1, 640, 480, 640, 360, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"1280x720", false, 3, -1, -1, 426, 240, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"1280x720", true, 2, -1, -1, 640, 360, DXGI_FORMAT_R8_UNORM},
        {"640x480", false, 1, 640, 480, 640, 480, DXGI_FORMAT_B8G8R8A8_UNORM},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        // Motion JPEG takes odd sizes.
        const auto stream = Encode(c.size, 1, "-c:v mjpeg", "mjpeg");
        CmFFmpegVideoDecoder decoder(VideoCodecJpeg, Pool(), nullptr);
        decoder.SetSettings(OutputSettings(c.grey, c.divisor, c.maxWidth, c.maxHeight));
        const auto surface = FirstPicture(decoder, *stream);
        ASSERT_NE(nullptr, surface);
        EXPECT_EQ((SmDxSurfaceSize{c.width, c.height}), surface->Size());
        EXPECT_EQ(c.format, surface->DXGIFormat());
    }
}

TEST(FFmpegVideoDecoder, TheResizerFollowsTheSourceSize)
{
    // One decoder gets both sizes in turn. Scaling state kept from the first stream would give the
    // second a wrong size: by 3, 1280x720 becomes 426x240 and 1920x1080 becomes 640x360.
    const auto small = Encode("1280x720", 1, "-c:v mjpeg", "mjpeg");
    const auto large = Encode("1920x1080", 1, "-c:v mjpeg", "mjpeg");
    CmFFmpegVideoDecoder decoder(VideoCodecJpeg, Pool(), nullptr);
    SmVideoDecoderSettings settings;
    settings.m_scaleDivisor = 3;
    decoder.SetSettings(settings);
    EXPECT_EQ((SmDxSurfaceSize{426, 240}), FirstPicture(decoder, *small)->Size());
    EXPECT_EQ((SmDxSurfaceSize{640, 360}), FirstPicture(decoder, *large)->Size());
    // New settings must take effect on a decoder that has already produced pictures. The width
    // limits the fit here: 1920 / 320 = 6, and 1080 / 6 = 180.
    settings.m_scaleDivisor = 1;
    settings.m_maxWidth = 320;
    settings.m_maxHeight = 320;
    decoder.SetSettings(settings);
    EXPECT_EQ((SmDxSurfaceSize{320, 180}), FirstPicture(decoder, *large)->Size());
}

TEST(FFmpegVideoDecoder, UnsupportedPictureFormatsAreErrorsAndTheDecoderGoesOn)
{
    const auto deep = Encode("320x240", 1, "-c:v libx265 -x265-params log-level=none -pix_fmt yuv420p10le", "hevc");
    const auto plain = Encode("320x240", 1, "-c:v libx265 -x265-params log-level=none", "hevc");
    CmFFmpegVideoDecoder decoder(VideoCodecH265, Pool(), nullptr);
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    // The single picture is still delayed in the codec after this call, so the format error is
    // expected from the drain below.
    decoder.Decode(deep->Data(0), deep->Size(0), Frame(0, true), surface, result);
    ExpectError([&] { decoder.Decode(nullptr, 0, SmFrameInfo(), surface, result); },
                "FFmpeg frame picture format (" + std::to_string(AV_PIX_FMT_YUV420P10LE) + ") is unsupported");
    // The picture's entry went with it.
    EXPECT_EQ(0u, decoder.PendingFrameCount());
    // The same decoder, without a Reset by the test, must accept an 8-bit stream after the error.
    EXPECT_EQ(std::vector<uint32_t>{0}, ProducedIds(DecodeStream(decoder, *plain)));
}

// Gives every picture a pts that no access unit carried.
class CmStrayPts final : public CmFFmpegVideoDecoder::CmDecoderImplementation
{
public:
    CmStrayPts()
        : CmDecoderImplementation(AV_CODEC_ID_H264, 1, false)
    {
    }
    // Shifts the pts on the way in. libavcodec hands a packet's pts on to its picture, so the
    // picture comes out with a value that matches no queued entry.
    void Decode(CmAVFramePtr& output, const uint8_t* data, int32_t size, int64_t pts) override
    {
        CmDecoderImplementation::Decode(output, data, size, pts + 1000);
    }
};

TEST(FFmpegVideoDecoder, APictureOfNoPendingFrameIsAnError)
{
    CmFFmpegDecoderSeamScope seam;
    CmFFmpegDecoderSeam::InjectImplementation([](AVCodecID, const NmPlatform::CmComPtr<ID3D11Device>&, uint32_t)
                                              { return std::make_shared<CmStrayPts>(); });
    // With zerolatency the picture comes out of the call that takes its packet, so one Decode is
    // enough to reach the lookup.
    const auto stream = Encode("320x240", 1, "-c:v libx264 -tune zerolatency", "h264");
    CmFFmpegVideoDecoder decoder(VideoCodecH264, Pool(), nullptr);
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    ExpectError([&] { decoder.Decode(stream->Data(0), stream->Size(0), Frame(0, true), surface, result); },
                "FrameInfo is missing for decoded AVFrame");
}

// Decodes and throws every picture away, as a codec that drops damaged frames does.
class CmDropsEverything final : public CmFFmpegVideoDecoder::CmDecoderImplementation
{
public:
    CmDropsEverything()
        : CmDecoderImplementation(AV_CODEC_ID_H264, 1, false)
    {
    }
    // The base class really decodes, so the codec's state stays valid; clearing the output
    // afterwards looks to the caller like a picture that is merely delayed, and its entry stays
    // queued.
    void Decode(CmAVFramePtr& output, const uint8_t* data, int32_t size, int64_t pts) override
    {
        CmDecoderImplementation::Decode(output, data, size, pts);
        output.reset();
    }
};

TEST(FFmpegVideoDecoder, InformationOfPicturesThatNeverComeIsBounded)
{
    CmFFmpegDecoderSeamScope seam;
    CmFFmpegDecoderSeam::InjectImplementation([](AVCodecID, const NmPlatform::CmComPtr<ID3D11Device>&, uint32_t)
                                              { return std::make_shared<CmDropsEverything>(); });
    const auto stream = Encode("320x240", 1, "-c:v libx264 -tune zerolatency", "h264");
    CmFFmpegVideoDecoder decoder(VideoCodecH264, Pool(), nullptr);
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    // The same key frame is submitted again and again under new ids. The queue grows by one per
    // call up to MaxPendingFrames and must then hold that size, so three times the limit leaves
    // two thirds of the calls at the bound.
    for (uint32_t id = 0; id < 3 * CmFFmpegVideoDecoder::MaxPendingFrames; ++id)
    {
        ASSERT_TRUE(decoder.Decode(stream->Data(0), stream->Size(0), Frame(id, true), surface, result));
        EXPECT_LE(decoder.PendingFrameCount(), CmFFmpegVideoDecoder::MaxPendingFrames);
    }
    // Exactly full, not just below the limit: the bound must not empty the queue, since entries of
    // delayed pictures are still needed.
    EXPECT_EQ(CmFFmpegVideoDecoder::MaxPendingFrames, decoder.PendingFrameCount());
    EXPECT_FALSE(result.m_pictureProduced);
}

TEST(FFmpegVideoDecoder, HardwarePicturesAreCopiedTextureToTexture)
{
    CmFFmpegDecoderSeamScope seam;
    const auto stream = Encode("320x240", 8, "-c:v libx264 -bf 2 -vf setsar=4/3", "h264");
    // Reference sums of the same file's frames, in display order, to compare with what is read
    // back from the surfaces.
    const auto sums = NmTestSupport::FrameMd5s(stream->m_path, "yuv420p");
    for (const EmTextureOutput output : {EmTextureOutput::D3D11, EmTextureOutput::QuickSync})
    {
        InjectTextureOutput(output);
        CmFFmpegVideoDecoder decoder(VideoCodecH264, Pool(), output == EmTextureOutput::D3D11 ? 0 : 1, nullptr);
        std::vector<std::string> read;
        std::vector<uint32_t> ids;
        for (const SmOutput& call : DecodeStream(decoder, *stream))
        {
            if (!call.m_result.m_pictureProduced)
                continue;
            EXPECT_EQ(4u, call.m_result.m_decoderImplementation);
            const auto& surface = call.m_surface;
            // With no scaling or grey output asked for, the texture stays NV12, so the copy
            // involves no colour conversion and the sums can match exactly.
            EXPECT_EQ(DXGI_FORMAT_NV12, surface->DXGIFormat());
            // The 4:3 pixel shape does not alter the stored size; it is reported separately,
            // through the scale factors.
            EXPECT_EQ((SmDxSurfaceDisplaySize{320, 240}), surface->DisplaySize());
            EXPECT_DOUBLE_EQ(4.0 / 3.0, surface->FirstScaleFactor());
            EXPECT_DOUBLE_EQ(4.0 / 3.0, surface->SecondScaleFactor());
            EXPECT_EQ(Frame(call.m_result.m_frameId).m_timeStamp, surface->TimeStamp());
            EXPECT_EQ(Frame(call.m_result.m_frameId).m_timeStamp, surface->SecondaryTimeStamp());
            EXPECT_EQ(stream->m_packets[call.m_result.m_frameId].key, surface->IsKeyFrame());
            EXPECT_EQ(call.m_result.m_frameId, surface->FrameId());
            ids.push_back(call.m_result.m_frameId);
            // The reference sums are of yuv420p, with separate chroma planes, while the surface is
            // NV12 with interleaved chroma. The chroma therefore has to be separated during the
            // read-back for the sums to agree.
            read.push_back(PlanesMd5(surface->CopyToImage(true)));
        }
        // Comparing the ids first tells a wrong order apart from wrong pixels. Both lists would
        // also be empty, and so fail, if no picture came out.
        EXPECT_EQ(stream->m_displayOrder, ids);
        EXPECT_EQ(sums, read);
    }
}

TEST(FFmpegVideoDecoder, HardwarePicturesAreConvertedAndScaledOnTheGpu)
{
    CmFFmpegDecoderSeamScope seam;
    InjectTextureOutput(EmTextureOutput::D3D11);
    // The second case fills its box exactly, needs no scaling and so stays NV12; the scaled colour
    // cases become BGRA. H.264 codes 322x242 in 16-pixel blocks as 336x256, so the last case also
    // checks that the padding is cropped from the surface.
    const struct
    {
        const char* size;
        bool grey;
        uint32_t divisor;
        int32_t maxWidth, maxHeight;
        uint32_t width, height, format, subColorFormat;
    } cases[] = {
        {"1920x1080", false, 1, 640, 480, 640, 360, DXGI_FORMAT_B8G8R8A8_UNORM, 0},
        {"1920x1080", false, 1, 1920, 1080, 1920, 1080, DXGI_FORMAT_NV12, 0},
        {"1280x720", false, 3, -1, -1, 426, 240, DXGI_FORMAT_B8G8R8A8_UNORM, 0},
        {"322x242", true, 1, -1, -1, 322, 242, DXGI_FORMAT_R8_UNORM, BT601},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        const auto stream = Encode(c.size, 1, "-c:v libx264", "h264");
        CmFFmpegVideoDecoder decoder(VideoCodecH264, Pool(), 0, nullptr);
        decoder.SetSettings(OutputSettings(c.grey, c.divisor, c.maxWidth, c.maxHeight));
        const auto surface = FirstPicture(decoder, *stream);
        ASSERT_NE(nullptr, surface);
        EXPECT_EQ((SmDxSurfaceSize{c.width, c.height}), surface->Size());
        EXPECT_EQ(c.format, surface->DXGIFormat());
        // The sub-format is compared for grey output alone; the zeros in the other rows are not
        // checked.
        if (c.grey)
        {
            EXPECT_EQ(c.subColorFormat, surface->SubColorFormat());
        }
    }
}

TEST(FFmpegVideoDecoder, QuickSyncKeepsTheLastH264AspectRatio)
{
    CmFFmpegDecoderSeamScope seam;
    InjectTextureOutput(EmTextureOutput::QuickSync, true);
    // 4:3 is aspect_ratio_idc 14; the second stream's parameter sets carry no ratio.
    const auto first = Encode("320x240", 2, "-c:v libx264 -bf 0 -vf setsar=4/3", "h264");
    const auto second = Encode("320x240", 2, "-c:v libx264 -bf 0 -vf setsar=0", "h264");
    // Makes sure that the second stream really carries no ratio, since otherwise its factors would
    // prove nothing about the kept one.
    ASSERT_EQ(0u, NmTestSupport::ProbeSize(second->m_path).sarWidth);
    CmFFmpegVideoDecoder decoder(VideoCodecH264, Pool(), 1, nullptr);
    std::vector<double> factors;
    // Both streams run through one decoder, with a full drain in between, so the ratio has to
    // survive the end of the first stream.
    for (const SmStream* stream : {first.get(), second.get()})
        for (const SmOutput& call : DecodeStream(decoder, *stream))
            if (call.m_result.m_pictureProduced)
                factors.push_back(call.m_surface->FirstScaleFactor());
    // Four copies of 4/3: two pictures from each stream, the last two using the ratio remembered
    // from the first.
    EXPECT_EQ(std::vector<double>(4, 4.0 / 3.0), factors);
}

TEST(FFmpegVideoDecoder, ASoftwarePictureFromAHardwareDecoderIsAnError)
{
    CmFFmpegDecoderSeamScope seam;
    InjectTextureOutput(EmTextureOutput::Software);
    const auto stream = Encode("320x240", 1, "-c:v libx264 -tune zerolatency", "h264");
    CmFFmpegVideoDecoder decoder(VideoCodecH264, Pool(), 0, nullptr);
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    // The decoder was built for hardware, so a picture in system memory is refused and not quietly
    // converted.
    ExpectError([&] { decoder.Decode(stream->Data(0), stream->Size(0), Frame(0, true), surface, result); },
                "Failed to decode on hardware");
    // The picture's entry stays for a later picture.
    EXPECT_EQ(1u, decoder.PendingFrameCount());
    EXPECT_EQ(nullptr, surface);
}

TEST(FFmpegVideoDecoder, TargetSizesFitTheBoxOrDivide)
{
    // The tighter side decides: 1080x1920 in 640x480 is limited by the height, giving 1080 * 480 /
    // 1920 = 270. Smaller pictures are not enlarged, and a box with a zero side is ignored. With a
    // divisor of 3 the result is 426x240, not the 640x360 that the box would give. Rounding up to
    // even may pass the box by one, as 333 becomes 334.
    const struct
    {
        int64_t width, height;
        uint32_t divisor;
        int64_t boxWidth, boxHeight;
        SmDxTargetSize expected;
    } cases[] = {
        {1920, 1080, 1, 640, 480, {640, 360}},  {1080, 1920, 1, 640, 480, {270, 480}},
        {640, 480, 1, 640, 480, {640, 480}},    {320, 240, 1, 640, 480, {320, 240}},
        {1920, 0, 1, 640, 480, {640, 0}},       {1920, 1080, 1, 0, 480, {1920, 1080}},
        {1281, 721, 1, 1282, 722, {1282, 722}}, {1280, 720, 3, 640, 480, {426, 240}},
        {1920, 1080, 4, 0, 0, {480, 270}},      {1000, 1000, 1, 333, 999, {334, 334}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected,
                  CmFFmpegVideoDecoder::ComputeTargetSize(c.width, c.height, c.divisor, c.boxWidth, c.boxHeight))
            << c.width << "x" << c.height << " / " << c.divisor << " in " << c.boxWidth << "x" << c.boxHeight;
}

TEST(FFmpegVideoDecoder, PictureFormatsMapToColourFormats)
{
    // Full range (JPEG) selects JFIF and other ranges BT601. The YUVJ formats imply full range by
    // themselves, so they give JFIF even when the frame says MPEG or nothing. Grey has no chroma,
    // so its range does not matter.
    const struct
    {
        AVPixelFormat format;
        AVColorRange range;
        color_format_t colour;
        color_subformat_t sub;
    } cases[] = {
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, YCbCr420_Planar, BT601},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, YCbCr420_Planar, JFIF},
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED, YCbCr420_Planar, JFIF},
        {AV_PIX_FMT_YUV422P, AVCOL_RANGE_UNSPECIFIED, YCbCr422_Planar, BT601},
        {AV_PIX_FMT_YUVJ422P, AVCOL_RANGE_MPEG, YCbCr422_Planar, JFIF},
        {AV_PIX_FMT_YUV444P, AVCOL_RANGE_MPEG, YCbCr444_Planar, BT601},
        {AV_PIX_FMT_YUVJ444P, AVCOL_RANGE_MPEG, YCbCr444_Planar, JFIF},
        {AV_PIX_FMT_GRAY8, AVCOL_RANGE_JPEG, Gray, NotApplicable},
        {AV_PIX_FMT_RGB24, AVCOL_RANGE_UNSPECIFIED, RGB24, BT601},
        {AV_PIX_FMT_BGR24, AVCOL_RANGE_JPEG, BGR24, JFIF},
        {AV_PIX_FMT_RGBA, AVCOL_RANGE_MPEG, RGBA, BT601},
        {AV_PIX_FMT_BGRA, AVCOL_RANGE_MPEG, BGRA, BT601},
    };
    // Zeroed and without any buffers: the mapping has to work from the format and range fields
    // alone.
    AVFrame picture{};
    for (const auto& c : cases)
    {
        picture.format = c.format;
        picture.color_range = c.range;
        EXPECT_EQ(std::make_pair(c.colour, c.sub), CmFFmpegVideoDecoder::GetFrameColorFormats(picture)) << c.format;
    }
    // NV12 is what the hardware path delivers as textures, but this mapping for software pictures
    // has no entry for it and must throw.
    picture.format = AV_PIX_FMT_NV12;
    ExpectError([&] { CmFFmpegVideoDecoder::GetFrameColorFormats(picture); },
                "FFmpeg frame picture format (" + std::to_string(AV_PIX_FMT_NV12) + ") is unsupported");
}
} // namespace
} // namespace NmMediaProcessing
