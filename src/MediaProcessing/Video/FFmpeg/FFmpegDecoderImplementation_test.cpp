/*
 * Runs the FFmpeg decoding instance on short encoded streams, and checks the codec number table
 * beside it. DecodeAll gives each packet its index as pts, so the pts of the pictures tell which
 * access units came out and in what order. It feeds every packet and then drains until a call
 * yields no picture. The remaining tests cover thread counts, construction on a device, restarting
 * after a drain and decoding on after an error.
 */
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegCodecId.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegDecoderImplementation.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmFFmpegTest;
using CmImplementation = CmFFmpegVideoDecoder::CmDecoderImplementation;

// The pts of the pictures that come out of feeding every packet and then draining.
std::vector<int64_t> DecodeAll(CmImplementation& implementation, const SmStream& stream)
{
    std::vector<int64_t> out;
    CmAVFramePtr picture;
    for (size_t i = 0; i < stream.m_packets.size(); ++i)
    {
        // A call yields at most one picture, so with reordering or frame threads some can still be
        // inside the codec when the packets run out.
        implementation.Decode(picture, stream.Data(i), static_cast<int32_t>(stream.Size(i)), static_cast<int64_t>(i));
        if (picture)
            out.push_back(picture->pts);
    }
    // Each call without data gives one more picture; the first null one ends the drain.
    for (implementation.Decode(picture, nullptr, 0, 0); picture; implementation.Decode(picture, nullptr, 0, 0))
        out.push_back(picture->pts);
    return out;
}

TEST(FFmpegCodecId, EverySystemCodecFindsItsFFmpegCodecOrFails)
{
    const std::vector<std::pair<uint32_t, AVCodecID>> known = {
        {1, AV_CODEC_ID_MJPEG},  {4, AV_CODEC_ID_MPEG4}, {5, AV_CODEC_ID_MPEG4},  {6, AV_CODEC_ID_MPEG4},
        {11, AV_CODEC_ID_MPEG4}, {7, AV_CODEC_ID_H263},  {9, AV_CODEC_ID_H263},   {10, AV_CODEC_ID_H264},
        {14, AV_CODEC_ID_HEVC},  {15, AV_CODEC_ID_AV1},  {128, AV_CODEC_ID_MXPEG}};
    for (const auto& [codec, id] : known)
        EXPECT_EQ(id, GetAVCodecID(codec)) << codec;
    // The gaps between the listed numbers and the neighbours of 128 must throw and not fall into a
    // nearby case.
    for (const uint32_t codec : {0u, 2u, 3u, 8u, 12u, 13u, 16u, 127u, 129u})
        ExpectError([&] { GetAVCodecID(codec); }, "Cannot match GenericVideoStreamPacket codec with FFmpeg codec");
}

TEST(FFmpegDecoderImplementation, ThreadCountBelowOneTakesTheDefault)
{
    // Only counts below 1 are replaced: -3 with the flag gives 2, while an explicit 1 stays 1 with
    // it.
    const struct
    {
        int32_t threads;
        bool twoThreadDefault;
        int expected;
    } cases[] = {{0, false, 1}, {0, true, 2}, {-3, true, 2}, {1, true, 1}, {6, false, 6}, {6, true, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CmImplementation(AV_CODEC_ID_HEVC, c.threads, c.twoThreadDefault).ThreadCount())
            << c.threads << " " << c.twoThreadDefault;
}

TEST(FFmpegDecoderImplementation, HardwareConstructionEndsAtTheMissingD3D11VAContext)
{
    NmImageTest::ExpectIntegrityError([] { CmImplementation(AV_CODEC_ID_HEVC, nullptr, 0); },
                                      "For hardware decoding CmDecoderImplementation must receive a valid ID3D11Device",
                                      2);
    const auto device = NmDxSurfaceTest::Device();
    // Quick Sync has no MPEG-4 decoder; the regular one takes any codec.
    ExpectError([&] { CmImplementation(AV_CODEC_ID_MPEG4, device->m_device, 1); }, "Failed to find FFmpeg decoder");
    // These pairs pass the device and decoder checks, by name in mode 1 and by id in mode 0. The
    // message then comes from the step after them.
    for (const auto& [codec, mode] : std::vector<std::pair<AVCodecID, uint32_t>>{{AV_CODEC_ID_H264, 1},
                                                                                 {AV_CODEC_ID_HEVC, 1},
                                                                                 {AV_CODEC_ID_AV1, 1},
                                                                                 {AV_CODEC_ID_HEVC, 0},
                                                                                 {AV_CODEC_ID_MPEG4, 0}})
        ExpectError([&] { CmImplementation(codec, device->m_device, mode); },
                    "Failed to allocate FFmpeg D3D11VA hardware context");
}

TEST(FFmpegDecoderImplementation, FrameThreadsFedWithoutPauseLoseNoPacket)
{
    // libdav1d refuses packets while pictures wait for output; FFmpeg's H.265 threads wait.
    for (const auto& [codec, encode, format] : std::vector<std::tuple<AVCodecID, std::string, std::string>>{
             {AV_CODEC_ID_HEVC, "-c:v libx265 -x265-params log-level=none -bf 4", "hevc"},
             {AV_CODEC_ID_AV1, "-c:v libaom-av1 -cpu-used 8 -g 12", "obu"}})
    {
        SCOPED_TRACE(encode);
        const auto stream = Encode("320x240", 40, encode, format);
        // Eight threads can keep many pictures in work at once, and DecodeAll never pauses, so a
        // codec that refuses packets makes the implementation queue them.
        CmImplementation implementation(codec, 8, false);
        const std::vector<int64_t> out = DecodeAll(implementation, *stream);
        ASSERT_EQ(stream->m_displayOrder.size(), out.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(stream->m_displayOrder[i], out[i]) << i;
    }
}

TEST(FFmpegDecoderImplementation, ACallWithoutDataDrainsAndTheNextWithDataStartsAfresh)
{
    const auto stream = Encode("320x240", 6, "-c:v libx264 -bf 2", "h264");
    CmImplementation implementation(AV_CODEC_ID_H264, 1, false);
    CmAVFramePtr picture;
    std::vector<int64_t> out;
    for (size_t i = 0; i < stream->m_packets.size(); ++i)
    {
        implementation.Decode(picture, stream->Data(i), static_cast<int32_t>(stream->Size(i)), static_cast<int64_t>(i));
        if (picture)
            out.push_back(picture->pts);
    }
    // Data with size 0 drains as no data does.
    for (implementation.Decode(picture, stream->Data(0), 0, 0); picture;
         implementation.Decode(picture, stream->Data(0), 0, 0))
        out.push_back(picture->pts);
    // With B pictures the output can lag behind the input, so the six are counted only after the
    // drain.
    EXPECT_EQ(6u, out.size());

    // A drained codec takes nothing until it is flushed.
    implementation.Decode(picture, stream->Data(0), static_cast<int32_t>(stream->Size(0)), 40);
    std::vector<int64_t> again;
    if (picture)
        again.push_back(picture->pts);
    // A null pointer drains whatever size comes with it.
    for (implementation.Decode(picture, nullptr, 10, 0); picture; implementation.Decode(picture, nullptr, 10, 0))
        again.push_back(picture->pts);
    EXPECT_EQ(std::vector<int64_t>{40}, again);
}

TEST(FFmpegDecoderImplementation, BrokenDataIsAnErrorAndTheImplementationGoesOn)
{
    const auto stream = Encode("320x240", 2, "-c:v mpeg4", "m4v");
    CmImplementation implementation(AV_CODEC_ID_MPEG4, 1, false);
    std::vector<uint8_t> garbage(64, 0xFF);
    CmAVFramePtr picture;
    try
    {
        implementation.Decode(picture, garbage.data(), static_cast<int32_t>(garbage.size()), 0);
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmError& e)
    {
        // Searching backwards from position 0 tests for a prefix. The minus sign in it shows that
        // a negative FFmpeg code is reported.
        EXPECT_EQ(0u, e.GetMessage().rfind("Failed to send packet to FFmpeg, error code: -", 0)) << e.GetMessage();
    }
    // No flush or new implementation is needed between the error and the good stream.
    EXPECT_EQ(2u, DecodeAll(implementation, *stream).size());
}
} // namespace
} // namespace NmMediaProcessing
