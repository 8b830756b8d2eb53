/*
 * Runs the decoder on files made by cjpeg and ffmpeg and compares its planes with what djpeg and
 * ffmpeg decode from the same files. A fixture supplies the source picture, the file maker and a
 * decoder without reporting. The remaining tests cover truncated and refused pictures, calls that
 * produce no picture, the decoder count and the format and size of pool surfaces. Settings stay in
 * the fixture's decoder until they are replaced, so tests set them before decoding when they need
 * other than the defaults.
 */
#include "MediaProcessing/Video/VideoCodecJPEG/VideoDecoderJPEG.h"

#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/VideoCodecJPEG/JPEGTestSupport.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/FitToBox.h"
#include "Primitives/Common/GenericError.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/JpegFiles.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace NmMediaProcessing
{
namespace
{
using NmJPEGTest::PlaneBytes;
using NmJPEGTest::Region;

// GoogleTest builds a new fixture for each test, so the directory and the decoder, with its
// settings and reused picture, are not carried from one test to another.
class VideoDecoderJPEG : public ::testing::Test
{
protected:
    // Neither 100 nor 75 is a multiple of 16, so decoding this picture always involves padding and
    // the crop. The odd height also exercises the rounding of halved chroma. A failure here skips
    // the test body.
    void SetUp() override { ASSERT_EQ("", NmTestSupport::MakeTestPpm(m_directory / "in.ppm", 100, 75)); }

    // A cjpeg file of the test picture, or ffmpeg's when `arguments` starts with "ffmpeg:".
    std::string Make(const std::string& name, const std::string& arguments)
    {
        const std::string path = m_directory / name;
        // The prefix is 7 characters long, and what follows it is passed to ffmpeg as the pixel
        // format.
        if (arguments.rfind("ffmpeg:", 0) == 0)
        {
            int status = -1;
            const std::string said = NmTestSupport::ReferenceOutput(
                "ffmpeg -v error -y -i " + NmTestSupport::ShellQuoted(m_directory / "in.ppm") + " -pix_fmt " +
                    arguments.substr(7) + " " + NmTestSupport::ShellQuoted(path) + " 2>&1",
                {{m_directory / "in.ppm"}, {path}}, &status);
            // EXPECT and not ASSERT, because the ASSERT macros return without a value and can't be
            // used in a function that returns a string. A failure is recorded and the path is
            // still returned.
            EXPECT_EQ(0, status) << said;
        }
        else
            EXPECT_EQ("", NmTestSupport::Cjpeg(arguments, m_directory / "in.ppm", path));
        return path;
    }

    // Gives the frame a fixed id and time stamp, which the tests look for in the result and in the
    // image attributes.
    bool DecodeFile(const std::string& path, CmImage& image, SmVideoDecodingResult& result)
    {
        const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(path);
        SmFrameInfo frame;
        frame.m_frameId = 42;
        frame.m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{1700000000123});
        return m_decoder.Decode(bytes.data(), bytes.size(), frame, image, result);
    }

    // Starts from default settings, so whatever else an earlier call had changed is undone as
    // well.
    void SetDivisor(uint32_t divisor, bool grayscale = false)
    {
        SmVideoDecoderSettings settings;
        settings.m_scaleDivisor = divisor;
        settings.m_grayscale = grayscale;
        m_decoder.SetSettings(settings);
    }

    NmTestSupport::CmTempDirectory m_directory;
    CmVideoDecoderJPEG m_decoder{NmJPEGTest::Pool(), nullptr};
};

// Luma has to equal djpeg's byte for byte at every divisor. Chroma is compared with ffmpeg at full
// size alone and may differ by 2, as the two decoders don't round alike.
TEST_F(VideoDecoderJPEG, LumaEqualsDjpegAndChromaFfmpegAtEveryDivisor)
{
    const struct
    {
        const char* arguments;
        color_format_t format;
        const char* ffmpegFormat; // nullptr: gray
    } cases[] = {
        {"", YCbCr420_Planar, "yuvj420p"},
        {"-sample 2x1", YCbCr422_Planar, "yuvj422p"},
        {"-sample 1x1", YCbCr444_Planar, "yuvj444p"},
        {"-grayscale", Gray, nullptr},
        {"ffmpeg:yuvj420p", YCbCr420_Planar, "yuvj420p"},
    };
    // Sizes by divisor: the padded 112 x 80 divided, less the divided padding.
    const struct
    {
        // At divisor 2, 112 x 80 becomes 56 x 40 and the padding of 12 and 5 becomes 6 and 3,
        // leaving 50 x 37. The last row shows that an unsupported divisor such as 3 is decoded at
        // 1/8.
        uint32_t divisor;
        uint64_t width;
        uint64_t height;
        const char* scale;
    } scales[] = {{1, 100, 75, "1/1"}, {2, 50, 37, "1/2"}, {4, 25, 18, "1/4"}, {8, 12, 9, "1/8"}, {3, 12, 9, "1/8"}};
    int index = 0;
    for (const auto& c : cases)
    {
        const std::string path = Make("case" + std::to_string(index++) + ".jpg", c.arguments);
        for (const auto& s : scales)
        {
            SCOPED_TRACE(std::string(c.arguments) + " divisor " + std::to_string(s.divisor));
            SetDivisor(s.divisor);
            CmImage image;
            SmVideoDecodingResult result;
            // The same decoder goes through all layouts and sizes in turn, so its reused picture
            // memory is also tested across changes of format and size.
            ASSERT_TRUE(DecodeFile(path, image, result));
            EXPECT_TRUE(result.m_pictureProduced);
            EXPECT_EQ(42u, result.m_frameId);
            EXPECT_EQ(7u, result.m_decoderImplementation);
            EXPECT_FALSE(result.m_callAgain);
            ASSERT_EQ(c.format, image.GetColorFormat());
            ASSERT_EQ(s.width, image.GetWidth());
            ASSERT_EQ(s.height, image.GetHeight());
            EXPECT_EQ(s.width, image.GetDisplayWidth());
            EXPECT_EQ(JFIF, image.GetAttributes().m_subColorFormat);
            EXPECT_TRUE(image.GetAttributes().m_keyFrame);
            EXPECT_FALSE(image.GetAttributes().m_invalid);
            EXPECT_EQ(1700000000123, image.GetAttributes().m_timeStamp.GetMilliseconds());

            const NmTestSupport::SmRawPicture reference =
                NmTestSupport::Djpeg(std::string("-grayscale -scale ") + s.scale, path);
            // djpeg rounds reduced sizes up where the decoder drops partly padded samples: 100 / 8
            // gives 13 columns there and 12 here. The reference may thus be larger, and just the
            // common part is compared.
            ASSERT_GE(reference.width, s.width);
            EXPECT_EQ(Region(reference.bytes, reference.width, s.width, s.height), PlaneBytes(image, 0));
        }
        // A gray picture has no chroma planes, so the luma check above covers it.
        if (c.ffmpegFormat != nullptr)
        {
            SetDivisor(1);
            CmImage image;
            SmVideoDecodingResult result;
            ASSERT_TRUE(DecodeFile(path, image, result));
            std::vector<uint8_t> ours;
            // Joined in the order Y, Cb, Cr to match the raw planar output of ffmpeg.
            for (uint64_t plane = 0; plane < 3; ++plane)
            {
                const std::vector<uint8_t> bytes = PlaneBytes(image, plane);
                ours.insert(ours.end(), bytes.begin(), bytes.end());
            }
            const std::vector<uint8_t> theirs = NmFfmpegTest::FfmpegDecode(path, c.ffmpegFormat);
            // For 4:2:0 both sides hold 100 * 75 + 2 * 50 * 38 = 11300 bytes, so the crop has to
            // round the odd height up in the chroma planes.
            ASSERT_EQ(theirs.size(), ours.size()) << c.arguments;
            EXPECT_LE(NmFfmpegTest::MaxDifference(ours, theirs), 2) << c.arguments;
        }
    }
}

// Covers what the previous test leaves out, chroma at reduced size. Exact equality can't be asked
// for here, so the Cb plane is held to a minimum signal-to-noise ratio.
TEST_F(VideoDecoderJPEG, ReducedChromaFollowsFfmpegsLowResolutionDecoding)
{
    const struct
    {
        const char* arguments;
        const char* pixelFormat;
        uint64_t chromaShift; // of the height
    } cases[] = {{"", "yuvj420p", 1}, {"-sample 2x1", "yuvj422p", 0}, {"-sample 1x1", "yuvj444p", 0}};
    int index = 0;
    for (const auto& c : cases)
    {
        const std::string path = Make("r" + std::to_string(index++) + ".jpg", c.arguments);
        for (const int lowres : {1, 2, 3})
        {
            SCOPED_TRACE(std::string(c.arguments) + " lowres " + std::to_string(lowres));
            // The lowres value is an exponent: 1, 2 and 3 stand for the divisors 2, 4 and 8.
            SetDivisor(1u << lowres);
            CmImage image;
            SmVideoDecodingResult result;
            ASSERT_TRUE(DecodeFile(path, image, result));
            // ffmpeg's reduced size, rounded up: lowres 3 gives 13 x 10, where the decoder gives
            // 12 x 9.
            const uint64_t width = (100 + (1u << lowres) - 1) >> lowres;
            const uint64_t height = (75 + (1u << lowres) - 1) >> lowres;
            int status = -1;
            NmTestSupport::ReferenceOutput("ffmpeg -v error -y -lowres " + std::to_string(lowres) + " -i " +
                                               NmTestSupport::ShellQuoted(path) + " -f rawvideo -pix_fmt " +
                                               c.pixelFormat + " " +
                                               NmTestSupport::ShellQuoted(m_directory / "low.yuv"),
                                           {{path}, {m_directory / "low.yuv"}}, &status);
            ASSERT_EQ(0, status);
            const std::vector<uint8_t> theirs = NmTestSupport::ReadFileBytes(m_directory / "low.yuv");
            const auto& cb = image.Allocator().GetPlane(1);
            // 4:2:2 halves the width but not the height, so chromaShift can't tell it from 4:4:4
            // and its cjpeg argument is compared instead.
            const uint64_t chromaWidth =
                c.chromaShift == 1 || std::string(c.arguments) == "-sample 2x1" ? (width + 1) / 2 : width;
            const uint64_t chromaHeight = (height + c.chromaShift) >> c.chromaShift;
            // Confirms the sizes worked out above before they are used as offsets. For 4:2:0 at
            // lowres 3 the file holds 13 * 10 + 2 * 7 * 5 = 200 bytes.
            ASSERT_EQ(theirs.size(), width * height + 2 * chromaWidth * chromaHeight);
            // Cb starts right behind the luma plane in the raw file.
            const std::vector<uint8_t> theirCb(theirs.begin() + static_cast<ptrdiff_t>(width * height),
                                               theirs.begin() +
                                                   static_cast<ptrdiff_t>(width * height + chromaWidth * chromaHeight));
            // Both planes are cut to the size of the decoder's Cb plane, since ffmpeg's can be
            // larger by the rounding.
            const std::vector<uint8_t> ours =
                Region(PlaneBytes(image, 1), cb.GetWidth(), cb.GetWidth(), cb.GetHeight());
            const std::vector<uint8_t> reference = Region(theirCb, chromaWidth, cb.GetWidth(), cb.GetHeight());
            // ffmpeg's reduced IDCTs round differently from libjpeg's (about 31 to 40 dB on the
            // pattern even where no chroma is halved); a misplaced or mis-scaled plane lies far below.
            EXPECT_GE(NmFfmpegTest::Psnr(ours, reference), 30.0);
        }
    }
}

// A picture whose data ends early counts as decoded: the call gives true, the size is the full one
// and m_invalid is the sole sign of the damage.
TEST_F(VideoDecoderJPEG, FileCutInItsScanGivesAFlaggedPicture)
{
    std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(Make("whole.jpg", ""));
    // Half of the file still contains the complete header, so ReadHeader succeeds and the data
    // runs out in ReadData.
    bytes.resize(bytes.size() / 2);
    const std::string cut = m_directory / "cut.jpg";
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // djpeg is run first to show that the cut file still yields a picture there, with a warning.
    std::string said;
    EXPECT_FALSE(NmTestSupport::Djpeg("", cut, &said).bytes.empty());
    EXPECT_NE(std::string::npos, said.find("Premature end of JPEG file")) << said;

    CmImage image;
    SmVideoDecodingResult result;
    ASSERT_TRUE(DecodeFile(cut, image, result));
    EXPECT_TRUE(result.m_pictureProduced);
    EXPECT_TRUE(image.GetAttributes().m_invalid);
    EXPECT_EQ(100u, image.GetWidth());
    EXPECT_EQ(75u, image.GetHeight());
}

// Refused pictures must leave m_pictureProduced unset as well as return false, since the surface
// overload looks at both.
TEST_F(VideoDecoderJPEG, RgbAndOtherSamplingsGiveFalse)
{
    // -rgb is refused for lack of a supported destination, yet decodes with grayscale because a
    // single plane is then asked for. 4x1 and 1x2 are none of the three accepted samplings and
    // fail right after the header.
    const struct
    {
        const char* arguments;
        bool grayscale;
        bool decoded;
    } cases[] = {
        {"-rgb", false, false},        {"-rgb", true, true},        {"-sample 4x1", false, false},
        {"-sample 1x2", false, false}, {"-grayscale", false, true},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.arguments) + (c.grayscale ? " grayscale" : ""));
        const std::string path = Make("f" + std::to_string(index++) + ".jpg", c.arguments);
        SetDivisor(1, c.grayscale);
        CmImage image;
        SmVideoDecodingResult result;
        EXPECT_EQ(c.decoded, DecodeFile(path, image, result));
        EXPECT_EQ(c.decoded, result.m_pictureProduced);
        if (c.decoded)
        {
            EXPECT_EQ(Gray, image.GetColorFormat());
        }
    }
    CmImage image;
    SmVideoDecodingResult result;
    // Without a 0xFF byte there is no JPEG marker, so reading the header fails.
    const std::vector<uint8_t> noise(300, 0x33);
    EXPECT_FALSE(m_decoder.Decode(noise.data(), noise.size(), SmFrameInfo(), image, result));
}

// None of these calls gets as far as decoding, which is why the image is still invalid at the end.
TEST_F(VideoDecoderJPEG, CallsWithoutAPicture)
{
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(Make("a.jpg", ""));
    CmImage image;
    SmVideoDecodingResult result;
    SmFrameInfo frame;
    frame.m_frameId = 9;
    // Null data returns before the frame id is copied, so the result keeps the id that its Reset
    // leaves, 0xFFFFFFFF, and not 9.
    EXPECT_TRUE(m_decoder.Decode(nullptr, 0, frame, image, result));
    EXPECT_FALSE(result.m_pictureProduced);
    EXPECT_EQ(0xFFFFFFFFu, result.m_frameId);
    EXPECT_EQ(7u, result.m_decoderImplementation);
    try
    {
        // The pointer is valid here, so the zero length is what raises the error.
        m_decoder.Decode(bytes.data(), 0, frame, image, result);
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(3, error.GetErrorCode());
        EXPECT_NE(std::string::npos,
                  std::string(error.what()).find("Invalid source data length for non-NULL source data"));
    }
    SmVideoDecoderSettings settings;
    settings.m_outputEnabled = false;
    m_decoder.SetSettings(settings);
    // With output disabled the frame's own id comes back, unlike for null data.
    EXPECT_TRUE(m_decoder.Decode(bytes.data(), bytes.size(), frame, image, result));
    EXPECT_FALSE(result.m_pictureProduced);
    EXPECT_EQ(9u, result.m_frameId);
    EXPECT_FALSE(image.IsValid());
}

TEST_F(VideoDecoderJPEG, ConstructionChecksThePoolAndCountsTheDecoder)
{
    auto reporting = std::make_shared<CmVideoAdapterDecoderReporting>();
    // The pool is checked before the decoder is reported, so the count must still be 0 after the
    // throw.
    EXPECT_THROW(CmVideoDecoderJPEG(nullptr, reporting), NmError::CmIntegrityError);
    EXPECT_EQ(0u, reporting->GetNumberOfDecoders());
    {
        // The inner scope ends the decoder's life, so that the count can be seen to fall again.
        CmVideoDecoderJPEG decoder(NmJPEGTest::Pool(), reporting);
        EXPECT_EQ(1u, reporting->GetNumberOfDecoders());
        EXPECT_FALSE(decoder.IsNvidiaDecoder());
        EXPECT_TRUE(decoder.CanDecodeToImage());
    }
    EXPECT_EQ(0u, reporting->GetNumberOfDecoders());
}

// Uses the surface overload, which decodes to an image first and then fills a surface from the
// pool.
TEST_F(VideoDecoderJPEG, SurfacesAreR8ForGrayAndBgraFittedIntoTheBox)
{
    const struct
    {
        const char* arguments;
        // The second case limits the height alone, and the picture is expected to keep its 100 x
        // 75.
        int32_t boxWidth;
        int32_t boxHeight;
        // DXGI_FORMAT values: 61 is R8_UNORM and 87 is B8G8R8A8_UNORM.
        uint32_t format;
        uint64_t width;
        uint64_t height;
    } cases[] = {
        {"-grayscale", -1, -1, 61, 100, 75},
        {"", -1, 300, 87, 100, 75},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> bytes =
            NmTestSupport::ReadFileBytes(Make("s" + std::to_string(index++) + ".jpg", c.arguments));
        SmVideoDecoderSettings settings;
        settings.m_maxWidth = c.boxWidth;
        settings.m_maxHeight = c.boxHeight;
        m_decoder.SetSettings(settings);
        std::shared_ptr<CmDxSurface> surface;
        SmVideoDecodingResult result;
        ASSERT_TRUE(m_decoder.Decode(bytes.data(), bytes.size(), SmFrameInfo(), surface, result));
        // Checked apart from the return value, because Decode can give true without setting a
        // surface.
        ASSERT_TRUE(surface);
        EXPECT_EQ(c.format, surface->DXGIFormat());
        EXPECT_EQ(c.width, surface->Size().m_width);
        EXPECT_EQ(c.height, surface->Size().m_height);
    }
    // Into a box, the surface takes the fitted size.
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(Make("box.jpg", ""));
    SmVideoDecoderSettings settings;
    settings.m_maxWidth = 200;
    settings.m_maxHeight = 300;
    m_decoder.SetSettings(settings);
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    ASSERT_TRUE(m_decoder.Decode(bytes.data(), bytes.size(), SmFrameInfo(), surface, result));
    // The expected size is taken from FitToBox itself, so this tests that the surface follows that
    // function, not how the function rounds.
    const auto fitted = FitToBox(100, 75, 200, 300);
    EXPECT_EQ(static_cast<uint64_t>(fitted.first), surface->Size().m_width);
    EXPECT_EQ(static_cast<uint64_t>(fitted.second), surface->Size().m_height);
}
} // namespace
} // namespace NmMediaProcessing
