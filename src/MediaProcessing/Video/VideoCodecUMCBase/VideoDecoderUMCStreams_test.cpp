/*
 * Runs streams encoded by ffmpeg through the H.264, MPEG-4 and H.263 decoders and compares what
 * comes out with ffmpeg's own decoding or with fixed numbers. Encode makes a stream with its
 * packet table and display order, MakeDecoder builds the decoder, and DecodeStream or a
 * hand-written loop feeds the packets and then drains it. The packet index doubles as frame id,
 * which tells which packet a picture came from even when B-frames change the order. Pictures still
 * held by a decoder come out in the drain, so tests that compare whole streams end with it.
 */
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/FitToBox.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderH263.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderH264.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderMPEG4.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmUMCTest;
using NmTestSupport::CmTempDirectory;

enum class EmCodec
{
    H264,
    MPEG4,
    H263,
};

// H263 leaves the switch and is made by the last return, so control cannot run off the end of the
// function. The decoder gets a pool of its own; without a reporting it is not counted.
std::unique_ptr<ImVideoDecoder> MakeDecoder(EmCodec codec,
                                            std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting = {})
{
    switch (codec)
    {
    case EmCodec::H264: return std::make_unique<CmVideoDecoderH264>(Pool(), reporting);
    case EmCodec::MPEG4: return std::make_unique<CmVideoDecoderMPEG4>(Pool(), reporting);
    case EmCodec::H263: break;
    }
    return std::make_unique<CmVideoDecoderH263>(Pool(), reporting);
}

using SmStream = NmTestSupport::SmEncodedStream;

std::unique_ptr<SmStream> Encode(const std::string& size, int frames, const std::string& encode,
                                 const std::string& format)
{
    return NmTestSupport::EncodeTestStream(size, frames, encode, format);
}

// The outcome of one run. m_frameIds and m_sums grow together, one entry per picture in output
// order; m_failures counts packets whose Feed failed and m_flagged counts pictures marked invalid.
struct SmDecoded
{
    std::vector<uint32_t> m_frameIds;
    std::vector<std::string> m_sums;
    int m_failures = 0;
    int m_flagged = 0;
};

// Feeds the packets in stream order, then drains. With a replacement the bytes come from there but
// positions and sizes still come from the stream, so it must keep the stream's length and packet
// layout.
SmDecoded DecodeStream(ImVideoDecoder& decoder, const SmStream& stream,
                       const std::vector<uint8_t>* replacement = nullptr)
{
    const std::vector<uint8_t>& bytes = replacement != nullptr ? *replacement : stream.m_bytes;
    SmDecoded decoded;
    CmImage image;
    const PictureSink sink = [&](const SmVideoDecodingResult& result, const CmImage& picture)
    {
        decoded.m_frameIds.push_back(result.m_frameId);
        decoded.m_sums.push_back(PlanesMd5(picture));
        decoded.m_flagged += picture.GetAttributes().m_invalid ? 1 : 0;
        EXPECT_EQ(7u, result.m_decoderImplementation);
        // Recomputes the time from the reported id: a decoder that reorders pictures must carry id
        // and time stamp along together.
        EXPECT_EQ(Frame(result.m_frameId).m_timeStamp, picture.GetAttributes().m_timeStamp) << result.m_frameId;
    };
    for (uint32_t i = 0; i < stream.m_packets.size(); ++i)
    {
        const auto& packet = stream.m_packets[i];
        // A failed packet is counted and the loop goes on, so a damaged stream is still read to
        // its end.
        if (!Feed(decoder, bytes.data() + packet.pos, packet.size, i, image, sink))
            ++decoded.m_failures;
    }
    Drain(decoder, image, sink);
    return decoded;
}

TEST(VideoDecoderUMCStreams, PicturesEqualFfmpegsAndKeepTheirFrameIds)
{
    struct SmCase
    {
        EmCodec m_codec;
        const char* m_size;
        const char* m_encode;
        const char* m_format;
    };
    // The H.264 rows vary the profile, B-frames, entropy coder and slice count. 1918x1078 is no
    // multiple of the 16-pixel macroblock, so the picture is coded as 1920x1088 and has to be
    // cropped.
    for (const SmCase& c : {
             SmCase{EmCodec::H264, "320x240", "-c:v libx264 -profile:v baseline", "h264"},
             SmCase{EmCodec::H264, "320x240", "-c:v libx264 -profile:v main -bf 2 -b_strategy 2", "h264"},
             SmCase{EmCodec::H264, "320x240", "-c:v libx264 -profile:v high", "h264"},
             SmCase{EmCodec::H264, "320x240", "-c:v libx264 -coder 0", "h264"},
             SmCase{EmCodec::H264, "320x240", "-c:v libx264 -slices 4", "h264"},
             SmCase{EmCodec::H264, "1918x1078", "-c:v libx264 -preset ultrafast", "h264"},
             SmCase{EmCodec::MPEG4, "320x240", "-c:v mpeg4 -bf 2", "m4v"},
             SmCase{EmCodec::H263, "352x288", "-c:v h263", "h263"},
             SmCase{EmCodec::H263, "320x240", "-c:v h263p", "h263"},
         })
    {
        SCOPED_TRACE(std::string(c.m_encode) + " " + c.m_size);
        // A leading 1 in the size picks out 1918x1078, which gets 6 frames; the other rows get 14.
        const auto stream =
            Encode(c.m_size, c.m_codec == EmCodec::H264 && c.m_size[0] == '1' ? 6 : 14, c.m_encode, c.m_format);
        ASSERT_FALSE(stream->m_packets.empty());
        const auto decoder = MakeDecoder(c.m_codec);
        const SmDecoded decoded = DecodeStream(*decoder, *stream);
        EXPECT_EQ(0, decoded.m_failures);
        EXPECT_EQ(0, decoded.m_flagged);
        // The ids are packet indices, so this holds only if pictures leave in display order and
        // none is lost or repeated. For packets I P B shown as I B P the ids would be 0, 2, 1.
        EXPECT_EQ(stream->m_displayOrder, decoded.m_frameIds);
        EXPECT_EQ(NmTestSupport::FrameMd5s(stream->m_path, "yuv420p"), decoded.m_sums);
    }
}

// Keeps the pictures handed out and overwrites copies of them while decoding goes on, then sums
// the kept ones. A write that reached shared memory would change a kept picture or one predicted
// from it, and its sum would differ from ffmpeg's.
TEST(VideoDecoderUMCStreams, PicturesKeptAndWrittenToLeaveTheDecodingIntact)
{
    // B-frames: the decoder still refers to pictures it has handed out.
    const auto stream = Encode("320x240", 14, "-c:v libx264 -profile:v main -bf 2 -b_strategy 2", "h264");
    const auto decoder = MakeDecoder(EmCodec::H264);
    std::vector<CmImage> kept;
    std::vector<std::string> sums;
    CmImage image;
    const PictureSink sink = [&](const SmVideoDecodingResult&, const CmImage& picture)
    {
        EXPECT_TRUE(picture.Allocator().IsSharedPlane(0)) << "the decoded frame itself, not a copy";
        kept.push_back(picture);
        // A consumer drawing into its picture must not reach the decoder's references.
        CmImage drawn = picture;
        for (uint64_t i = 0; i < drawn.Allocator().GetNumberOfPlanes(); ++i)
        {
            const auto& plane = drawn.Allocator().GetWriteablePlane(i);
            std::memset(plane.GetData(), 0x55, plane.GetRowStride() * plane.GetHeight());
        }
    };
    for (uint32_t i = 0; i < stream->m_packets.size(); ++i)
        ASSERT_TRUE(Feed(*decoder, stream->m_bytes.data() + stream->m_packets[i].pos, stream->m_packets[i].size, i,
                         image, sink));
    Drain(*decoder, image, sink);
    // Summed only after the drain, so that damage done by later decoding or drawing shows up too.
    for (const CmImage& picture : kept)
        sums.push_back(PlanesMd5(picture));
    EXPECT_EQ(NmTestSupport::FrameMd5s(stream->m_path, "yuv420p"), sums);
}

// The whole stream goes in as one buffer, and the same buffer is passed again for the next frame.
// Each of the three calls gives one picture, under the id 5 that came with the buffer, and the
// last one no longer asks for another call.
TEST(VideoDecoderUMCStreams, ABufferOfThreeFramesTakesThreeCallsThenDrains)
{
    const auto stream = Encode("320x240", 3, "-c:v libx264 -profile:v baseline -tune zerolatency", "h264");
    const auto decoder = MakeDecoder(EmCodec::H264);
    CmImage image;
    std::vector<bool> callAgain;
    for (int call = 0; call < 3; ++call)
    {
        SmVideoDecodingResult result;
        ASSERT_TRUE(decoder->Decode(stream->m_bytes.data(), stream->m_bytes.size(), Frame(5), image, result));
        EXPECT_TRUE(result.m_pictureProduced) << call;
        EXPECT_FALSE(result.m_inputNotConsumed) << call;
        EXPECT_EQ(5u, result.m_frameId);
        callAgain.push_back(result.m_callAgain);
    }
    EXPECT_EQ((std::vector<bool>{true, true, false}), callAgain);
    SmVideoDecodingResult drained;
    // Null data with size 0 is the drain. Nothing is held back here, so it succeeds with no
    // picture and no further call.
    ASSERT_TRUE(decoder->Decode(nullptr, 0, SmFrameInfo(), image, drained));
    EXPECT_FALSE(drained.m_pictureProduced);
    EXPECT_FALSE(drained.m_callAgain);
    // After the drain the decoder starts over.
    SmVideoDecodingResult again;
    const auto& first = stream->m_packets[0];
    ASSERT_TRUE(decoder->Decode(stream->m_bytes.data() + first.pos, first.size, Frame(9), image, again));
    EXPECT_TRUE(again.m_pictureProduced);
    EXPECT_EQ(9u, again.m_frameId);
}

// One to three bytes count as success with nothing produced and nothing to repeat. Size 0 with a
// non-null pointer is an integrity error of code 3, whereas size 0 with null is the drain.
TEST(VideoDecoderUMCStreams, TinyInputsAreDroppedWithoutACall)
{
    const auto decoder = MakeDecoder(EmCodec::MPEG4);
    CmImage image;
    const uint8_t bytes[3] = {0, 0, 1};
    for (uint64_t size = 1; size <= 3; ++size)
    {
        SmVideoDecodingResult result;
        EXPECT_TRUE(decoder->Decode(bytes, size, Frame(1), image, result));
        EXPECT_FALSE(result.m_pictureProduced);
        EXPECT_FALSE(result.m_callAgain);
        EXPECT_FALSE(result.m_inputNotConsumed);
    }
    SmVideoDecodingResult result;
    NmImageTest::ExpectIntegrityError([&] { decoder->Decode(bytes, 0, Frame(1), image, result); },
                                      "Invalid source data length for non-nullptr source data", 3);
}

// Accepts either sign of damage, a flagged picture or a failed call, but demands at least one of
// them, and that the same decoder then handles the intact stream.
TEST(VideoDecoderUMCStreams, DamagedStreamsGiveFlaggedPicturesOrFailures)
{
    for (const auto& [codec, encode, format] : std::vector<std::tuple<EmCodec, std::string, std::string>>{
             {EmCodec::H264, "-c:v libx264 -profile:v main -bf 2", "h264"},
             {EmCodec::MPEG4, "-c:v mpeg4 -bf 2", "m4v"},
             {EmCodec::H263, "-c:v h263", "h263"}})
    {
        SCOPED_TRACE(encode);
        const auto stream = Encode("352x288", 14, encode, format);
        std::vector<uint8_t> damaged = stream->m_bytes;
        // Every packet after the first loses bytes in its middle.
        for (size_t i = 1; i < stream->m_packets.size(); ++i)
        {
            const auto& packet = stream->m_packets[i];
            // Flips bits in every seventh byte from a third of the way in. A packet at 100 with 30
            // bytes has 110, 117 and 124 changed; 131 lies past its end at 130. Sizes stay the
            // same, so the packet table still fits.
            for (uint64_t at = packet.pos + packet.size / 3; at < packet.pos + packet.size; at += 7)
                damaged[at] ^= 0xA5;
        }
        const auto decoder = MakeDecoder(codec);
        const SmDecoded decoded = DecodeStream(*decoder, *stream, &damaged);
        EXPECT_GT(decoded.m_flagged + decoded.m_failures, 0);
        EXPECT_FALSE(decoded.m_frameIds.empty());
        // A failure resets the kit, and the next stream decodes cleanly.
        const SmDecoded clean = DecodeStream(*decoder, *stream);
        EXPECT_EQ(NmTestSupport::FrameMd5s(stream->m_path, "yuv420p"), clean.m_sums);
    }
}

TEST(VideoDecoderUMCStreams, DivisorTwoMatchesFfmpegsAreaScaling)
{
    const auto stream = Encode("352x288", 1, "-c:v libx264 -qp 0", "h264");
    const auto decoder = MakeDecoder(EmCodec::H264);
    SmVideoDecoderSettings settings;
    settings.m_scaleDivisor = 2;
    decoder->SetSettings(settings);
    CmImage image;
    std::vector<uint8_t> ours;
    const PictureSink sink = [&](const SmVideoDecodingResult&, const CmImage& picture)
    {
        // A failed ASSERT returns from the sink only; the test itself goes on.
        ASSERT_EQ(176u, picture.GetWidth());
        ASSERT_EQ(144u, picture.GetHeight());
        // Joins the three planes row by row without padding, the layout of ffmpeg's raw yuv420p:
        // 176 x 144 luma bytes and two chroma planes of 88 x 72, 38016 bytes in all.
        for (uint64_t i = 0; i < 3; ++i)
        {
            const auto& plane = picture.Allocator().GetPlane(i);
            for (uint64_t y = 0; y < plane.GetHeight(); ++y)
                ours.insert(ours.end(), plane.GetData() + y * plane.GetRowStride(),
                            plane.GetData() + y * plane.GetRowStride() + plane.GetWidth());
        }
    };
    ASSERT_TRUE(Feed(*decoder, stream->m_bytes.data(), stream->m_bytes.size(), 0, image, sink));
    Drain(*decoder, image, sink);
    const std::vector<uint8_t> full = NmFfmpegTest::FfmpegDecode(stream->m_path, "yuv420p");
    const std::vector<uint8_t> theirs =
        NmFfmpegTest::FfmpegRaw(full, "yuv420p", 352, 288, "scale=iw/2:ih/2:flags=area", "yuv420p");
    // The two scalers may round differently, so closeness is tested: above 40 dB over the picture,
    // and no sample off by more than 12.
    EXPECT_GT(NmFfmpegTest::Psnr(ours, theirs), 40.0);
    EXPECT_LE(NmFfmpegTest::MaxDifference(ours, theirs), 12);
}

TEST(VideoDecoderUMCStreams, GrayscaleIsTheLumaPlaneInAnR8Surface)
{
    const auto stream = Encode("320x240", 1, "-c:v mpeg4", "m4v");
    const auto decoder = MakeDecoder(EmCodec::MPEG4);
    SmVideoDecoderSettings settings;
    settings.m_grayscale = true;
    decoder->SetSettings(settings);
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    ASSERT_TRUE(decoder->Decode(stream->m_bytes.data(), stream->m_bytes.size(), Frame(3), surface, result));
    ASSERT_TRUE(result.m_pictureProduced);
    ASSERT_TRUE(surface);
    // 61 is DXGI_FORMAT_R8_UNORM, one byte per pixel.
    EXPECT_EQ(61u, surface->DXGIFormat());
    EXPECT_EQ(320u, surface->Size().m_width);
    const CmImage back = surface->CopyToImage(false);
    ASSERT_EQ(Gray, back.GetColorFormat());
    const std::vector<uint8_t> full = NmFfmpegTest::FfmpegDecode(stream->m_path, "yuv420p");
    std::vector<uint8_t> luma;
    const auto& plane = back.Allocator().GetPlane(0);
    for (uint64_t y = 0; y < 240; ++y)
        luma.insert(luma.end(), plane.GetData() + y * plane.GetRowStride(),
                    plane.GetData() + y * plane.GetRowStride() + 320);
    // A yuv420p frame starts with its luma plane, so the first 320 x 240 = 76800 bytes are the
    // expected gray values, compared exactly.
    EXPECT_EQ(std::vector<uint8_t>(full.begin(), full.begin() + 320 * 240), luma);
}

TEST(VideoDecoderUMCStreams, ColourPicturesGoIntoBgraSurfacesFittedToTheBox)
{
    const auto stream = Encode("704x576", 1, "-c:v libx264 -preset ultrafast", "h264");
    const auto decoder = MakeDecoder(EmCodec::H264);
    SmVideoDecoderSettings settings;
    settings.m_maxWidth = 320;
    settings.m_maxHeight = 240;
    decoder->SetSettings(settings);
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    ASSERT_TRUE(decoder->Decode(stream->m_bytes.data(), stream->m_bytes.size(), Frame(3), surface, result));
    ASSERT_TRUE(result.m_pictureProduced);
    ASSERT_TRUE(surface);
    // 87 is DXGI_FORMAT_B8G8R8A8_UNORM.
    EXPECT_EQ(87u, surface->DXGIFormat());
    // The height limits the fit, as 240/576 is smaller than 320/704. The width is then 704 x 240 /
    // 576 = 293.3, raised to the even 294.
    EXPECT_EQ(294u, surface->Size().m_width);
    EXPECT_EQ(240u, surface->Size().m_height);
}

TEST(VideoDecoderUMCStreams, FitToBoxKeepsTheShapeAndEvenSides)
{
    // The rows hold input, box and expected size. A box with a zero side sets no limit, so 641x481
    // in 0x240 is just made even as 642x482. Smaller pictures are enlarged: 100x50 in 400x400
    // gives 400x200. Odd sides move away from zero, so -3x5 becomes -4x6.
    for (const auto& [in, box, out] :
         std::vector<std::tuple<std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>>>{
             {{704, 576}, {320, 240}, {294, 240}},
             {{1920, 1080}, {320, 240}, {320, 180}},
             {{100, 50}, {400, 400}, {400, 200}},
             {{641, 481}, {0, 240}, {642, 482}},
             {{0, 480}, {320, 240}, {0, 240}},
             {{640, 0}, {320, 240}, {320, 0}},
             {{-3, 5}, {0, 0}, {-4, 6}}})
        EXPECT_EQ(out, FitToBox(in.first, in.second, box.first, box.second)) << in.first << "x" << in.second;
}

TEST(VideoDecoderUMCStreams, ModesAndDisabledOutput)
{
    const auto stream = Encode("320x240", 14, "-c:v libx264 -profile:v main -bf 2 -g 5", "h264");
    for (const uint32_t mode : {1u, 2u})
    {
        const auto decoder = MakeDecoder(EmCodec::H264);
        SmVideoDecoderSettings settings;
        settings.m_decodingMode = mode;
        decoder->SetSettings(settings);
        std::vector<uint32_t> expected;
        for (const uint32_t index : stream->m_displayOrder)
        {
            const char type = stream->m_packets[index].pictureType;
            if (mode == 2 ? type == 'I' : type != 'B')
                expected.push_back(index);
        }
        EXPECT_EQ(expected, DecodeStream(*decoder, *stream).m_frameIds) << mode;
    }
    const auto decoder = MakeDecoder(EmCodec::H264);
    SmVideoDecoderSettings settings;
    settings.m_outputEnabled = false;
    decoder->SetSettings(settings);
    CmImage image;
    std::vector<uint32_t> named;
    for (uint32_t i = 0; i < stream->m_packets.size(); ++i)
    {
        SmVideoDecodingResult result;
        const auto& packet = stream->m_packets[i];
        ASSERT_TRUE(decoder->Decode(stream->m_bytes.data() + packet.pos, packet.size, Frame(i), image, result));
        EXPECT_FALSE(result.m_pictureProduced);
        // 0xFFFFFFFF is the id of a result that names no frame. With output off, at least one call
        // must still name a frame although no picture comes out.
        if (result.m_frameId != 0xFFFFFFFF)
            named.push_back(result.m_frameId);
    }
    EXPECT_FALSE(image.IsValid());
    EXPECT_FALSE(named.empty());
}

TEST(VideoDecoderUMCStreams, UnsupportedImagesAreReplacedAndRestoredWhenNothingComesOut)
{
    const auto stream = Encode("320x240", 3, "-c:v libx264 -profile:v main -bf 2", "h264");
    const auto decoder = MakeDecoder(EmCodec::H264);
    CmImage image;
    // A valid NV12 image, not the format delivered below, filled with 99 so that its contents can
    // be recognised afterwards.
    image.AllocateWithDefaultAlignment(64, 48, NV12);
    std::memset(image.Allocator().GetWriteablePlane(0).GetData(), 99, image.Allocator().GetPlane(0).GetSizeInBytes());
    SmVideoDecodingResult result;
    const auto& first = stream->m_packets[0];
    ASSERT_TRUE(decoder->Decode(stream->m_bytes.data() + first.pos, first.size, Frame(0), image, result));
    // Whether the first packet gives a picture at once is left open; when it does not, the
    // caller's image must come back with its format and its bytes.
    if (!result.m_pictureProduced)
    {
        EXPECT_EQ(NV12, image.GetColorFormat()) << "restored";
        EXPECT_EQ(99, image.Allocator().GetPlane(0).GetData()[0]);
    }
    Feed(*decoder, stream->m_bytes.data() + stream->m_packets[1].pos, stream->m_packets[1].size, 1, image,
         [](const SmVideoDecodingResult&, const CmImage&) {});
    Drain(*decoder, image,
          [](const SmVideoDecodingResult&, const CmImage& picture)
          {
              EXPECT_EQ(YCbCr420_Planar, picture.GetColorFormat());
              EXPECT_EQ(BT601, picture.GetAttributes().m_subColorFormat);
          });
}

TEST(VideoDecoderUMCStreams, DecodersCountThemselvesWithTheirAdapter)
{
    const auto reporting = std::make_shared<CmVideoAdapterDecoderReporting>();
    {
        const auto h264 = MakeDecoder(EmCodec::H264, reporting);
        const auto mpeg4 = MakeDecoder(EmCodec::MPEG4, reporting);
        const auto h263 = MakeDecoder(EmCodec::H263, reporting);
        EXPECT_EQ(3u, reporting->GetNumberOfDecoders());
        EXPECT_TRUE(h264->CanDecodeToImage());
        EXPECT_FALSE(h264->IsNvidiaDecoder());
    }
    EXPECT_EQ(0u, reporting->GetNumberOfDecoders());
    // A null pool makes the constructor throw before it has reported the decoder, so the count
    // must still be 0 afterwards.
    NmImageTest::ExpectIntegrityError([&] { CmVideoDecoderH264 decoder(nullptr, reporting); },
                                      "Decoder must receive a valid Surface Pool", 2);
    EXPECT_EQ(0u, reporting->GetNumberOfDecoders());
    EXPECT_NO_THROW(MakeDecoder(EmCodec::H263, nullptr));
}
} // namespace
} // namespace NmMediaProcessing
