#include "MediaProcessing/Utilities/MotionDetection/ByteDataHeaderAnalysis.h"

#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
using NmGenericByteDataTest::GoldenPacket;
using NmGenericByteDataTest::kT1;
using NmGenericByteDataTest::kT2;
using NmMediaProcessing::CmByteDataHeaderAnalyzer;
using NmMediaProcessing::SmByteDataHeaderAnalysis;
using NmTimeStamp::CmTimeStamp;

constexpr uint32_t Video = SmByteDataHeaderAnalysis::MediaVideo;
constexpr uint32_t Audio = SmByteDataHeaderAnalysis::MediaAudio;
constexpr uint32_t MetaData = SmByteDataHeaderAnalysis::MediaMetaData;

// A small JPEG made by cjpeg from a 16 x 8 grey ramp.
std::vector<uint8_t> CjpegImage()
{
    NmTestSupport::CmTempDirectory directory;
    {
        std::ofstream ppm(directory / "ramp.pgm", std::ios::binary);
        ppm << "P5\n16 8\n255\n";
        for (int i = 0; i < 16 * 8; ++i)
            ppm.put(static_cast<char>(i * 2));
    }
    int status = -1;
    NmTestSupport::ReferenceOutput("cjpeg -grayscale -outfile " + NmTestSupport::ShellQuoted(directory / "ramp.jpg") +
                                       " " + NmTestSupport::ShellQuoted(directory / "ramp.pgm"),
                                   {{directory / "ramp.pgm"}, {directory / "ramp.jpg"}}, &status);
    EXPECT_EQ(0, status) << "cjpeg (libjpeg-turbo-progs) is needed for this test";
    std::ifstream in(directory / "ramp.jpg", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct SmExpected
{
    int64_t time; // milliseconds since 1970
    uint32_t media;
    uint32_t frame;
    uint16_t sequence;
    bool sync;
};

void ExpectRecord(const SmExpected& expected, const SmByteDataHeaderAnalysis& record)
{
    EXPECT_EQ(expected.time, record.m_timeStamp.GetMilliseconds());
    EXPECT_EQ(expected.media, record.m_mediaType);
    EXPECT_EQ(expected.frame, record.m_frameType);
    EXPECT_EQ(expected.sequence, record.m_sequenceNumber);
    EXPECT_EQ(expected.sync, record.m_syncPoint);
}
} // namespace

// One analyzer over a stream of reference packets, in this order: the blocks it sees are
// numbered 1, 2, 3, ... whatever comes between them; stream packets report their own numbers.
TEST(ByteDataHeaderAnalysis, DescribesEachPacketKindFromItsHeader)
{
    const std::vector<uint8_t> jpeg = CjpegImage();
    ASSERT_GT(jpeg.size(), 2u);
    ASSERT_EQ(0xFF, jpeg[0]);
    const struct
    {
        const char* name;
        SmExpected expected;
    } stream[] = {
        {"video", {kT2, Video, 0, 7, true}},        // key frame: its frame time, not the sequence's
        {"video_delta", {kT2, Video, 1, 7, false}}, // no key-frame bit: decoding cannot start here
        {"block", {kT1, Video, 0, 1, true}},        // three images
        {"audio", {kT1, Audio, 0, 0x1234, true}},
        {"block_single", {kT1, Video, 2, 2, true}}, // one image
        {"metadata", {kT2, MetaData, 0, 0, true}},
        {"block_extension", {kT1, Video, 0, 3, true}},
        {"multi", {kT2, Video, 0, 7, true}}, // its video packet, though metadata, audio and a block come first
        {"multi_audio_metadata", {kT1, Audio, 0, 0x1234, true}}, // no video: its audio packet
        {"jpeg", {0, Video, 2, 4, true}},                        // a bare JPEG is a block of one image; time below
    };
    CmByteDataHeaderAnalyzer analyzer;
    for (const auto& entry : stream)
    {
        SCOPED_TRACE(entry.name);
        const std::vector<uint8_t>& bytes = std::string(entry.name) == "jpeg" ? jpeg : GoldenPacket(entry.name);
        SmByteDataHeaderAnalysis record;
        ASSERT_TRUE(analyzer.Analyze(bytes.data(), bytes.size(), record));
        if (std::string(entry.name) == "jpeg")
        {
            // Its zeroed header holds the earliest time there is: 1601-01-01 00:00:00 UTC.
            EXPECT_EQ(0u, record.m_timeStamp.GetTicks());
            EXPECT_EQ(1601, record.m_timeStamp.GetYear(true));
            EXPECT_EQ(1, record.m_timeStamp.GetMonth(true));
            EXPECT_EQ(1, record.m_timeStamp.GetDay(true));
            SmExpected expected = entry.expected;
            expected.time = record.m_timeStamp.GetMilliseconds();
            ExpectRecord(expected, record);
        }
        else
            ExpectRecord(entry.expected, record);
    }
}

TEST(ByteDataHeaderAnalysis, LeavesTheRecordOfAnUnknownPacketAsItWas)
{
    // A single packet of a stream type nobody reads, and a multi packet holding only a block.
    const std::vector<uint8_t> unknown = {0x00, 0x40, 0x00, 0x00, 0x00, 0x08, 0xAB, 0xCD};
    std::vector<uint8_t> onlyBlock = {0xFE, 0xF0, 0, 0, 0, 0, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t>& block = GoldenPacket("block");
    onlyBlock.insert(onlyBlock.end(), block.begin(), block.end());
    const uint32_t length = static_cast<uint32_t>(onlyBlock.size());
    for (int i = 0; i < 4; ++i)
        onlyBlock[2 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));

    CmByteDataHeaderAnalyzer analyzer;
    for (const std::vector<uint8_t>* bytes : {&unknown, static_cast<const std::vector<uint8_t>*>(&onlyBlock)})
    {
        SmByteDataHeaderAnalysis record;
        record.m_sequenceNumber = 99;
        record.m_mediaType = Audio;
        EXPECT_FALSE(analyzer.Analyze(bytes->data(), bytes->size(), record));
        EXPECT_EQ(99, record.m_sequenceNumber);
        EXPECT_EQ(Audio, record.m_mediaType);
        EXPECT_EQ(CmTimeStamp(), record.m_timeStamp);
    }
    // Not being recognised used no block number.
    SmByteDataHeaderAnalysis record;
    ASSERT_TRUE(analyzer.Analyze(block.data(), block.size(), record));
    EXPECT_EQ(1, record.m_sequenceNumber);
}

TEST(ByteDataHeaderAnalysis, StartsFromTheDefaultsAndRefusesAnEmptyPacket)
{
    const SmByteDataHeaderAnalysis defaults;
    ExpectRecord({0, MetaData, 0, 0, false}, defaults);

    CmByteDataHeaderAnalyzer analyzer;
    SmByteDataHeaderAnalysis record;
    for (int form = 0; form < 2; ++form)
        try
        {
            if (form == 0)
                analyzer.Analyze(NmGenericByteData::CmGenericByteData(), record);
            else
                analyzer.Analyze(nullptr, 0, record);
            ADD_FAILURE() << "no error";
        }
        catch (const NmError::CmIntegrityError& e)
        {
            EXPECT_EQ("Null input parameters given", e.GetMessage());
            EXPECT_EQ(3, e.GetErrorCode());
        }
}
