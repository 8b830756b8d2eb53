/*
 * Runs CmNvdecVideoDecoder on short streams encoded for each test and checks pictures, frame ids
 * and failures. The fixture's helpers build a decoder with its own surface pool, feed it one
 * packet per call and then drain it with empty calls. A frame's id is its packet's index, which
 * ties each picture back to its input and to ffmpeg's decode of the same stream. Other tests look
 * at the SDK decoder behind the interface, to see when it is created, kept, replaced or made
 * unhealthy, and inject CUDA faults to reach the failure paths.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/NVDECVideoDecoder.h"

#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/HardwareInformation/HardwareInformationTestSupport.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurfaceFactory.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSDKCodecTestSupport.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "TestSupport/EncodedVideo.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace NmMediaProcessing;
using namespace NmPlatform;
using NmMediaProcessing::NmNvidiaTest::BusId;
using NmMediaProcessing::NmNvidiaTest::CmNvidiaTest;
using NmMediaProcessing::NmUMCTest::Frame;
using NmMediaProcessing::NmUMCTest::PlanesMd5;
using NmTestSupport::SmEncodedStream;

namespace
{
constexpr uint8_t KindH264 = 0, KindH265 = 1, KindJpeg = 2, KindAv1 = 3;

struct SmPicture
{
    uint32_t frameId;
    std::shared_ptr<CmDxSurface> surface;
};

class NvdecVideoDecoder : public CmNvidiaTest
{
protected:
    // A new pool for each decoder, so no surfaces are shared between the decoders of a test.
    std::shared_ptr<CmDxSurfacePool> Pool()
    {
        return CmDxSurfacePool::Create(std::make_shared<CmNvidiaDxSurfaceFactory>(Entry(0), true));
    }
    std::unique_ptr<CmNvdecVideoDecoder> Decoder(uint8_t kind, const SmVideoDecoderSettings& settings,
                                                 const std::string& device = BusId(0))
    {
        auto decoder = std::make_unique<CmNvdecVideoDecoder>(device, kind, Pool(), m_reporting);
        // No SDK decoder exists yet, so this only stores the settings; the first decode call
        // creates the decoder with them.
        decoder->SetSettings(settings);
        return decoder;
    }
    // The id is the packet's place in decoding order. With B-frames the pictures come out in
    // another order, and the ids then show whether each picture kept its own frame's information.
    static SmFrameInfo FrameOf(const SmEncodedStream& stream, size_t packet)
    {
        SmFrameInfo frame = Frame(static_cast<uint32_t>(packet));
        frame.m_keyFrame = stream.m_packets[packet].key;
        return frame;
    }
    // Every packet, then the drain; every call must succeed.
    static std::vector<SmPicture> DecodeAll(ImVideoDecoder& decoder, const SmEncodedStream& stream)
    {
        std::vector<SmPicture> pictures;
        const auto call = [&](const uint8_t* data, uint64_t size, const SmFrameInfo& frame)
        {
            std::shared_ptr<CmDxSurface> surface;
            SmVideoDecodingResult result;
            // EXPECT rather than ASSERT, since the lambda returns a value and ASSERT would need a
            // void function.
            EXPECT_TRUE(decoder.Decode(data, size, frame, surface, result)) << frame.m_frameId;
            if (result.m_pictureProduced)
                pictures.push_back({result.m_frameId, surface});
            return result;
        };
        for (size_t i = 0; i < stream.m_packets.size(); ++i)
            call(stream.Data(i), stream.Size(i), FrameOf(stream, i));
        // A call without data asks for pictures still held back, one per call, until m_callAgain
        // is false. The limit of 64 ends the test if a decoder keeps asking for another call.
        for (int calls = 0; calls < 64 && call(nullptr, 0, SmFrameInfo()).m_callAgain; ++calls)
        {
        }
        return pictures;
    }
    static std::vector<uint32_t> DisplayOrder(const SmEncodedStream& stream)
    {
        return std::vector<uint32_t>(stream.m_displayOrder.begin(), stream.m_displayOrder.end());
    }
    // ffmpeg's decode of the stream as raw NV12 frames.
    static std::vector<std::vector<uint8_t>> Nv12Frames(const SmEncodedStream& stream, size_t frameBytes)
    {
        NmTestSupport::CmTempDirectory directory;
        const std::string out = directory / "frames";
        int status = -1;
        NmTestSupport::ReferenceOutput("ffmpeg -v error -y -i " + NmTestSupport::ShellQuoted(stream.m_path) +
                                           " -f rawvideo -pix_fmt nv12 " + NmTestSupport::ShellQuoted(out),
                                       {{stream.m_path}, {out}}, &status);
        EXPECT_EQ(0, status);
        const std::vector<uint8_t> all = NmTestSupport::ReadFileBytes(out);
        std::vector<std::vector<uint8_t>> frames;
        // Cuts the file into whole frames; bytes left over at the end that do not fill a frame are
        // ignored.
        for (size_t at = 0; at + frameBytes <= all.size(); at += frameBytes)
            frames.emplace_back(all.begin() + static_cast<ptrdiff_t>(at),
                                all.begin() + static_cast<ptrdiff_t>(at + frameBytes));
        return frames;
    }

    // Shared by the decoders of a test, so its count shows how many of them are alive.
    std::shared_ptr<CmVideoAdapterDecoderReporting> m_reporting = std::make_shared<CmVideoAdapterDecoderReporting>();
};

// Settings for pictures that are not BGRA or luma for the GPU but plain decoded planes: as the
// cases below show, option 2 compares with nv12 and option 1 with planar yuv420p.
SmVideoDecoderSettings ImageOutput(uint32_t option)
{
    SmVideoDecoderSettings settings;
    settings.m_gpuOutput = false;
    settings.m_outputOption = option;
    return settings;
}
} // namespace

TEST_F(NvdecVideoDecoder, DecodesEveryCodecFrameExactWithEachFramesInformation)
{
    // The last member is the format in which ffmpeg hashes its own frames, so it must have the
    // same plane layout as the decoder's output. JPEG uses yuvj420p because its samples are full
    // range and ffmpeg must not rescale them. The streams with `-bf 2` have pictures whose display
    // order differs from their packet order.
    struct SmCase
    {
        uint8_t kind;
        std::string encode, format;
        uint32_t option;
        std::string pixelFormat;
    } cases[] = {
        {KindH264, "-c:v libx264 -profile:v main -bf 2 -g 50", "h264", 2, "nv12"},
        {KindH264, "-c:v libx264 -profile:v main -bf 2 -g 50", "h264", 1, "yuv420p"},
        {KindH265, "-c:v libx265 -x265-params log-level=none -bf 2", "hevc", 2, "nv12"},
        {KindAv1, "-c:v libaom-av1 -cpu-used 8 -g 8", "obu", 2, "nv12"},
        {KindJpeg, "-c:v mjpeg", "mjpeg", 1, "yuvj420p"},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.format + " " + c.pixelFormat);
        const auto stream = NmTestSupport::EncodeTestStream("64x48", 8, c.encode, c.format);
        auto decoder = Decoder(c.kind, ImageOutput(c.option));
        const std::vector<SmPicture> pictures = DecodeAll(*decoder, *stream);
        std::vector<uint32_t> ids;
        std::vector<std::string> sums;
        for (const SmPicture& picture : pictures)
        {
            ids.push_back(picture.frameId);
            sums.push_back(PlanesMd5(picture.surface->CopyToImage(false)));
            // Frame derives the time from the id, so a picture carrying another frame's time fails
            // here even if its pixels are right.
            EXPECT_EQ(Frame(picture.frameId).m_timeStamp, picture.surface->TimeStamp()) << picture.frameId;
        }
        EXPECT_EQ(DisplayOrder(*stream), ids) << "each picture with its own frame's id";
        EXPECT_EQ(NmTestSupport::FrameMd5s(stream->m_path, c.pixelFormat), sums);
        // The decoder of the previous case was destroyed at the end of its loop pass and must have
        // been counted out.
        EXPECT_EQ(1u, m_reporting->GetNumberOfDecoders());
    }
    EXPECT_EQ(0u, m_reporting->GetNumberOfDecoders());
}

TEST_F(NvdecVideoDecoder, GpuPicturesAreTheKernelsBgraOrTheLuma)
{
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 3, "-c:v libx264 -bf 0", "h264");
    // A 64 x 48 NV12 frame has 48 luma rows and 24 chroma rows of 64 bytes, 64 * 72 = 4608 in all.
    const auto frames = Nv12Frames(*stream, 64 * 72);
    ASSERT_EQ(3u, frames.size());
    for (const bool grayscale : {false, true})
    {
        SCOPED_TRACE(grayscale);
        // Output to the GPU is left at its default here; only the grayscale flag differs between
        // the passes.
        SmVideoDecoderSettings settings;
        settings.m_grayscale = grayscale;
        auto decoder = Decoder(KindH264, settings);
        const std::vector<SmPicture> pictures = DecodeAll(*decoder, *stream);
        ASSERT_EQ(3u, pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i)
        {
            const CmImage image = pictures[i].surface->CopyToImage(false);
            const auto& plane = image.Allocator().GetPlane(0);
            ASSERT_EQ(grayscale ? 1u : 4u, plane.GetPixelStride());
            // ffmpeg writes frames in display order while the id counts packets. The index fits
            // only because `-bf 0` makes both orders the same.
            const std::vector<uint8_t>& nv12 = frames[pictures[i].frameId];
            for (uint32_t y = 0; y < 48; ++y)
                for (uint32_t x = 0; x < 64; ++x)
                {
                    const uint8_t* pixel = plane.GetData() + y * plane.GetRowStride() + x * plane.GetPixelStride();
                    const int32_t luma = nv12[y * 64 + x];
                    if (grayscale)
                    {
                        ASSERT_EQ(luma, pixel[0]) << x << "," << y;
                        continue;
                    }
                    // BT.601 video range, integer arithmetic.
                    const int32_t d = nv12[64 * 48 + (y / 2) * 64 + (x / 2) * 2] - 128;
                    const int32_t e = nv12[64 * 48 + (y / 2) * 64 + (x / 2) * 2 + 1] - 128;
                    // 4640 is 298 * 16 less 128, which takes off the black level and adds half a
                    // unit for rounding. With neutral chroma, luma 16 gives 128 >> 8 = 0 and luma
                    // 235 gives 65390 >> 8 = 255.
                    const int32_t l = 298 * luma - 4640;
                    const auto clamp = [](int32_t v) { return std::clamp(v >> 8, 0, 255); };
                    ASSERT_EQ(clamp(l + 516 * d), pixel[0]) << x << "," << y;
                    ASSERT_EQ(clamp(l - 100 * d - 208 * e), pixel[1]) << x << "," << y;
                    ASSERT_EQ(clamp(l + 409 * e), pixel[2]) << x << "," << y;
                    ASSERT_EQ(255, pixel[3]);
                }
        }
    }
}

TEST_F(NvdecVideoDecoder, ABoxScalesWithNppOrTheKernels)
{
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 1, "-c:v libx264", "h264");
    const auto full = Nv12Frames(*stream, 64 * 72);
    ASSERT_EQ(1u, full.size());
    std::vector<std::vector<uint8_t>> lumas;
    // NPP runs first, so lumas[0] is its result and lumas[1] that of the kernels.
    for (const int use : {1, 0})
    {
        SCOPED_TRACE(use);
        NmTestSupport::CmDeveloperRegistry registry;
        // Written before the decoder is made, so that the choice is in place when it is read.
        registry.Write({"NvidiaScaling-UseNPP=dword:" + std::to_string(use)});
        SmVideoDecoderSettings settings = ImageOutput(2);
        // Exactly half of each side, which keeps the expected filter positions the same for each
        // pixel.
        settings.m_maxWidth = 32;
        settings.m_maxHeight = 24;
        auto decoder = Decoder(KindH264, settings);
        const std::vector<SmPicture> pictures = DecodeAll(*decoder, *stream);
        ASSERT_EQ(1u, pictures.size());
        const CmImage image = pictures[0].surface->CopyToImage(false);
        ASSERT_EQ(32u, image.GetWidth());
        ASSERT_EQ(24u, image.GetHeight());
        EXPECT_EQ(64u, image.GetDisplayWidth()) << "the decoded size";
        const auto& plane = image.Allocator().GetPlane(0);
        std::vector<uint8_t> luma;
        // Copied row by row, because the plane's row stride may be larger than the 32 bytes of a
        // row.
        for (uint32_t y = 0; y < 24; ++y)
            luma.insert(luma.end(), plane.GetData() + y * plane.GetRowStride(),
                        plane.GetData() + y * plane.GetRowStride() + 32);
        lumas.push_back(luma);
    }
    // Super-sampling by 2 is the mean of each 2 x 2 block.
    std::vector<uint8_t> means;
    for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 0; x < 32; ++x)
        {
            const auto at = [&](uint32_t dx, uint32_t dy) { return full[0][(2 * y + dy) * 64 + 2 * x + dx]; };
            // Adding 2 before the division rounds halves up: 10, 10, 11 and 11 sum to 42, and 44 /
            // 4 gives 11, not 10.
            means.push_back(static_cast<uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4));
        }
    EXPECT_EQ(means, lumas[0]) << "NPP";
    // The scaling kernel samples the texture at u = x / 32 of 64 texels with linear filtering:
    // at 2x - 0.5, halfway between texels 2x - 1 and 2x (clamped at the edge), in float weights
    // as the texture unit gives them, stored as trunc(s * 255).
    std::vector<uint8_t> filtered;
    for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 0; x < 32; ++x)
        {
            // Clamps like the texture unit at the edge. For x = 0 the left column is -1 and reads
            // column 0, so that column counts twice.
            const auto texel = [&](int64_t column, int64_t row)
            {
                const auto clamp = [](int64_t value, int64_t size)
                { return std::min(std::max(value, int64_t{0}), size - 1); };
                return full[0][clamp(row, 48) * 64 + clamp(column, 64)] / 255.0f;
            };
            const int64_t i = 2 * int64_t{x} - 1;
            const int64_t j = 2 * int64_t{y} - 1;
            const float s =
                0.25f * texel(i, j) + 0.25f * texel(i + 1, j) + 0.25f * texel(i, j + 1) + 0.25f * texel(i + 1, j + 1);
            // The product is formed in double and then cut off, not rounded: s = 0.5 gives 127.5
            // and is stored as 127.
            filtered.push_back(static_cast<uint8_t>(static_cast<double>(s) * 255.0));
        }
    EXPECT_EQ(filtered, lumas[1]) << "the kernels";
}

TEST_F(NvdecVideoDecoder, FramesBeforeTheFirstKeyFrameAndIntraOnlyModeSkipTheParser)
{
    // Key frames are packets 0 and 3. The four reference frames make the decode surface count
    // below differ from that of intra-only mode.
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 6, "-c:v libx264 -bf 0 -g 3 -refs 4", "h264");
    auto decoder = Decoder(KindH264, ImageOutput(2));
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    // Starting with packet 1, which needs a key frame that was not given, must succeed without a
    // picture; the caller is not told of a failure.
    ASSERT_TRUE(decoder->Decode(stream->Data(1), stream->Size(1), FrameOf(*stream, 1), surface, result));
    EXPECT_FALSE(result.m_pictureProduced);
    EXPECT_EQ(0u, decoder->SdkDecoder()->DecodeSurfaceCount()) << "nothing reached the parser";
    ASSERT_TRUE(decoder->Decode(stream->Data(0), stream->Size(0), FrameOf(*stream, 0), surface, result));
    EXPECT_EQ(4u + 2, decoder->SdkDecoder()->DecodeSurfaceCount()) << "num_ref_frames + 2";

    SmVideoDecoderSettings intra = ImageOutput(2);
    // Mode 2 decodes key frames alone. No references have to be kept, so two decode surfaces are
    // enough in place of the six above.
    intra.m_decodingMode = 2;
    auto keys = Decoder(KindH264, intra);
    const std::vector<SmPicture> pictures = DecodeAll(*keys, *stream);
    EXPECT_EQ((std::vector<uint32_t>{0, 3}), (std::vector<uint32_t>{pictures[0].frameId, pictures[1].frameId}));
    EXPECT_EQ(2u, pictures.size());
    EXPECT_EQ(2u, keys->SdkDecoder()->CreationInfo().ulNumDecodeSurfaces);
    EXPECT_EQ(1u, keys->SdkDecoder()->CreationInfo().ulIntraDecodeOnly);
}

TEST_F(NvdecVideoDecoder, FramesWithoutTimeAreDecodedButNotOutputAndDoNotStall)
{
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 6, "-c:v libx264 -profile:v main -bf 2", "h264");
    auto decoder = Decoder(KindH264, ImageOutput(2));
    std::vector<uint32_t> ids;
    const auto call = [&](const uint8_t* data, uint64_t size, SmFrameInfo frame)
    {
        std::shared_ptr<CmDxSurface> surface;
        SmVideoDecodingResult result;
        EXPECT_TRUE(decoder->Decode(data, size, frame, surface, result));
        if (result.m_pictureProduced)
            ids.push_back(result.m_frameId);
        return result.m_callAgain;
    };
    for (size_t i = 0; i < stream->m_packets.size(); ++i)
    {
        SmFrameInfo frame = FrameOf(*stream, i);
        // Only the output of this frame is suppressed. It must still be decoded, since later
        // pictures may refer to it.
        if (i == 1)
            frame.m_timeStamp = NmTimeStamp::CmTimeStamp();
        call(stream->Data(i), stream->Size(i), frame);
    }
    // Stops at the first call that does not ask for another. If the withheld picture ended the
    // drain early, the pictures behind it would be missing from the ids.
    while (call(nullptr, 0, SmFrameInfo()))
    {
    }
    std::vector<uint32_t> expected = DisplayOrder(*stream);
    expected.erase(std::find(expected.begin(), expected.end(), 1u));
    EXPECT_EQ(expected, ids);
}

TEST_F(NvdecVideoDecoder, NvdecFailuresFailEveryLaterCall)
{
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 3, "-c:v libx264 -bf 0", "h264");
    // Each case breaks one NVDEC call. Failures while decoding, mapping or creating the decoder
    // leave it unhealthy for good, while those of the parser fail the call alone.
    struct SmCase
    {
        EmCudaCall call;
        int32_t status;
        bool lasting; // the decoder is unhealthy after it
    } cases[] = {
        {EmCudaCall::CuvidDecodePicture, CUDA_ERROR_INVALID_HANDLE, true},
        {EmCudaCall::CuvidMapVideoFrame, CUDA_ERROR_UNKNOWN, true},
        {EmCudaCall::CuvidCreateDecoder, CUDA_ERROR_INVALID_VALUE, true},
        // A parser that cannot be made fails the call instead of passing for a decode.
        {EmCudaCall::CuvidCreateVideoParser, CUDA_ERROR_OUT_OF_MEMORY, false},
        {EmCudaCall::CuvidParseVideoData, CUDA_ERROR_UNKNOWN, false},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.call));
        auto decoder = Decoder(KindH264, ImageOutput(2));
        // Injected before the first decode call, which is the one that makes the parser and the
        // NVDEC decoder, so the creation calls can be hit too.
        CmCudaFaults::Inject(c.call, c.status);
        std::shared_ptr<CmDxSurface> surface;
        SmVideoDecodingResult result;
        EXPECT_FALSE(decoder->Decode(stream->Data(0), stream->Size(0), FrameOf(*stream, 0), surface, result));
        EXPECT_EQ(!c.lasting, decoder->SdkDecoder()->IsHealthy());
        if (c.lasting)
        {
            EXPECT_FALSE(decoder->Decode(stream->Data(0), stream->Size(0), FrameOf(*stream, 0), surface, result));
        }
        // Clears the runtime's last error, which would otherwise carry over into the next case.
        cudaGetLastError();
    }
}

TEST_F(NvdecVideoDecoder, ANewResolutionFailsBeforeParsing)
{
    const auto small = NmTestSupport::EncodeTestStream("64x48", 1, "-c:v libx264", "h264");
    const auto large = NmTestSupport::EncodeTestStream("96x64", 1, "-c:v libx264", "h264");
    auto decoder = Decoder(KindH264, ImageOutput(2));
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    ASSERT_TRUE(decoder->Decode(small->Data(0), small->Size(0), FrameOf(*small, 0), surface, result));
    // The packet is refused for its new size, yet the decoder stays healthy: this is a sign for
    // the owner to build another one, not a fault of NVDEC.
    EXPECT_FALSE(decoder->Decode(large->Data(0), large->Size(0), FrameOf(*large, 0), surface, result));
    EXPECT_TRUE(decoder->SdkDecoder()->IsHealthy()) << "the stream rebuilds the decoder";
}

TEST_F(NvdecVideoDecoder, ADeferredResetWaitsForTheNextKeyFrame)
{
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 6, "-c:v libx264 -bf 0 -g 3", "h264");
    SmVideoDecoderSettings settings = ImageOutput(2);
    // With this flag Reset does not act at once but waits for the next key frame.
    settings.m_flag2 = true;
    auto decoder = Decoder(KindH264, settings);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < stream->m_packets.size(); ++i)
    {
        // Packets 1 and 2 are not key frames. An immediate reset would have them skipped until
        // packet 3, and ids 1 and 2 would be missing. There is no drain, so each picture must also
        // come out within these six calls.
        if (i == 1)
            decoder->Reset();
        std::shared_ptr<CmDxSurface> surface;
        SmVideoDecodingResult result;
        ASSERT_TRUE(decoder->Decode(stream->Data(i), stream->Size(i), FrameOf(*stream, i), surface, result));
        if (result.m_pictureProduced)
            ids.push_back(result.m_frameId);
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), ids) << "pictures go on until the key frame resets";
}

TEST_F(NvdecVideoDecoder, SettingsRecreateTheSdkDecoderOnlyWhenTheyMust)
{
    // The null pool is refused before the decoder is counted, so the count stays at 0.
    EXPECT_THROW(CmNvdecVideoDecoder(BusId(0), KindH264, nullptr, m_reporting), NmError::CmIntegrityError);
    EXPECT_EQ(0u, m_reporting->GetNumberOfDecoders());
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 2, "-c:v libx264 -bf 0", "h264");
    auto decoder = Decoder(KindH264, ImageOutput(2));
    decoder->SetMinimumOutputTime(Frame(1).m_timeStamp); // before the first decode: no effect
    EXPECT_TRUE(decoder->IsNvidiaDecoder());
    EXPECT_FALSE(decoder->CanDecodeToImage());
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    // Returns the SDK decoder's address after a decode, so that equal addresses mean it was kept.
    const auto decode = [&](size_t packet)
    {
        EXPECT_TRUE(
            decoder->Decode(stream->Data(packet), stream->Size(packet), FrameOf(*stream, packet), surface, result));
        return decoder->SdkDecoder();
    };
    const CmNvidiaSDKVideoDecoder* first = decode(0);
    EXPECT_TRUE(result.m_pictureProduced) << "no minimum output time";
    EXPECT_EQ(first, decode(1));
    SmVideoDecoderSettings boxed = decoder->GetSettings();
    boxed.m_maxWidth = 32;
    decoder->SetSettings(boxed);
    EXPECT_EQ(first, decode(0)) << "a box alone keeps the decoder";
    SmVideoDecoderSettings other = boxed;
    // Another output option does require a new SDK decoder, but Reset hands the new settings to
    // the present one and clears the mark before a decode can act on it.
    other.m_outputOption = 1;
    decoder->SetSettings(other);
    decoder->Reset();
    EXPECT_EQ(first, decode(0)) << "a reset cancels the recreation";
    decoder->SetSettings(ImageOutput(2));
    // The addresses are sure to differ, because CreateDecoder builds the new decoder while the old
    // one is still alive.
    EXPECT_NE(first, decode(0));

    CmDebugOutputCapture output;
    // No device has this id, so binding throws inside the first decode call. The error goes to the
    // debugger output, the call returns false, and the half-made SDK decoder is dropped, which
    // leaves the null checked at the end.
    auto unknown = Decoder(KindH264, ImageOutput(2), "00000000:09:00.0");
    EXPECT_FALSE(unknown->Decode(stream->Data(0), stream->Size(0), FrameOf(*stream, 0), surface, result));
    EXPECT_NE(std::string::npos, output.GetText().find(": Device ID: 00000000:09:00.0 - Error binding"))
        << output.GetText();
    EXPECT_EQ(nullptr, unknown->SdkDecoder());
}
