/*
 * Runs generated MxPEG streams through the whole chain: buffer, parser, frame wrapper, scan
 * decoder and recording receiver. The fixture wires the chain once per test; a test then attaches
 * bytes and checks what each parser call took, the parser's flags and what reached the receiver.
 * Besides intact key and delta frames, the streams are cut short, given a different frame header
 * or stripped of their bitmap columns. A last test checks the exception's text by itself.
 */
#include "Platform/MxPeg/MxPegTestSupport.h"
#include "Platform/MxPeg/MxmException.h"
#include "Platform/MxPeg/UndecodedMxPEGFrameReceiverWrapper.h"

#include "TestSupport/EncodedVideo.h"
#include "TestSupport/JpegFiles.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mx
{
namespace
{
class MxPegParser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scanDecoder.setTileReceiver(&m_tiles);
        m_frames.setScanDecoder(&m_scanDecoder);
        m_parser.setStreamSource(&m_buffer);
        m_parser.setUndecodedFrameReceiver(&m_frames);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ("", NmTestSupport::MakeTestPpm(m_directory / ("f" + std::to_string(i) + ".ppm"), 100, 75, 5 * i));
    }

    // Writes the frames to a file and returns its bytes; m_written receives what was written, so
    // lengths and key flags can be compared. A further call replaces the file. EXPECT is used
    // because gtest's ASSERT macros need a function returning void.
    std::vector<uint8_t> Stream(const std::vector<std::string>& frames)
    {
        EXPECT_EQ("", NmTestSupport::MakeMxpeg(m_directory / "s.mxg", 80, frames, m_written));
        return NmTestSupport::ReadFileBytes(m_directory / "s.mxg");
    }

    // Members are destroyed in reverse order, so the parser goes before the buffer and receivers
    // it points to.
    NmTestSupport::CmTempDirectory m_directory;
    std::vector<NmTestSupport::SmMxpegFrame> m_written;
    NmMxPegTest::CmRecordingTileReceiver m_tiles;
    MxPEGScanDecoderIPP m_scanDecoder;
    UndecodedMxPEGFrameReceiverWrapper m_frames;
    StreamMemoryBuffer m_buffer;
    MxPEGParser m_parser;
};

TEST_F(MxPegParser, FramesEndAtTheirEoiAndDeltaFramesCarryTheirTiles)
{
    const std::string f0 = m_directory / "f0.ppm";
    const std::string f1 = m_directory / "f1.ppm";
    const std::vector<uint8_t> stream = Stream({"key:" + f0, "delta:" + f1 + ":3:1", "key:" + f1});
    m_buffer.attach(stream.data(), static_cast<int32_t>(stream.size()));
    int32_t width = -1;
    int32_t height = -1;
    // Starts as true so that the check below proves the call cleared it although no frame has been
    // seen.
    bool key = true;
    EXPECT_FALSE(m_frames.frameSize(width, height));
    EXPECT_FALSE(m_frames.keyFrameProperty(key));
    EXPECT_FALSE(key);
    // 100 x 75 pixels make 7 x 5 = 35 tiles. The delta frame carries those with (x + y) % 3 == 1:
    // 2 + 3 + 2 + 2 + 3 = 12 over the five rows.
    const uint32_t tileCounts[] = {7 * 5, 12, 35};
    for (size_t i = 0; i < m_written.size(); ++i)
    {
        SCOPED_TRACE(i);
        m_tiles.m_tiles.clear();
        m_tiles.m_calls.clear();
        // All remaining bytes are offered, yet only the current frame's length may be taken.
        EXPECT_EQ(static_cast<int32_t>(m_written[i].length), m_parser.processStreamBytes(m_buffer.remaining()));
        EXPECT_TRUE(m_parser.frameCompleted());
        EXPECT_FALSE(m_parser.errorState());
        EXPECT_EQ(i + 1 == m_written.size(), m_parser.reachedEnd());
        ASSERT_TRUE(m_frames.frameSize(width, height));
        EXPECT_EQ(100, width);
        EXPECT_EQ(75, height);
        ASSERT_TRUE(m_frames.keyFrameProperty(key));
        EXPECT_EQ(m_written[i].key, key);
        EXPECT_EQ((std::vector<std::string>{"size 100x75 2", "info", "start"}), m_tiles.m_calls);
        EXPECT_EQ(tileCounts[i], m_tiles.m_tiles.size());
        // m_completed runs on over the frames, so earlier ones are subtracted: 35, then 47 - 35 =
        // 12, then 82 - 47 = 35.
        EXPECT_EQ(tileCounts[i], m_tiles.m_completed - (i == 0 ? 0 : tileCounts[0] + (i == 2 ? tileCounts[1] : 0)));
        EXPECT_EQ(7u, m_tiles.m_info.tileColumns);
        EXPECT_EQ(5u, m_tiles.m_info.tileRows);
        if (!m_written[i].key)
        {
            for (const auto& [x, y] : m_tiles.m_tiles)
                EXPECT_EQ(1u, (x + y) % 3);
        }
    }
    // An exhausted source yields 0 bytes rather than an exception.
    EXPECT_EQ(0, m_parser.processStreamBytes(100));
    EXPECT_TRUE(m_parser.reachedEnd());
}

TEST_F(MxPegParser, CutAndMalformedFrames)
{
    const std::vector<uint8_t> stream = Stream({"key:" + m_directory / "f0.ppm"});
    // Cut: everything is taken, no frame, the source is exhausted.
    m_buffer.attach(stream.data(), static_cast<int32_t>(stream.size() - 20));
    // The count may exceed what is left; the parser takes no more than the source holds.
    EXPECT_EQ(static_cast<int32_t>(stream.size() - 20), m_parser.processStreamBytes(1 << 30));
    EXPECT_FALSE(m_parser.frameCompleted());
    EXPECT_TRUE(m_parser.reachedEnd());
    EXPECT_FALSE(m_parser.errorState());
    int32_t width = 0;
    int32_t height = 0;
    // The cut frame never reached the wrapper, so it has no size to report.
    EXPECT_FALSE(m_frames.frameSize(width, height));

    // A progressive frame header is no MxPEG.
    std::vector<uint8_t> progressive = stream;
    // Turns the first baseline marker (FF C0) into the progressive one (FF C2) and leaves the rest
    // of the stream as it was.
    for (size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xC0)
        {
            progressive[i + 1] = 0xC2;
            break;
        }
    // Attaching starts again at position 0, so the parser goes on with a fresh source after the
    // cut one.
    m_buffer.attach(progressive.data(), static_cast<int32_t>(progressive.size()));
    EXPECT_EQ(0, m_parser.processStreamBytes(m_buffer.remaining()));
    EXPECT_TRUE(m_parser.errorState());
    EXPECT_FALSE(m_parser.frameCompleted());

    // A segment length running past the frame is a cut, not a read outside the bytes.
    const uint8_t header[] = {0xFF, 0xD8, 0xFF, 0xFE, 0xFF, 0xFF, 'M', 'X', 'M'};
    // The comment segment claims 65535 bytes including its two length bytes, but only the three
    // letters follow.
    m_buffer.attach(header, sizeof(header));
    EXPECT_EQ(static_cast<int32_t>(sizeof(header)), m_parser.processStreamBytes(100));
    EXPECT_FALSE(m_parser.frameCompleted());

    // A parser that was never given a source throws instead of returning 0.
    EXPECT_THROW(MxPEGParser().processStreamBytes(10), mxmException);
}

TEST_F(MxPegParser, ABitmapOfNoColumnsCarriesNoTiles)
{
    std::vector<uint8_t> stream = Stream({"delta:" + m_directory / "f0.ppm" + ":2:0"});
    // SOI, COM marker and length, "MXM", one byte: then the little-endian column count.
    ASSERT_EQ(0, std::memcmp(stream.data() + 6, "MXM", 3));
    // With no columns the decoder's tile cursor has no rows either, so the tile count is 0 and
    // decodeFrame returns before building a JPEG. The frame still counts as completed.
    stream[10] = stream[11] = 0;
    m_buffer.attach(stream.data(), static_cast<int32_t>(stream.size()));
    EXPECT_EQ(static_cast<int32_t>(stream.size()), m_parser.processStreamBytes(m_buffer.remaining()));
    EXPECT_TRUE(m_parser.frameCompleted());
    EXPECT_TRUE(m_tiles.m_tiles.empty());
}

TEST(MxPegException, TextIsTheStringsJoined)
{
    const mxmException error({"MxPEGParser", "no stream source"});
    // The separate texts stay available next to the joined one.
    EXPECT_EQ((mxmStringList{"MxPEGParser", "no stream source"}), error.strings());
    EXPECT_STREQ("MxPEGParser: no stream source", error.what());
}
} // namespace
} // namespace mx
