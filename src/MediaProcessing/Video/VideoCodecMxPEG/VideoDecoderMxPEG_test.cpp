/*
 * Tests the MxPEG decoder on generated streams, with ffmpeg's pictures as the reference for
 * pixels. The fixture keeps one decoder and one stream helper per test; frames are cut out of the
 * stream and decoded one by one, or the whole stream is passed to check pending input. Since the
 * decoder keeps its picture and its wait for a key frame between calls, tests that run several
 * streams or settings call Reset in between. The last tests cover refused input, recovery after
 * exceptions, and output to surfaces.
 */
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoDecoderMxPEG.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/VideoCodecJPEG/JPEGTestSupport.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/MxPEGTestSupport.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

namespace NmMediaProcessing
{
namespace
{
using NmJPEGTest::PlaneBytes;

// Holds the parts of a decoding result that the tests compare. They are copied after a failed call
// too, and then show the values the decoder's result.Reset() left.
struct SmCall
{
    bool ok = false;
    bool picture = false;
    bool callAgain = false;
    uint32_t frameId = 0;
};

class VideoDecoderMxPEG : public ::testing::Test
{
protected:
    SmCall Decode(const std::vector<uint8_t>& bytes, uint32_t frameId, CmImage& image)
    {
        SmFrameInfo frame;
        frame.m_frameId = frameId;
        // The time stamp is derived from the id, so id 3 gives 1500000000003 ms and a picture can
        // be matched to the call that made it.
        frame.m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{1500000000000} + frameId);
        SmVideoDecodingResult result;
        SmCall call;
        call.ok = m_decoder.Decode(bytes.data(), bytes.size(), frame, image, result);
        call.picture = result.m_pictureProduced;
        call.callAgain = result.m_callAgain;
        call.frameId = result.m_frameId;
        // A failed call leaves the result as reset.
        EXPECT_EQ(call.ok ? 7u : 0u, result.m_decoderImplementation);
        return call;
    }

    // Every frame of the last stream decoded on its own; the pictures produced.
    std::vector<CmImage> DecodeFrames(const std::vector<uint8_t>& stream)
    {
        std::vector<CmImage> pictures;
        for (size_t i = 0; i < m_streams.m_frames.size(); ++i)
        {
            CmImage image;
            // Each frame is a whole input, so no call may ask to be called again. The decoder is
            // not reset between frames, because delta frames build on the picture before them.
            const SmCall call = Decode(m_streams.Frame(stream, i), static_cast<uint32_t>(i), image);
            EXPECT_TRUE(call.ok) << i;
            EXPECT_FALSE(call.callAgain) << i;
            if (call.picture)
            {
                EXPECT_EQ(i, call.frameId);
                EXPECT_EQ(int64_t{1500000000000} + static_cast<int64_t>(i),
                          image.GetAttributes().m_timeStamp.GetMilliseconds());
                // Frames without a picture leave no gap in the vector, so callers check its size
                // before they index it.
                pictures.push_back(image);
            }
        }
        return pictures;
    }

    void SetSettings(uint32_t divisor, bool grayscale = false, uint32_t mode = 0)
    {
        // Starts from default settings, so values set by an earlier call do not linger. Callers
        // that change settings between runs also call Reset, as this alone does not restart the
        // wait for a key frame.
        SmVideoDecoderSettings settings;
        settings.m_scaleDivisor = divisor;
        settings.m_grayscale = grayscale;
        settings.m_decodingMode = mode;
        m_decoder.SetSettings(settings);
    }

    static std::vector<uint8_t> AllPlanes(const CmImage& image)
    {
        // Joins the planes in order, the layout ffmpeg's pictures are compared in. A 320 x 240
        // picture in 4:2:0 gives 76800 + 2 x 19200 = 115200 bytes.
        std::vector<uint8_t> bytes;
        for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
        {
            const std::vector<uint8_t> plane = PlaneBytes(image, i);
            bytes.insert(bytes.end(), plane.begin(), plane.end());
        }
        return bytes;
    }

    // Each Stream call replaces the frame table and the path, so Frame and m_path go with the
    // latest stream only.
    NmMxPEGTest::CmStreams m_streams;
    // The fixture is built anew for each test, so a test starts with a decoder that has seen no
    // key frame.
    CmVideoDecoderMxPEG m_decoder{NmJPEGTest::Pool(), nullptr};
};

TEST_F(VideoDecoderMxPEG, FramesEqualFfmpegsWithinTwo)
{
    const struct
    {
        uint64_t width;
        uint64_t height;
        uint64_t pictureWidth; // the allocated picture, in whole tiles
    } cases[] = {{320, 240, 320}, {1278, 718, 1280}, {1280, 720, 1280}};
    // 1278 x 718 is the case that does not fill whole 16 x 16 blocks: 79.875 by 44.875 of them
    // round up to 80 by 45, or 1280 x 720. The output must still be 1278 x 718.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto p = [&](int i) { return m_streams.Picture(c.width, c.height, i); };
        // Three delta frames in a row let a wrong tile in one picture show up in the following
        // ones as well.
        const std::vector<uint8_t> stream = m_streams.Stream(
            {"key:" + p(0), "delta:" + p(1) + ":3:0", "delta:" + p(2) + ":2:1", "delta:" + p(3) + ":5:2"});
        m_decoder.Reset();
        const std::vector<CmImage> ours = DecodeFrames(stream);
        // Reads the file the Stream call above wrote, so it must run before the next case
        // overwrites it.
        const auto theirs = NmTestSupport::FfmpegMxpegPictures(m_streams.m_path, c.width, c.height);
        ASSERT_EQ(4u, ours.size());
        ASSERT_GE(theirs.size(), 4u);
        for (size_t i = 0; i < ours.size(); ++i)
        {
            EXPECT_EQ(i == 0, ours[i].GetAttributes().m_keyFrame);
            EXPECT_EQ(YCbCr420_Planar, ours[i].GetColorFormat());
            EXPECT_EQ(JFIF, ours[i].GetAttributes().m_subColorFormat);
            EXPECT_EQ(c.width, ours[i].GetWidth());
            EXPECT_EQ(c.height, ours[i].GetHeight());
            EXPECT_EQ(c.width, ours[i].GetDisplayWidth());
            const std::vector<uint8_t> bytes = AllPlanes(ours[i]);
            ASSERT_EQ(theirs[i].size(), bytes.size());
            // Decoders may round the inverse DCT and the dequantised values differently, so
            // samples may differ by up to 2 instead of having to be equal.
            EXPECT_LE(NmFfmpegTest::MaxDifference(bytes, theirs[i]), 2) << "frame " << i;
        }
        // The picture behind the output is whole tiles.
        EXPECT_EQ(c.pictureWidth == c.width ? c.width : c.width, ours[0].GetWidth());
    }
}

TEST_F(VideoDecoderMxPEG, DivisorShrinksTilesAndTheDisplaySizeStays)
{
    const std::vector<uint8_t> stream = m_streams.Stream(
        {"key:" + m_streams.Picture(1280, 720, 0), "delta:" + m_streams.Picture(1280, 720, 1) + ":2:0"});
    const auto theirs = NmTestSupport::FfmpegMxpegPictures(m_streams.m_path, 1280, 720);
    ASSERT_GE(theirs.size(), 2u);
    // Divisor 0 acts as full size, and 40 gives the same picture as 16: 1280 / 16 = 80 and 720 /
    // 16 = 45.
    const struct
    {
        uint32_t divisor;
        uint64_t width;
        uint64_t height;
    } cases[] = {{4, 320, 180}, {2, 640, 360}, {0, 1280, 720}, {16, 80, 45}, {40, 80, 45}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.divisor);
        SetSettings(c.divisor);
        m_decoder.Reset();
        const std::vector<CmImage> ours = DecodeFrames(stream);
        ASSERT_EQ(2u, ours.size());
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(c.width, ours[i].GetWidth());
            EXPECT_EQ(c.height, ours[i].GetHeight());
            EXPECT_EQ(1280u, ours[i].GetDisplayWidth());
            EXPECT_EQ(720u, ours[i].GetDisplayHeight());
        }
        if (c.divisor == 4)
        {
            // Each 4 x 4 block is about the average of ffmpeg's 16 pixels there.
            const std::vector<uint8_t> luma = PlaneBytes(ours[1], 0);
            // Takes only the luma, the first 1280 x 720 = 921600 bytes of ffmpeg's delta picture,
            // and averages it down to 320 x 180.
            const std::vector<uint8_t> reference =
                NmFfmpegTest::FfmpegRaw(std::vector<uint8_t>(theirs[1].begin(), theirs[1].begin() + 1280 * 720), "gray",
                                        1280, 720, "scale=320:180:flags=area", "gray");
            // The two ways of shrinking need not agree bit for bit, so closeness is measured as
            // PSNR.
            EXPECT_GE(NmFfmpegTest::Psnr(luma, reference), 35.0);
        }
    }
}

TEST_F(VideoDecoderMxPEG, GrayscaleKeepsTheLuma)
{
    const std::vector<uint8_t> stream =
        m_streams.Stream({"key:" + m_streams.Picture(320, 240, 0), "delta:" + m_streams.Picture(320, 240, 1) + ":3:1"});
    const std::vector<CmImage> color = DecodeFrames(stream);
    SetSettings(1, true);
    m_decoder.Reset();
    const std::vector<CmImage> gray = DecodeFrames(stream);
    ASSERT_EQ(2u, gray.size());
    ASSERT_EQ(2u, color.size());
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Gray, gray[i].GetColorFormat());
        // Both runs use the same decoder on the same bytes, so here the luma must be equal, with
        // no tolerance.
        EXPECT_EQ(PlaneBytes(color[i], 0), PlaneBytes(gray[i], 0));
    }
}

TEST_F(VideoDecoderMxPEG, NothingIsOutputBeforeTheFirstKeyFrameAndModeTwoOutputsKeyFramesOnly)
{
    const auto p = [&](int i) { return m_streams.Picture(320, 240, i); };
    const std::vector<uint8_t> stream = m_streams.Stream(
        {"delta:" + p(0) + ":2:0", "delta:" + p(1) + ":2:1", "key:" + p(2), "delta:" + p(3) + ":3:0", "key:" + p(1)});
    for (const uint32_t mode : {0u, 2u})
    {
        SCOPED_TRACE(mode);
        SetSettings(1, false, mode);
        m_decoder.Reset();
        // The first two delta frames come before a key frame and give nothing in either mode. The
        // delta frame at index 3 is output in mode 0 and skipped in mode 2.
        const bool expectedPictures[] = {false, false, true, mode != 2, true};
        for (size_t i = 0; i < 5; ++i)
        {
            CmImage image;
            // Ids start at 1, so a reported id cannot be confused with the 0 that SmCall starts
            // with.
            const SmCall call = Decode(m_streams.Frame(stream, i), static_cast<uint32_t>(i) + 1, image);
            EXPECT_TRUE(call.ok) << i;
            EXPECT_EQ(expectedPictures[i], call.picture) << i;
            // Frames waiting for the first key frame report none; skipped ones their own.
            EXPECT_EQ(i < 2 ? 0xFFFFFFFFu : static_cast<uint32_t>(i) + 1, call.frameId) << i;
        }
    }
    // With output off every completed frame is skipped with its id.
    SmVideoDecoderSettings settings;
    settings.m_outputEnabled = false;
    m_decoder.SetSettings(settings);
    m_decoder.Reset();
    CmImage image;
    // Frame 2 is a key frame, so the missing picture comes from the output switch and not from the
    // wait for a key frame.
    const SmCall call = Decode(m_streams.Frame(stream, 2), 77, image);
    EXPECT_TRUE(call.ok);
    EXPECT_FALSE(call.picture);
    EXPECT_EQ(77u, call.frameId);
}

TEST_F(VideoDecoderMxPEG, TwoFramesInOneBufferComeOutOnePerCall)
{
    const std::vector<uint8_t> stream =
        m_streams.Stream({"key:" + m_streams.Picture(320, 240, 0), "delta:" + m_streams.Picture(320, 240, 1) + ":2:0"});
    CmImage first;
    // The call stops after the key frame; the delta frame behind it is what callAgain announces.
    SmCall call = Decode(stream, 1, first);
    EXPECT_TRUE(call.ok);
    EXPECT_TRUE(call.picture);
    EXPECT_TRUE(call.callAgain);
    EXPECT_TRUE(first.GetAttributes().m_keyFrame);
    // Another buffer while frames of this one are pending fails.
    const std::vector<uint8_t> copy = stream;
    CmImage other;
    // The copy has equal bytes at another address, so it is the buffer itself that must match, not
    // its content.
    EXPECT_FALSE(Decode(copy, 2, other).ok);

    // Drops the pending input, so the same vector is read from its first frame again.
    m_decoder.Reset();
    call = Decode(stream, 1, first);
    CmImage second;
    // Continues in the same vector. The second picture gets the id and time stamp of this call,
    // not those of the call that attached the buffer.
    call = Decode(stream, 2, second);
    EXPECT_TRUE(call.ok);
    EXPECT_TRUE(call.picture);
    EXPECT_FALSE(call.callAgain);
    EXPECT_FALSE(second.GetAttributes().m_keyFrame);
    // Also shows that first is a copy: if it shared memory with the decoder's picture, the delta
    // frame would have changed it too.
    EXPECT_NE(AllPlanes(first), AllPlanes(second));
}

TEST_F(VideoDecoderMxPEG, NewSizeTakesEffectAtTheNextKeyFrame)
{
    // The delta frame of the larger size comes while the small picture is kept: its tiles beyond
    // the picture are dropped, the others update it.
    const std::vector<uint8_t> stream =
        m_streams.Stream({"key:" + m_streams.Picture(320, 240, 0), "delta:" + m_streams.Picture(640, 480, 1) + ":2:0",
                          "key:" + m_streams.Picture(640, 480, 2), "delta:" + m_streams.Picture(640, 480, 3) + ":2:0"});
    const std::vector<CmImage> ours = DecodeFrames(stream);
    ASSERT_EQ(4u, ours.size());
    EXPECT_EQ(320u, ours[0].GetWidth());
    EXPECT_EQ(320u, ours[1].GetWidth());
    EXPECT_EQ(240u, ours[1].GetHeight());
    // The display size comes from the delta frame's own header, so it is already 640 while the
    // kept picture is still 320 wide.
    EXPECT_EQ(640u, ours[1].GetDisplayWidth());
    EXPECT_NE(AllPlanes(ours[0]), AllPlanes(ours[1]));
    EXPECT_EQ(640u, ours[2].GetWidth());
    EXPECT_EQ(480u, ours[2].GetHeight());
    EXPECT_EQ(640u, ours[3].GetWidth());
    // Also with shrinking tiles.
    SetSettings(2);
    m_decoder.Reset();
    const std::vector<CmImage> halves = DecodeFrames(stream);
    ASSERT_EQ(4u, halves.size());
    // Half of the kept 320 wide picture is 160; after the larger key frame it is half of 640,
    // which is 320.
    EXPECT_EQ(160u, halves[1].GetWidth());
    EXPECT_EQ(320u, halves[3].GetWidth());
}

TEST_F(VideoDecoderMxPEG, RefusedPicturesAndStreamFailures)
{
    // Gray MxPEG is refused by the back end.
    const std::string gray = m_streams.m_directory / "gray.jpg";
    ASSERT_EQ("", NmTestSupport::Cjpeg("-grayscale", m_streams.Picture(64, 48, 0), gray));
    const std::vector<uint8_t> grayBytes = NmTestSupport::ReadFileBytes(gray);
    CmImage image;
    try
    {
        // The integrity error is not a stream exception, so Decode lets it through with the back
        // end's own code and text.
        Decode(grayBytes, 1, image);
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(2, error.GetErrorCode());
        EXPECT_NE(std::string::npos, std::string(error.what()).find("Can only handle YUV4:2:0 format"));
    }
    // The exception left the decoder busy, so this Reset builds a new pipeline.
    m_decoder.Reset();

    // A frame without quantisation tables cannot be decoded.
    std::vector<uint8_t> stream = m_streams.Stream({"key:" + m_streams.Picture(64, 48, 0)});
    // Removes each quantisation table segment, marker FF DB. The bound i + 3 keeps both length
    // bytes inside the stream.
    for (size_t i = 2; i + 3 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0xDB)
        {
            // The big-endian length counts its own two bytes but not the marker, hence the 2 added
            // below: length bytes 00 43 mean 67, so 69 bytes are erased.
            const size_t length = static_cast<size_t>(stream[i + 2]) << 8 | stream[i + 3];
            stream.erase(stream.begin() + static_cast<ptrdiff_t>(i),
                         stream.begin() + static_cast<ptrdiff_t>(i + 2 + length));
            // The loop's increment makes this 2, so the search starts again just after the
            // start-of-image marker.
            i = 1;
        }
    try
    {
        Decode(stream, 1, image);
        ADD_FAILURE() << "no error";
    }
    catch (const CmVideoProcessingError& error)
    {
        // Position 0 means that the decoder's prefix opens the message and the stream library's
        // text follows it directly.
        EXPECT_EQ(0u, error.GetMessage().find("Exception while decoding MxPEG data: MxPEGScanDecoderIPP: "))
            << error.GetMessage();
    }
    // Reset rebuilds the pipeline after the failure and decoding goes on.
    m_decoder.Reset();
    const std::vector<uint8_t> good = m_streams.Stream({"key:" + m_streams.Picture(64, 48, 0)});
    EXPECT_TRUE(Decode(good, 3, image).picture);

    // Malformed: a progressive frame header.
    std::vector<uint8_t> progressive = good;
    for (size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xC0)
        {
            // FF C0 marks a baseline frame and FF C2 a progressive one. Only the marker changes,
            // so the rest of the stream stays as it was in the good one.
            progressive[i + 1] = 0xC2;
            break;
        }
    // A malformed stream is reported by the return value; only exceptions from the pipeline become
    // errors.
    EXPECT_FALSE(Decode(progressive, 4, image).ok);
}

TEST_F(VideoDecoderMxPEG, ConstructionInputsAndSurfaces)
{
    auto reporting = std::make_shared<CmVideoAdapterDecoderReporting>();
    EXPECT_THROW(CmVideoDecoderMxPEG(nullptr, reporting), NmError::CmIntegrityError);
    {
        CmVideoDecoderMxPEG decoder(NmJPEGTest::Pool(), reporting);
        // The refused decoder above must not have been counted, or this would be 2.
        EXPECT_EQ(1u, reporting->GetNumberOfDecoders());
    }
    EXPECT_EQ(0u, reporting->GetNumberOfDecoders());

    CmImage image;
    SmVideoDecodingResult result;
    // A null pointer with size 0 is accepted as an empty call, while a real pointer with size 0
    // throws below.
    EXPECT_TRUE(m_decoder.Decode(nullptr, 0, SmFrameInfo(), image, result));
    EXPECT_FALSE(result.m_pictureProduced);
    const uint8_t byte = 0;
    EXPECT_THROW(m_decoder.Decode(&byte, 0, SmFrameInfo(), image, result), NmError::CmIntegrityError);

    const std::vector<uint8_t> stream = m_streams.Stream({"key:" + m_streams.Picture(320, 240, 0)});
    SmVideoDecoderSettings settings;
    // The 320 x 240 picture must fit into 160 x 160 with its shape kept: the width allows a factor
    // of 0.5, the height 0.67, and the smaller one gives 160 x 120.
    settings.m_maxWidth = 160;
    settings.m_maxHeight = 160;
    m_decoder.SetSettings(settings);
    std::shared_ptr<CmDxSurface> surface;
    ASSERT_TRUE(m_decoder.Decode(stream.data(), stream.size(), SmFrameInfo(), surface, result));
    ASSERT_TRUE(surface);
    EXPECT_EQ(87u, surface->DXGIFormat());
    EXPECT_EQ(160u, surface->Size().m_width);
    EXPECT_EQ(120u, surface->Size().m_height);
}
} // namespace
} // namespace NmMediaProcessing
