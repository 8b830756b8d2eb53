/*
 * Checks the JPEG encoder against independent tools and its output buffer by direct writes.
 * Pictures are encoded to files in a temporary directory, whose markers, pixels and aspect ratios
 * are then read by a Python script, djpeg, ffmpeg, ffprobe and the project's own decoder. Other
 * tests compare the encoder's files with each other, to show that memory kept between pictures and
 * ignored fourth bytes leave no trace. The buffer test follows the capacity through its growth
 * steps up to the limit.
 */
#include "MediaProcessing/Video/VideoCodecJPEG/SimpleJPEGEncoder.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Video/VideoCodecJPEG/JPEGTestSupport.h"
#include "MediaProcessing/Video/VideoCodecJPEG/VideoDecoderJPEG.h"
#include "Primitives/Common/GenericError.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/JpegFiles.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace NmMediaProcessing
{
namespace
{
// Runs the marker script on a JPEG file and returns its text, one marker per line. The status
// starts at -1, so it has to be set to 0 for the check to pass; a failure is reported with the
// script's output, but the text is still returned.
std::string Markers(const std::string& path)
{
    int status = -1;
    const std::string script = (NmTestSupport::SourceDirectory() / "testdata/jpeg/jpeg_markers.py").string();
    const std::string text =
        NmTestSupport::ReferenceOutput(NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " +
                                           NmTestSupport::ShellQuoted(path),
                                       {{script, path}, {}}, &status);
    EXPECT_EQ(0, status) << text;
    return text;
}

// The lines of `text` that start with `prefix`.
std::string Lines(const std::string& text, const std::string& prefix)
{
    std::istringstream in(text);
    std::string lines;
    // `rfind` with position 0 is a starts-with test. Each match gets a newline back, which is why
    // expected strings end in one; without a match the result is empty.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines += line + "\n";
    return lines;
}

CmImage ImageOf(const NmTestSupport::SmRawPicture& picture)
{
    CmImage image;
    image.AllocateWithDefaultAlignment(picture.width, picture.height, RGB24);
    auto& plane = image.Allocator().GetWriteablePlane(0);
    // Copied row by row because the raw picture is tightly packed, 300 bytes for a row of 100
    // pixels, while the rows of the aligned plane may be further apart.
    for (uint64_t y = 0; y < picture.height; ++y)
        std::memcpy(plane.GetPixelAddress(0, y), picture.bytes.data() + y * picture.width * 3, picture.width * 3);
    return image;
}

CmImage Converted(const CmImage& image, color_format_t format)
{
    CmImage converted;
    // The comparison relies on the order of the enumeration: formats from YCbCr420_Planar on get
    // the full-range JFIF subformat, as gray does, and those before it get none.
    CmImageColorFormatConvert convert(format, format == Gray || format >= YCbCr420_Planar ? JFIF : NotApplicable, 0);
    image.TransformInto(convert, converted);
    return converted;
}

// Each test gets its own directory, picture and encoder. Within a test the same encoder serves all
// pictures, so state left by one would show in the next.
class SimpleJPEGEncoder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Neither 100 nor 75 is a multiple of 16, so the 4:2:0 files end in partly filled blocks
        // at the right and bottom edges.
        ASSERT_EQ("", NmTestSupport::MakeTestPpm(m_directory / "in.ppm", 100, 75));
        m_source = ImageOf(NmTestSupport::ReadPnm(m_directory / "in.ppm"));
        ASSERT_TRUE(m_source.IsValid());
    }

    // Uses EXPECT because a function that returns a value cannot use ASSERT. After a failed Encode
    // the file is written empty, and the caller's later checks fail on it too.
    std::string EncodeToFile(const CmImage& image, uint64_t quality, bool writeAspect, const std::string& name)
    {
        uint8_t* data = nullptr;
        uint64_t size = 0;
        EXPECT_TRUE(m_encoder.Encode(image, quality, data, size, writeAspect));
        const std::string path = m_directory / name;
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before another program opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return path;
    }

    NmTestSupport::CmTempDirectory m_directory;
    CmImage m_source;
    CmSimpleJPEGEncoder m_encoder;
};

TEST_F(SimpleJPEGEncoder, EveryFormatGivesAFileThatIndependentDecodersRead)
{
    // Large enough that the pattern's colour edges do not dominate a 4:2:0 comparison.
    ASSERT_EQ("", NmTestSupport::MakeTestPpm(m_directory / "in.ppm", 320, 240));
    m_source = ImageOf(NmTestSupport::ReadPnm(m_directory / "in.ppm"));
    // `frame` lists the size and then each component with its sampling factors. 1:2x2 beside 2:1x1
    // and 3:1x1 means 4:2:0, which is expected for 4:2:2 and 4:4:4 sources as well; gray has a
    // single component.
    const struct
    {
        color_format_t format;
        const char* pixelFormat;
        const char* frame;
    } cases[] = {
        {RGB24, "yuvj420p", "SOF0 320 240 1:2x2 2:1x1 3:1x1"},
        {BGRA, "yuvj420p", "SOF0 320 240 1:2x2 2:1x1 3:1x1"},
        {YCbCr420_Planar, "yuvj420p", "SOF0 320 240 1:2x2 2:1x1 3:1x1"},
        {YCbCr422_Planar, "yuvj420p", "SOF0 320 240 1:2x2 2:1x1 3:1x1"},
        {YCbCr444_Planar, "yuvj420p", "SOF0 320 240 1:2x2 2:1x1 3:1x1"},
        {Gray, "gray", "SOF0 320 240 1:1x1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pixelFormat + std::string(" from format ") + std::to_string(c.format));
        const CmImage image = c.format == RGB24 ? m_source : Converted(m_source, c.format);
        const std::string path = EncodeToFile(image, 90, false, "out" + std::to_string(c.format) + ".jpg");
        std::string said;
        // `said` collects what djpeg reports; it must stay empty, so a file that decodes with
        // complaints also fails.
        const NmTestSupport::SmRawPicture decoded = NmTestSupport::Djpeg("", path, &said);
        EXPECT_EQ(320u, decoded.width) << said;
        EXPECT_EQ("", said);
        const std::string markers = Markers(path);
        EXPECT_EQ(std::string(c.frame) + "\n", Lines(markers, "SOF"));
        // 48 and 56 are the hexadecimal codes of H and V.
        EXPECT_EQ("COM 4856\n", Lines(markers, "COM"));
        // Units 0 and densities of 1 by 1, because the pictures are encoded with `writeAspect`
        // false.
        EXPECT_EQ("JFIF 0 1 1\n", Lines(markers, "JFIF"));
        EXPECT_EQ(c.pixelFormat + std::string("\n"),
                  NmTestSupport::ReferenceOutput("ffprobe -v error -show_entries stream=pix_fmt -of csv=p=0 " +
                                                     NmTestSupport::ShellQuoted(path),
                                                 {{path}, {}}));
        // Against the source as ffmpeg compares pictures.
        const std::string reference = c.format == Gray ? m_directory / "in.pgm" : m_directory / "in.ppm";
        // A gray file is compared with a gray version of the source, since the lost colour would
        // otherwise count as an error.
        if (c.format == Gray)
            NmTestSupport::ReferenceOutput(
                "ffmpeg -v error -y -i " + NmTestSupport::ShellQuoted(m_directory / "in.ppm") +
                    " -vf format=gray -f image2 -c:v pgm " + NmTestSupport::ShellQuoted(reference),
                {{m_directory / "in.ppm"}, {reference}});
        // The PSNR summary is an info-level log line on the error stream, hence `-v info` and the
        // redirection before grep.
        const std::string psnr = NmTestSupport::ReferenceOutput(
            "ffmpeg -v info -nostats -i " + NmTestSupport::ShellQuoted(path) + " -i " +
                NmTestSupport::ShellQuoted(reference) + " -lavfi psnr -f null - 2>&1 | grep -o 'average:[0-9.inf]*'",
            {{path, reference}, {}});
        // Also protects the next line: text that starts with the prefix has at least its 8
        // characters, so `substr(8)` cannot throw.
        ASSERT_EQ(0u, psnr.find("average:")) << psnr;
        const std::string value = psnr.substr(8);
        // Identical pictures have an infinite PSNR, printed as inf; all others must reach 38 dB.
        EXPECT_TRUE(value.rfind("inf", 0) == 0 || std::stod(value) >= 38.0) << psnr;
    }
}

TEST_F(SimpleJPEGEncoder, FourByteFormatsGiveTheBytesOfTheirBgrCopy)
{
    for (const color_format_t format : {RGB32, BGR32, RGBA, BGRA})
    {
        SCOPED_TRACE(format);
        CmImage four = Converted(m_source, format);
        // The fourth byte carries nothing into the picture, whatever it holds.
        auto& plane = four.Allocator().GetWriteablePlane(0);
        // The values vary from pixel to pixel and wrap at 256: x = 99, y = 74 gives 767, stored as
        // 255. A fourth byte that leaked into the colours would therefore change the file.
        for (uint64_t y = 0; y < four.GetHeight(); ++y)
            for (uint64_t x = 0; x < four.GetWidth(); ++x)
                plane.GetPixelAddress(x, y)[3] = static_cast<uint8_t>(x * 7 + y);
        const CmImage copy = Converted(four, BGR24);
        std::string jpegs[2];
        for (int i = 0; i < 2; ++i)
        {
            uint8_t* data = nullptr;
            uint64_t size = 0;
            ASSERT_TRUE(m_encoder.Encode(i == 0 ? four : copy, 80, data, size, false));
            // The bytes are copied out because the second Encode writes into the same buffer.
            jpegs[i].assign(reinterpret_cast<const char*>(data), size);
        }
        EXPECT_EQ(jpegs[1], jpegs[0]);
    }
}

TEST_F(SimpleJPEGEncoder, PicturesInTurnGiveTheFilesOfAFreshEncoderAndStayUnshared)
{
    // One encoder keeps the planes it converts into for the next picture, never those it shares
    // with the caller's picture: video-range and full-range pictures, another size and gray.
    const auto as = [](const CmImage& image, color_format_t format, color_subformat_t sub)
    {
        // Takes the subformat as a parameter, unlike Converted, so that video-range BT601 pictures
        // can be made too.
        CmImage converted;
        CmImageColorFormatConvert convert(format, sub, 0);
        image.TransformInto(convert, converted);
        return converted;
    };
    CmImage small;
    small.AllocateWithDefaultAlignment(40, 30, RGB24);
    // `x` counts bytes and not pixels here: 40 pixels of 3 bytes make 120, all reached from the
    // start of the row.
    for (uint64_t y = 0; y < 30; ++y)
        for (uint64_t x = 0; x < 120; ++x)
            small.Allocator().GetWriteablePlane(0).GetPixelAddress(0, y)[x] = static_cast<uint8_t>(x * 5 + y * 3);
    // The order matters: the repeated first picture meets planes kept from the one before, the
    // smaller one meets planes of another size, and the gray ones change the number of components
    // before the last returns to YCbCr.
    const CmImage pictures[] = {
        as(m_source, YCbCr420_Planar, BT601),
        as(m_source, YCbCr420_Planar, BT601),
        as(m_source, YCbCr420_Planar, JFIF),
        as(small, YCbCr420_Planar, BT601),
        as(m_source, YCbCr420_Planar, BT601),
        as(m_source, Gray, JFIF),
        as(m_source, Gray, BT601),
        as(m_source, YCbCr422_Planar, BT601),
    };
    for (size_t i = 0; i < std::size(pictures); ++i)
    {
        SCOPED_TRACE(i);
        uint8_t* data = nullptr;
        uint64_t size = 0;
        ASSERT_TRUE(m_encoder.Encode(pictures[i], 75, data, size, false));
        // Copied at once, as `data` is about to be pointed at the buffer of the fresh encoder.
        const std::string kept(reinterpret_cast<const char*>(data), size);
        CmSimpleJPEGEncoder fresh;
        ASSERT_TRUE(fresh.Encode(pictures[i], 75, data, size, false));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), kept);
        // Planes still held by m_encoder after the call would show up here as shared.
        for (uint64_t p = 0; p < pictures[i].Allocator().GetNumberOfPlanes(); ++p)
            EXPECT_FALSE(pictures[i].Allocator().IsSharedPlane(p)) << p;
    }
}

TEST_F(SimpleJPEGEncoder, TablesAreThoseOfCjpegAtTheSameQuality)
{
    // Quality 0 is compared with cjpeg at 1, the level the encoder uses for it.
    for (const uint64_t quality : {0, 1, 25, 50, 90, 100})
    {
        SCOPED_TRACE(quality);
        const std::string ours = EncodeToFile(m_source, quality, false, "q.jpg");
        const std::string theirs = m_directory / "cjpeg.jpg";
        // Baseline tables (8-bit, as cjpeg -baseline limits them) differ from cjpeg's default only
        // below quality 25.
        ASSERT_EQ("", NmTestSupport::Cjpeg("-baseline -quality " + std::to_string(quality == 0 ? 1 : quality),
                                           m_directory / "in.ppm", theirs));
        const std::string tables = Lines(Markers(ours), "DQT");
        // One table for luma and one for chroma, each on its own line.
        EXPECT_EQ(2, std::count(tables.begin(), tables.end(), '\n'));
        EXPECT_EQ(Lines(Markers(theirs), "DQT"), tables);
    }
    uint8_t* data = nullptr;
    uint64_t size = 0;
    // Written out instead of using EXPECT_THROW, because the error's code and message are checked
    // as well.
    try
    {
        m_encoder.Encode(m_source, 101, data, size, false);
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(2, error.GetErrorCode());
        EXPECT_NE(std::string::npos,
                  std::string(error.what()).find("Invalid value of encoding quality level (> max.)!"));
    }
    EXPECT_EQ(nullptr, data);
    // An image that was never allocated is no error: the call returns false and sets the size to
    // 0.
    EXPECT_FALSE(m_encoder.Encode(CmImage(), 50, data, size, false));
    EXPECT_EQ(0u, size);
}

TEST_F(SimpleJPEGEncoder, DensitiesCarryThePixelAspect)
{
    // The smaller density is 30000 * 0.75 = 22500 or 30000 / (4/3) = 22500, on the side that the
    // ratio asks for. An aspect of 0 is written as 1, while `writeAspect` false gives 1 by 1
    // whatever the aspect.
    const struct
    {
        double aspect;
        bool writeAspect;
        const char* jfif;
    } cases[] = {
        {0.75, true, "JFIF 0 22500 30000\n"}, {4.0 / 3.0, true, "JFIF 0 30000 22500\n"}, {0.75, false, "JFIF 0 1 1\n"},
        {1.0, true, "JFIF 0 30000 30000\n"},  {0.0, true, "JFIF 0 30000 30000\n"},
    };
    CmVideoDecoderJPEG decoder(NmJPEGTest::Pool(), nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.aspect);
        // The aspect is set on a copy, so m_source stays the same for the next case.
        CmImage image = m_source;
        image.GetAttributes().m_pixelAspectFactor1 = c.aspect;
        const std::string path = EncodeToFile(image, 75, c.writeAspect, "a.jpg");
        EXPECT_EQ(c.jfif, Lines(Markers(path), "JFIF"));
        // What the decoder reads back, and ffprobe's sample aspect ratio.
        const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(path);
        CmImage decoded;
        SmVideoDecodingResult result;
        ASSERT_TRUE(decoder.Decode(bytes.data(), bytes.size(), SmFrameInfo(), decoded, result));
        const double expected = c.writeAspect && c.aspect > 0 ? c.aspect : 1.0;
        // One density step is 1/30000, about 0.00003, so rounding stays well within the tolerance.
        EXPECT_NEAR(expected, decoded.GetAttributes().m_pixelAspectFactor1, 1e-4);
        const NmTestSupport::SmProbedSize probed = NmTestSupport::ProbeSize(path);
        // A height of 0 would make the ratio below a division by zero, so such a result is not
        // compared.
        if (probed.sarHeight != 0)
        {
            EXPECT_NEAR(expected, static_cast<double>(probed.sarWidth) / static_cast<double>(probed.sarHeight), 1e-4);
        }
    }
}

TEST(SimpleJPEGEncoderOutput, GrowsByAQuarterFromSixtyFourKibibytesUpToSixteenMebibytes)
{
    using CmBuffer = CmSimpleJPEGEncoder::CmMemoryDataOutputBuffer;
    // The 16 bytes beyond the limit let the last block offer Limit + 1 bytes without reading past
    // the vector.
    const std::vector<uint8_t> bytes(CmBuffer::Limit + 16, 0xAB);
    uint64_t written = 0;
    uint64_t capacity = 0;
    {
        CmBuffer buffer;
        ASSERT_EQ(0, buffer.Write(bytes.data(), 10, written));
        EXPECT_EQ(10u, written);
        buffer.Size(capacity);
        EXPECT_EQ(65536u, capacity);
        // 10 + 65526 fills the 65536 bytes exactly, and a buffer that is only full does not grow.
        ASSERT_EQ(0, buffer.Write(bytes.data(), 65526, written));
        buffer.Size(capacity);
        EXPECT_EQ(65536u, capacity);
        // 66536 bytes are needed now. The quarter, 16384, is larger than 2 * 1000 and 4096, so the
        // capacity becomes 81920.
        ASSERT_EQ(0, buffer.Write(bytes.data(), 1000, written));
        buffer.Size(capacity);
        EXPECT_EQ(81920u, capacity);
        uint64_t position = 0;
        buffer.Position(position);
        EXPECT_EQ(66536u, position);
        // `written` still holds 1000 from the write before, so the 0 shows that a refused write
        // resets it.
        EXPECT_NE(0, buffer.Write(nullptr, 5, written));
        EXPECT_EQ(0u, written);
    }
    {
        CmBuffer buffer;
        // A first write above 64 KiB sets the capacity itself, rounded up from 70001 to the next
        // multiple of 16.
        ASSERT_EQ(0, buffer.Write(bytes.data(), 70001, written));
        buffer.Size(capacity);
        EXPECT_EQ(70016u, capacity);
    }
    {
        // A file of exactly the limit fits, also where the growth step would overshoot it; one
        // byte more fails and leaves what was written.
        CmBuffer buffer;
        ASSERT_EQ(0, buffer.Write(bytes.data(), 14000000, written));
        // Adds 2777216 bytes. Twice that is more than a quarter of 14000000, so the step would
        // reach 19554432 and is cut to 16777216.
        ASSERT_EQ(0, buffer.Write(bytes.data(), CmBuffer::Limit - 14000000, written));
        buffer.Size(capacity);
        EXPECT_EQ(CmBuffer::Limit, capacity);
        EXPECT_NE(0, buffer.Write(bytes.data(), 1, written));
        EXPECT_EQ(0u, written);
        EXPECT_EQ(CmBuffer::Limit, buffer.Written());
        EXPECT_EQ(0xAB, buffer.Data()[CmBuffer::Limit - 1]);
    }
    {
        CmBuffer buffer;
        // The size is refused before the first allocation, so the buffer still has no memory.
        EXPECT_NE(0, buffer.Write(bytes.data(), CmBuffer::Limit + 1, written));
        EXPECT_EQ(nullptr, buffer.Data());
    }
}
} // namespace
} // namespace NmMediaProcessing
