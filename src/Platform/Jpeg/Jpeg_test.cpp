/*
 * Checks the JPEG decoder against files made by cjpeg, and the encoder against an output that runs
 * full. On the decoding side bytes pass through a memory input into ReadHeader, then
 * SetDestination names the planes and ReadData fills them, in that order. On the encoding side
 * SetSource, SetDestination and SetParams come before WriteHeader and WriteData. Decoders and
 * encoders are reused within a test, so state left by one picture or failure would spoil the next.
 */
#include "Platform/Jpeg/JPEGDecoder.h"
#include "Platform/Jpeg/JPEGEncoder.h"

#include "TestSupport/EncodedVideo.h"
#include "TestSupport/JpegFiles.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace UIC;

// The defaults differ from what the tests expect of a readable picture, so a field the decoder
// leaves alone fails its comparison.
struct SmHeader
{
    JERRCODE status = JPEG_OK;
    int width = 0;
    int height = 0;
    int channels = 0;
    JCOLOR color = JC_UNKNOWN;
    JSS sampling = JS_OTHER;
    int precision = 0;
};

// The input keeps only a pointer to `bytes`, so a caller that goes on to ReadData must keep the
// vector alive until then. Expectations are used instead of assertions because a fatal gtest
// assertion cannot stand in a function that returns a value.
SmHeader ReadHeaderOf(CJPEGDecoder& decoder, CMemBuffInput& input, const std::vector<uint8_t>& bytes)
{
    SmHeader header;
    EXPECT_EQ(0, input.Open(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(JPEG_OK, decoder.SetSource(&input));
    header.status = decoder.ReadHeader(&header.width, &header.height, &header.channels, &header.color, &header.sampling,
                                       &header.precision);
    return header;
}

class JpegCodec : public ::testing::Test
{
protected:
    // Neither 100 nor 75 is a multiple of 8 or 16, so the pictures end inside a block and the
    // decoder's rounding is exercised.
    void SetUp() override { ASSERT_EQ("", NmTestSupport::MakeTestPpm(m_directory / "in.ppm", 100, 75)); }

    // Each call overwrites the same out.jpg; the returned vector is independent of later calls.
    std::vector<uint8_t> Jpeg(const std::string& arguments)
    {
        EXPECT_EQ("", NmTestSupport::Cjpeg(arguments, m_directory / "in.ppm", m_directory / "out.jpg"));
        return NmTestSupport::ReadFileBytes(m_directory / "out.jpg");
    }

    NmTestSupport::CmTempDirectory m_directory;
};

TEST_F(JpegCodec, HeaderGivesColourKindAndSamplingOfCjpegFiles)
{
    // The sample factors are luma's, across by down: 2x1 gives chroma half the width, hence
    // JS_422, while 1x2 gives JS_244. Without arguments cjpeg uses 2x2, hence JS_420.
    const struct
    {
        const char* arguments;
        int channels;
        JCOLOR color;
        JSS sampling;
    } cases[] = {
        {"", 3, JC_YCBCR, JS_420},
        {"-sample 2x1", 3, JC_YCBCR, JS_422},
        {"-sample 1x1", 3, JC_YCBCR, JS_444},
        {"-sample 1x2", 3, JC_YCBCR, JS_244},
        {"-sample 4x1", 3, JC_YCBCR, JS_411},
        {"-grayscale", 1, JC_GRAY, JS_444},
        {"-rgb", 3, JC_RGB, JS_444},
    };
    CJPEGDecoder decoder;
    CMemBuffInput input;
    for (const auto& c : cases)
    {
        // The temporary vector lives to the end of this statement, which is enough because only
        // the header is read.
        const SmHeader header = ReadHeaderOf(decoder, input, Jpeg(c.arguments));
        EXPECT_EQ(JPEG_OK, header.status) << c.arguments;
        EXPECT_EQ(100, header.width) << c.arguments;
        EXPECT_EQ(75, header.height) << c.arguments;
        EXPECT_EQ(c.channels, header.channels) << c.arguments;
        EXPECT_EQ(c.color, header.color) << c.arguments;
        EXPECT_EQ(c.sampling, header.sampling) << c.arguments;
        EXPECT_EQ(8, header.precision) << c.arguments;
    }
}

TEST_F(JpegCodec, BytesThatAreNoJpegGiveANegativeStatus)
{
    CJPEGDecoder decoder;
    CMemBuffInput input;
    // A JPEG stream starts with FF D8, which a run of 0x5A never contains.
    const std::vector<uint8_t> noise(500, 0x5A);
    EXPECT_LT(ReadHeaderOf(decoder, input, noise).status, 0);
    std::vector<uint8_t> headerOnly = Jpeg("");
    // A colour file's two quantisation tables hold 64 values each, so 100 bytes end before the
    // frame header that gives the size.
    headerOnly.resize(100);
    EXPECT_LT(ReadHeaderOf(decoder, input, headerOnly).status, 0);
    EXPECT_NE(BaseStream::StatusOk, input.Open(nullptr, 10));
}

TEST_F(JpegCodec, InputEndingInTheScanKeepsTheRowsDecodedSoFar)
{
    std::vector<uint8_t> bytes = Jpeg("-grayscale");
    const std::vector<uint8_t> whole = bytes;
    // A sequential scan stores the picture from top to bottom, so cutting the last third loses the
    // lower rows.
    bytes.resize(bytes.size() * 2 / 3);
    CJPEGDecoder decoder;
    CMemBuffInput input;
    ASSERT_EQ(JPEG_OK, ReadHeaderOf(decoder, input, bytes).status);
    std::vector<uint8_t> cut(112 * 80, 0);
    // 112 by 80 is 100 by 75 rounded up to multiples of 16; the pitch equals the width, so rows
    // follow each other without gaps.
    ASSERT_EQ(JPEG_OK, decoder.SetDestination(cut.data(), 112, {112, 80}, 1, JC_GRAY, JS_444, 8, 0));
    EXPECT_EQ(JPEG_ERR_BUFF, decoder.ReadData());

    // The same decoder starts over here after its failed read; a new source and header must clear
    // that failure.
    ASSERT_EQ(JPEG_OK, ReadHeaderOf(decoder, input, whole).status);
    std::vector<uint8_t> full(112 * 80, 0);
    ASSERT_EQ(JPEG_OK, decoder.SetDestination(full.data(), 112, {112, 80}, 1, JC_GRAY, JS_444, 8, 0));
    EXPECT_EQ(JPEG_OK, decoder.ReadData());
    // The first tile row lies well inside the part that is left.
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + 112 * 16, cut.begin()));
}

TEST_F(JpegCodec, DestinationSmallerThanThePictureIsRefused)
{
    CJPEGDecoder decoder;
    CMemBuffInput input;
    const std::vector<uint8_t> bytes = Jpeg("");
    ASSERT_EQ(JPEG_OK, ReadHeaderOf(decoder, input, bytes).status);
    // Both chroma planes share one buffer, since only statuses are checked. 56 by 40 is half of
    // 112 by 80 each way, as 4:2:0 needs.
    std::vector<uint8_t> luma(112 * 80), chroma(56 * 40);
    uint8_t* planes[4] = {luma.data(), chroma.data(), chroma.data(), nullptr};
    const int pitches[4] = {112, 56, 56, 0};
    EXPECT_EQ(JPEG_NOT_IMPLEMENTED, decoder.SetDestination(planes, pitches, {112, 80}, 3, JC_YCBCR, JS_422, 8, 0));
    // Six blocks of 16 give 96 columns, fewer than the picture's 100. SetDestination accepts this,
    // and the refusal comes from ReadData.
    ASSERT_EQ(JPEG_OK, decoder.SetDestination(planes, pitches, {96, 80}, 3, JC_YCBCR, JS_420, 8, 0));
    EXPECT_EQ(JPEG_ERR_PARAMS, decoder.ReadData());
}

// An output that refuses every byte after the first kilobyte.
class CmShortOutput : public BaseStreamOutput
{
public:
    TStatus Size(uint64_t& size) override
    {
        // The size is the fixed limit, whatever has been written.
        size = 1024;
        return StatusOk;
    }
    TStatus Position(uint64_t& position) override
    {
        position = m_bytes.size();
        return StatusOk;
    }
    TStatus Write(const void* data, uint64_t count, uint64_t& written) override
    {
        written = 0;
        // A write goes in whole or not at all: with 1000 bytes held, 25 more are refused and the
        // 1000 stay, while 24 still fit.
        if (m_bytes.size() + count > 1024)
            return StatusFail;
        m_bytes.insert(m_bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
        written = count;
        return StatusOk;
    }
    // With seeking refused, an encoder can succeed here only by writing straight ahead.
    TStatus Seek(int64_t, int) override { return StatusFail; }

    std::vector<uint8_t> m_bytes;
};

TEST(JpegEncoder, FailingOutputGivesANegativeStatusAndTheEncoderCanStartAgain)
{
    std::vector<uint8_t> noise(320 * 240 * 3);
    // Neighbouring bytes jump widely (0, 221, 187 for the first three), so the picture compresses
    // badly and its data cannot fit in the kilobyte.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 7919u >> 3);
    CJPEGEncoder encoder;
    CmShortOutput output;
    ASSERT_EQ(JPEG_OK, encoder.SetSource(noise.data(), 320 * 3, {320, 240}, 3, JC_RGB, JS_444, 8));
    ASSERT_EQ(JPEG_OK, encoder.SetDestination(&output));
    ASSERT_EQ(JPEG_OK, encoder.SetParams(JPEG_BASELINE, JC_YCBCR, JS_420, 0, 0, 90, 0));
    // The header must still succeed, so that the failure arises while picture data is written.
    ASSERT_EQ(JPEG_OK, encoder.WriteHeader());
    EXPECT_LT(encoder.WriteData(), 0);

    // These two refused calls stand between the failure and the restart, so they also show that
    // rejected parameters do not block later valid ones.
    EXPECT_EQ(JPEG_ERR_PARAMS, encoder.SetParams(JPEG_BASELINE, JC_YCBCR, JS_420, 0, 0, 0, 0));
    EXPECT_EQ(JPEG_NOT_IMPLEMENTED, encoder.SetParams(JPEG_BASELINE, JC_YCBCR, JS_422, 0, 0, 50, 0));
    // Emptying the output takes its position back to 0 and makes room again; the encoder keeps the
    // destination set earlier.
    output.m_bytes.clear();
    const std::vector<uint8_t> flat(64 * 64 * 3, 128);
    ASSERT_EQ(JPEG_OK, encoder.SetSource(flat.data(), 64 * 3, {64, 64}, 3, JC_BGR, JS_444, 8));
    ASSERT_EQ(JPEG_OK, encoder.SetParams(JPEG_BASELINE, JC_YCBCR, JS_420, 0, 0, 50, 0));
    ASSERT_EQ(JPEG_OK, encoder.WriteHeader());
    EXPECT_EQ(JPEG_OK, encoder.WriteData());
    ASSERT_GT(output.m_bytes.size(), 4u);
    // FF D9 is the end-of-image marker, so this last byte shows that the stream was finished.
    EXPECT_EQ(0xD9, output.m_bytes.back());
}
} // namespace
