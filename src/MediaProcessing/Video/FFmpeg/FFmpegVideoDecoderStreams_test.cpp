/*
 * Encodes short test streams with FFmpeg, decodes them in software through CmFFmpegVideoDecoder
 * and checks the pictures against independent sources. Each test submits the packets in stream
 * order with the packet index as frame id, then drains with null data for as long as the result
 * asks to be called again. That index ties an output picture back to its packet, so times, key
 * flags and order can be checked after reordering. Pixels are compared as MD5 sums taken by a hook
 * on FFmpeg's pictures, or by running the surface and image forms of Decode side by side.
 */
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoder.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoderTestSupport.h"
#include "MediaProcessing/Video/GenericVideo/VideoCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmFFmpegTest;

TEST(FFmpegVideoDecoderStreams, PicturesEqualFfmpegsAndCarryTheirOwnFrame)
{
    // The first two cases differ only in the thread count, so frame threading has to give the same
    // pictures, order and frame information for the same kind of stream.
    const struct
    {
        uint32_t codec;
        const char* encode;
        const char* format;
        const char* pixelFormat;
        int32_t threads;
    } cases[] = {
        {VideoCodecH265, "-c:v libx265 -x265-params log-level=none -bf 4", "hevc", "yuv420p", 0},
        {VideoCodecH265, "-c:v libx265 -x265-params log-level=none -bf 4", "hevc", "yuv420p", 8},
        {VideoCodecH265, "-c:v libx265 -x265-params log-level=none -bf 4 -pix_fmt yuv422p", "hevc", "yuv422p", 0},
        {VideoCodecAv1, "-c:v libaom-av1 -cpu-used 8 -g 8", "obu", "yuv420p", 0},
        {VideoCodecAv1, "-c:v libsvtav1 -preset 12 -g 8", "obu", "yuv420p", 4},
        {VideoCodecH264, "-c:v libx264 -bf 3", "h264", "yuv420p", 0},
        {VideoCodecMpeg4, "-c:v mpeg4 -bf 2", "m4v", "yuv420p", 0},
    };
    for (const auto& c : cases)
    {
        // The thread count is part of the trace because the encoder arguments alone would not tell
        // the first two cases apart.
        SCOPED_TRACE(std::string(c.encode) + " threads " + std::to_string(c.threads));
        const auto stream = Encode("320x240", 24, c.encode, c.format);
        ASSERT_FALSE(stream->m_packets.empty());
        CmFFmpegDecoderSeamScope seam;
        std::vector<std::string> sums;
        CmFFmpegDecoderSeam::InjectPictureHook([&](const AVFrame& picture) { sums.push_back(PlanesMd5(picture)); });
        CmFFmpegVideoDecoder decoder(c.codec, Pool(), nullptr);
        SmVideoDecoderSettings settings;
        settings.m_threadCount = c.threads;
        decoder.SetSettings(settings);

        std::vector<uint32_t> ids;
        // Checks one call's output. The expected time is rebuilt from the id alone: id 3 gives the
        // base time plus 120 ms, whichever call delivered the picture.
        const auto take = [&](const SmVideoDecodingResult& result, const std::shared_ptr<CmDxSurface>& surface)
        {
            // With B-frames or frame threads a call may only take data in, and then there is no
            // surface to look at.
            if (!result.m_pictureProduced)
                return;
            ids.push_back(result.m_frameId);
            EXPECT_EQ(result.m_frameId, surface->FrameId());
            EXPECT_EQ(Frame(result.m_frameId).m_timeStamp, surface->TimeStamp()) << result.m_frameId;
            EXPECT_EQ(stream->m_packets[result.m_frameId].key, surface->IsKeyFrame()) << result.m_frameId;
        };
        for (uint32_t i = 0; i < stream->m_packets.size(); ++i)
        {
            std::shared_ptr<CmDxSurface> surface;
            SmVideoDecodingResult result;
            ASSERT_TRUE(
                decoder.Decode(stream->Data(i), stream->Size(i), Frame(i, stream->m_packets[i].key), surface, result));
            take(result, surface);
        }
        // A call outputs at most one picture, so the held ones need repeated calls. The empty
        // frame information passed here must not show up in the results: ids and times come from
        // what was submitted with the data.
        for (bool more = true; more;)
        {
            std::shared_ptr<CmDxSurface> surface;
            SmVideoDecodingResult result;
            ASSERT_TRUE(decoder.Decode(nullptr, 0, SmFrameInfo(), surface, result));
            take(result, surface);
            more = result.m_callAgain;
        }
        // Packets are in decoding order and pictures in display order, so the ids need not ascend:
        // an I, P, B sequence of packets 0, 1, 2 comes out as 0, 2, 1.
        EXPECT_EQ(stream->m_displayOrder, ids);
        EXPECT_EQ(NmTestSupport::FrameMd5s(stream->m_path, c.pixelFormat), sums);
        // The 24 frames stay below MaxPendingFrames, so reaching zero is not the work of that
        // limit.
        EXPECT_EQ(0u, decoder.PendingFrameCount());
    }
}

TEST(FFmpegVideoDecoderStreams, TheImageFormReadsThePictureBack)
{
    const auto stream = Encode("320x240", 6, "-c:v libx265 -x265-params log-level=none -bf 2", "hevc");
    CmFFmpegDecoderSeamScope seam;
    // Grey output is the luma plane as it came out of FFmpeg.
    std::vector<std::string> sums;
    CmFFmpegDecoderSeam::InjectPictureHook(
        [&](const AVFrame& picture)
        {
            // A shallow copy that borrows the planes of the picture. Relabelled as GRAY8 it has
            // one plane of one byte per pixel, so PlanesMd5 sums 240 rows of 320 bytes and leaves
            // the chroma out; the picture itself keeps its format.
            AVFrame luma = picture;
            luma.format = AV_PIX_FMT_GRAY8;
            sums.push_back(PlanesMd5(luma));
        });
    CmFFmpegVideoDecoder decoder(VideoCodecH265, Pool(), nullptr);
    SmVideoDecoderSettings settings;
    settings.m_grayscale = true;
    decoder.SetSettings(settings);
    std::vector<std::string> read;
    CmImage image;
    // Runs one round past the last packet: with 6 packets, round 6 is the drain. Data rounds call
    // Decode once, and only the drain repeats.
    for (uint32_t i = 0; i <= stream->m_packets.size(); ++i)
    {
        const bool drain = i == stream->m_packets.size();
        SmVideoDecodingResult result;
        do
        {
            ASSERT_TRUE(decoder.Decode(drain ? nullptr : stream->Data(i), drain ? 0 : stream->Size(i), Frame(i), image,
                                       result));
            if (result.m_pictureProduced)
            {
                EXPECT_EQ(Gray, image.GetColorFormat());
                EXPECT_EQ(Frame(result.m_frameId).m_timeStamp, image.GetAttributes().m_timeStamp);
                read.push_back(PlanesMd5(image));
            }
        } while (drain && result.m_callAgain);
    }
    // Fixes the count as well, since two empty lists would also compare equal.
    EXPECT_EQ(6u, read.size());
    EXPECT_EQ(sums, read);
}
// Every call with both forms: each picture of the image form is what the surface form's
// surface reads back as, bytes, rows and attributes, over formats (BT.601 and JFIF 4:2:0,
// 4:2:2, 4:4:4), odd sizes, a width off the 32-pixel vector step, scaling and grey.
TEST(FFmpegVideoDecoderStreams, TheImageFormIsTheSurfaceFormReadBack)
{
    // Sizes are chosen for their remainders: 328 is ten steps of 32 and 8 over, 186 rows give 93
    // chroma rows in 4:2:0, and 321x239 is odd on both sides.
    const struct
    {
        uint32_t codec;
        const char* size;
        const char* encode;
        const char* format;
        uint32_t divisor;
        bool grey;
    } cases[] = {
        {VideoCodecH265, "320x240", "-c:v libx265 -x265-params log-level=none -bf 2", "hevc", 1, false},
        {VideoCodecH265, "328x186", "-c:v libx265 -x265-params log-level=none", "hevc", 1, false},
        {VideoCodecH265, "320x240", "-c:v libx265 -x265-params log-level=none -pix_fmt yuv422p", "hevc", 1, false},
        {VideoCodecH265, "320x240", "-c:v libx265 -x265-params log-level=none -pix_fmt yuv444p", "hevc", 1, false},
        {VideoCodecH265, "320x240", "-c:v libx265 -x265-params log-level=none", "hevc", 3, false},
        {VideoCodecH265, "320x240", "-c:v libx265 -x265-params log-level=none", "hevc", 1, true},
        {VideoCodecJpeg, "321x239", "-c:v mjpeg", "mjpeg", 1, false},
        {VideoCodecJpeg, "320x240", "-c:v mjpeg -pix_fmt yuvj422p", "mjpeg", 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.size) + " " + c.encode + " divisor " + std::to_string(c.divisor));
        const auto stream = Encode(c.size, 4, c.encode, c.format);
        ASSERT_FALSE(stream->m_packets.empty());
        SmVideoDecoderSettings settings;
        settings.m_scaleDivisor = c.divisor;
        settings.m_grayscale = c.grey;
        // Two decoders with equal settings, because a decoder keeps state between calls and each
        // access unit can be submitted to it only once.
        CmFFmpegVideoDecoder images(c.codec, Pool(), nullptr);
        CmFFmpegVideoDecoder surfaces(c.codec, Pool(), nullptr);
        images.SetSettings(settings);
        surfaces.SetSettings(settings);
        int pictures = 0;
        for (uint32_t i = 0; i <= stream->m_packets.size(); ++i)
        {
            const bool drain = i == stream->m_packets.size();
            const uint8_t* data = drain ? nullptr : stream->Data(i);
            const uint64_t size = drain ? 0 : stream->Size(i);
            // Declared outside the loop body because the loop condition reads m_callAgain.
            SmVideoDecodingResult fromImage;
            SmVideoDecodingResult fromSurface;
            do
            {
                CmImage image;
                std::shared_ptr<CmDxSurface> surface;
                // The drain test comes first so that the packet list is not indexed one past its
                // end.
                ASSERT_TRUE(images.Decode(data, size, Frame(i, !drain && stream->m_packets[i].key), image, fromImage));
                ASSERT_TRUE(
                    surfaces.Decode(data, size, Frame(i, !drain && stream->m_packets[i].key), surface, fromSurface));
                // Fatal on a mismatch, since the surface is dereferenced below on the strength of
                // the image form's result.
                ASSERT_EQ(fromSurface.m_pictureProduced, fromImage.m_pictureProduced);
                EXPECT_EQ(fromSurface.m_frameId, fromImage.m_frameId);
                EXPECT_EQ(fromSurface.m_callAgain, fromImage.m_callAgain);
                // In a do-while loop this jumps to the condition, so a drain call without a
                // picture still goes on while more calls are asked for.
                if (!fromImage.m_pictureProduced)
                    continue;
                ++pictures;
                NmDxSurfaceTest::ExpectSamePicture(surface->CopyToImage(true), image);
            } while (drain && fromImage.m_callAgain);
        }
        // Without the count, a case in which neither form gave a picture would pass.
        EXPECT_EQ(4, pictures);
    }
}
} // namespace
} // namespace NmMediaProcessing
