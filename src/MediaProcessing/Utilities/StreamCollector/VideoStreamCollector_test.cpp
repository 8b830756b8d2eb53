// The video stream collector: streams made by ffmpeg and cut into packets by a Python script
// against what ffprobe says of their GOPs, and scripted sequences for the refusals.
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollectorTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmVideoStreamCollectorTest;
using NmGenericByteData::CmGenericVideoByteDataBlock;
using NmTimeStamp::CmTimeStamp;

namespace
{
// Tested in the 32-bit flags that ReadHeader takes from offset 4. It is expected when a block's
// end time is the time of its last frame, and clear when the end lies after that frame.
constexpr uint32_t kEndIsLastImageBit = 0x2;

struct SmProbeCase
{
    const char* name;
    const char* codec;
    // MakeStream puts the text unquoted on the script's command line, so it can hold several
    // arguments, among them switches of the script itself such as --groups=idr.
    const char* options;
    // Compared with the first 16-bit word of the block header; the cases below expect 10 for
    // H.264, 13 for H.265 and 1 for MJPEG.
    uint32_t blockType;
};

// GoogleTest finds the overload by argument type and prints the case's name instead of the bytes
// of the struct.
void PrintTo(const SmProbeCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoStreamCollectorProbe : public ::testing::TestWithParam<SmProbeCase>
{
};

TEST_P(VideoStreamCollectorProbe, BlocksAreTheGOPsFfprobeSees)
{
    const SmProbeCase& param = GetParam();
    const SmProbedStream& stream = MakeStream(param.codec, param.options);
    // Both end time modes run over one stream; MakeStream keeps it, so the second pass encodes
    // nothing.
    for (const bool endAtLastFrame : {false, true})
    {
        SCOPED_TRACE(endAtLastFrame ? "end at last frame" : "end at next GOP");
        CmCollector collector;
        collector.SetEndAtLastFrame(endAtLastFrame);
        for (const auto& packet : stream.packets)
        {
            // A probed stream has no frame to refuse or skip, so any other verdict ends the test
            // and shows the collector's last error, if there is one.
            ASSERT_EQ(Feed(collector, packet), CmCollector::FrameToStore)
                << (collector.HasLastError() ? collector.GetLastError()->GetMessage() : "");
        }
        // Without closing, the last GOP would stay open and the queue would be one block short of
        // ffprobe's list.
        collector.CloseGOP();
        ASSERT_EQ(collector.GetBlockCount(), stream.gops.size());
        for (const SmExpectedGOP& gop : stream.gops)
        {
            SCOPED_TRACE(gop.begin);
            const auto block = collector.RetrieveBlock();
            const SmBlockHeader header = ReadHeader(*block);
            EXPECT_EQ(header.type, param.blockType);
            EXPECT_EQ(header.frames, gop.frames);
            EXPECT_EQ(header.width, gop.width);
            EXPECT_EQ(header.height, gop.height);
            EXPECT_EQ(header.word2, 3);
            ASSERT_EQ(block->GetPayloadSize(), gop.length);
            // The payload must equal the GOP's stretch of the elementary stream byte for byte, so
            // joining the packets may neither add, drop nor reorder anything.
            EXPECT_TRUE(std::equal(block->GetPayload(), block->GetPayload() + gop.length,
                                   stream.raw.begin() + static_cast<std::ptrdiff_t>(gop.offset)));
            EXPECT_EQ(block->GetBeginTime(), CmTimeStamp(gop.begin));
            const bool single = gop.frames == 1;
            // A GOP of one frame ends at its own time in both modes. For frames at 0, 40 and 80
            // with the next GOP at 120, the end is 80 when ending at the last frame and 120
            // otherwise.
            const int64_t end = single ? gop.begin : endAtLastFrame ? gop.endLast : gop.endNext;
            EXPECT_EQ(block->GetEndTime(), CmTimeStamp(end));
            EXPECT_EQ((header.flags & kEndIsLastImageBit) != 0, single || endAtLastFrame);
        }
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, VideoStreamCollectorProbe,
    ::testing::Values(
        SmProbeCase{"H264NoBFrames", "h264", "-c:v libx264 -g 25 -bf 0", 10},
        SmProbeCase{"H264TwoBFrames", "h264", "-c:v libx264 -g 25 -bf 2", 10},
        SmProbeCase{"H264OpenGOP", "h264", "-c:v libx264 -g 15 -bf 2 -x264-params open-gop=1", 10},
        // Recovery points inside the GOPs, which begin at IDR
        // pictures only.
        SmProbeCase{"H264OpenGOPAtIDR", "h264", "--groups=idr -c:v libx264 -g 8 -bf 3 -x264-params open-gop=1", 10},
        SmProbeCase{"H264IntraRefresh", "h264", "-c:v libx264 -g 10 -x264-params intra-refresh=1", 10},
        SmProbeCase{"H265OpenGOP", "h265", "-c:v libx265 -x265-params log-level=none:keyint=10", 13},
        SmProbeCase{"H265OpenGOPAtIDR", "h265", "--groups=idr -c:v libx265 -x265-params log-level=none:keyint=10", 13},
        SmProbeCase{"H265ClosedGOP", "h265", "-c:v libx265 -x265-params log-level=none:keyint=10:open-gop=0", 13},
        SmProbeCase{"MJPEG", "mjpeg", "-c:v mjpeg", 1}),
    [](const ::testing::TestParamInfo<SmProbeCase>& info) { return std::string(info.param.name); });
} // namespace

namespace
{
using NmStreamAnalyzerTest::kStart;
using NmStreamAnalyzerTest::SmBlock;
using NmStreamAnalyzerTest::SmVideo;
namespace Msg = NmMediaProcessing::NmVideoStreamCollectorMessages;
using BlockPtr = NmCountedPtr::CmCountedPtr<CmGenericVideoByteDataBlock>;

// A key frame ffmpeg made: its picture size is what the collector measures.
const std::vector<uint8_t>& KeyPayload()
{
    // Encoded on first use and then shared, since nearly every script needs key frames. The bytes
    // are read into memory before the temporary directory goes out of scope.
    static const std::vector<uint8_t> payload = []
    {
        NmTestSupport::CmTempDirectory directory;
        const std::string path = directory / "key.h264";
        EXPECT_EQ(NmTestSupport::EncodeTestVideo(path, "64x48", 1, "-c:v libx264", "h264"), "");
        return NmTestSupport::ReadFileBytes(path);
    }();
    return payload;
}

// Builds the bytes of one stream packet from a short description. Times in the description are
// offsets in milliseconds from kStart. The caller has to keep the returned bytes, because Feed
// hands the collector views of them.
std::vector<uint8_t> Frame(const SmVideo& v)
{
    // Frames other than key frames all carry these five bytes; FrameCountLimit relies on that
    // length when it works out the payload size.
    static const std::vector<uint8_t> delta = {0, 0, 1, 0x41, 0x9A};
    const std::vector<uint8_t>& payload = v.key ? KeyPayload() : delta;
    NmGenericByteData::CmGenericVideoStreamDataPacket packet(true);
    EXPECT_TRUE(packet.Allocate(payload.size()));
    EXPECT_TRUE(packet.SetPayload(payload.data(), payload.size()));
    EXPECT_TRUE(packet.SetCodec(v.codec));
    EXPECT_TRUE(packet.SetSequenceNumber(v.sequenceNumber));
    EXPECT_TRUE(packet.SetKeyFrame(v.key));
    EXPECT_TRUE(packet.SetInterlacing(v.interlaced, v.fieldOrder, v.interlaceKind));
    EXPECT_TRUE(packet.SetFrameTime(CmTimeStamp(kStart + v.time)));
    EXPECT_TRUE(packet.SetSequenceBeginTime(CmTimeStamp(kStart + v.sequenceBegin)));
    return NmStreamAnalyzerTest::Bytes(packet);
}

enum EmStep
{
    StepFrame,
    StepBlock,
    StepEmptyBlock,
    StepClose,
};

// One call on the collector and what it should answer. The step kind decides whether video or
// block is read; the other keeps its defaults.
struct SmStep
{
    EmStep step = StepFrame;
    SmVideo video;
    SmBlock block;
    // The frame's verdict; for blocks 1 when queued.
    uint32_t verdict = 2;
    // Zero means that no last error may be present after the step; message is compared only for
    // other codes.
    int32_t code = 0;
    const char* message = nullptr;
};

// A key frame opens its own sequence, so its sequence begin time equals its frame time.
SmStep K(uint16_t sequenceNumber, int64_t time)
{
    return {StepFrame, SmVideo{sequenceNumber, time, time, true}, {}, 2, 0, nullptr};
}
// A frame that depends on a key frame. sequenceBegin is the time of that key frame, so a value
// other than the open GOP's begin says that the frame belongs to another sequence.
SmStep F(uint16_t sequenceNumber, int64_t time, int64_t sequenceBegin)
{
    return {StepFrame, SmVideo{sequenceNumber, time, sequenceBegin, false}, {}, 2, 0, nullptr};
}
// A finished block of two frames that goes to HandleBlock. The expected verdict is 1 because the
// script test turns the returned bool into 1 or 0.
SmStep B(int64_t begin, int64_t end)
{
    return {StepBlock, {}, SmBlock{begin, end, 2}, 1, 0, nullptr};
}
// Verdict 0 stands both for a refused frame and for a HandleBlock that returned false.
SmStep Refused(SmStep step, int32_t code, const char* message)
{
    step.verdict = 0;
    step.code = code;
    step.message = message;
    return step;
}
// Verdict 1 on a frame means it was passed over without an error, as happens to non-key frames
// when only key frames are wanted. Feed then appends nothing.
SmStep Skipped(SmStep step)
{
    step.verdict = 1;
    return step;
}
// Alters an attribute of the frame, so that it no longer matches the progressive key frame before
// it.
SmStep Interlaced(SmStep step)
{
    step.video.interlaced = true;
    return step;
}
const SmStep Close{StepClose};
const SmStep EmptyBlock{StepEmptyBlock};

// Times are offsets from kStart, as in the steps.
struct SmExpectedBlock
{
    uint16_t frames;
    int64_t begin;
    int64_t end;
    bool endIsLastFrame;
};

// The two switches are set before the first step. The blocks are those left in the queue after the
// last step, in order, so a script has to end with Close for its last GOP to be counted.
struct SmScript
{
    const char* name;
    bool endAtLastFrame;
    bool keyFramesOnly;
    std::vector<SmStep> steps;
    std::vector<SmExpectedBlock> blocks;
};

// In milliseconds, 86,486,400,000, which needs 64 bits. A span of exactly this length is accepted
// and one millisecond more is refused.
constexpr int64_t kDays1001 = 1001LL * 86'400'000;

// How a GOP of several frames ends depends on what follows it. If the next key frame follows
// without a gap, the end is that frame's time: frames at 0, 40, 80, then a key frame at 120, give
// 120. In LostKeyFrame it is 80, the sequence begin time in the refused frame. If the next start
// is not known this way, as after a time warp, a gap before the key frame or a plain close, the
// end is one millisecond past the last frame: 0 and 40 give 41. A refusal that closes the GOP also
// turns away the rest of its sequence until a new key frame or block.
const std::vector<SmScript> kScripts = {
    {"NonKeyStart",
     false,
     false,
     {Refused(F(0, 0, 0), 1, Msg::NonSyncFrame), Refused(F(1, 40, 0), 1, Msg::NonSyncFrame), K(2, 80), Close},
     {{1, 80, 80, true}}},
    {"KeyTwoFramesKey",
     false,
     false,
     {K(0, 0), F(1, 40, 0), F(2, 80, 0), K(3, 120), Close},
     {{3, 0, 120, false}, {1, 120, 120, true}}},
    {"KeyTwoFramesKeyEndAtLastFrame",
     true,
     false,
     {K(0, 0), F(1, 40, 0), F(2, 80, 0), K(3, 120), Close},
     {{3, 0, 80, true}, {1, 120, 120, true}}},
    {"TimeWarp",
     false,
     false,
     {K(0, 0), F(1, 40, 0), Refused(F(2, 40, 0), 5, Msg::FrameTimeWarp), Refused(F(3, 80, 0), 1, Msg::GOPWithoutSync),
      K(4, 120), Close},
     {{2, 0, 41, false}, {1, 120, 120, true}}},
    {"LostKeyFrame",
     false,
     false,
     {K(0, 0), F(1, 40, 0), Refused(F(3, 120, 80), 1, Msg::SyncPointLost), Refused(F(4, 160, 80), 1, Msg::NonSyncFrame),
      K(5, 200), Close},
     {{2, 0, 80, false}, {1, 200, 200, true}}},
    {"ToleratedGaps",
     false,
     false,
     {K(0, 0), F(2, 40, 0), K(5, 80), F(6, 120, 80), Close},
     {{2, 0, 41, false}, {2, 80, 121, false}}},
    {"AttributeChange",
     false,
     false,
     {K(0, 0), Refused(Interlaced(F(1, 40, 0)), 1, Msg::InvalidAttributes),
      Refused(F(2, 80, 0), 1, Msg::GOPWithoutSync), K(3, 120), Close},
     {{1, 0, 0, true}, {1, 120, 120, true}}},
    {"BlockBetweenFrames",
     false,
     false,
     {K(0, 0), F(1, 40, 0), B(100, 200), K(2, 300), Close},
     {{2, 0, 41, false}, {2, 100, 200, false}, {1, 300, 300, true}}},
    {"BlockTimeWarp",
     false,
     false,
     {K(0, 0), F(1, 40, 0), Refused(B(20, 60), 5, Msg::BlockTimeWarp), Close},
     {{2, 0, 41, false}}},
    {"EmptyBlock",
     false,
     false,
     {K(0, 0), Refused(EmptyBlock, 1, Msg::EmptyBlock), F(1, 40, 0), Close},
     {{2, 0, 41, false}}},
    {"KeyFramesOnly",
     false,
     true,
     {K(0, 0), Skipped(F(1, 40, 0)), Skipped(F(2, 80, 0)), K(3, 120), Close},
     {{1, 0, 0, true}, {1, 120, 120, true}}},
    {"TimeSpanLimit",
     false,
     false,
     {K(0, 0), F(1, kDays1001, 0), Refused(F(2, kDays1001 + 1, 0), 3, Msg::TimeSpanExceeded),
      Refused(F(3, kDays1001 + 2, 0), 1, Msg::GOPWithoutSync),
      Refused(B(kDays1001 + 10, 2 * kDays1001 + 11), 3, Msg::TimeSpanExceeded),
      B(2 * kDays1001 + 20, 3 * kDays1001 + 20), Close},
     {{2, 0, kDays1001 + 1, false}, {2, 2 * kDays1001 + 20, 3 * kDays1001 + 20, false}}},
};

class VideoStreamCollectorScript : public ::testing::TestWithParam<SmScript>
{
};

void PrintTo(const SmScript& s, std::ostream* os)
{
    *os << s.name;
}

// Verdict and last error are checked after each step, but the blocks only once all steps have run,
// so the queue also shows that refused data left no block behind.
TEST_P(VideoStreamCollectorScript, VerdictsErrorsAndBlocks)
{
    const SmScript& script = GetParam();
    CmCollector collector;
    collector.SetEndAtLastFrame(script.endAtLastFrame);
    collector.SetKeyFramesOnly(script.keyFramesOnly);
    // The frames' bytes live until the blocks are built.
    std::vector<std::vector<uint8_t>> frames;
    // There is at most one frame per step, so the outer vector never has to grow while the
    // collector holds views of the frames.
    frames.reserve(script.steps.size());
    for (size_t i = 0; i < script.steps.size(); ++i)
    {
        SCOPED_TRACE("step " + std::to_string(i));
        const SmStep& step = script.steps[i];
        uint32_t verdict = 0;
        switch (step.step)
        {
        case StepFrame:
            frames.push_back(Frame(step.video));
            verdict = Feed(collector, frames.back());
            break;
        case StepBlock:
        {
            // These bytes go away at the end of the step while the block is read after the loop,
            // so the collector is given a block copy-constructed from the view and not the view
            // itself.
            const std::vector<uint8_t> bytes = NmStreamAnalyzerTest::BlockPacket(step.block);
            const CmGenericVideoByteDataBlock view(bytes.data(), bytes.size());
            verdict = collector.HandleBlock(BlockPtr(new CmGenericVideoByteDataBlock(view))) ? 1 : 0;
            break;
        }
        // A null pointer is refused with an error but leaves the open GOP alone: in the EmptyBlock
        // script the next frame still joins it.
        case StepEmptyBlock: verdict = collector.HandleBlock(BlockPtr()) ? 1 : 0; break;
        // Closing returns no verdict, so the checks below are passed over.
        case StepClose: collector.CloseGOP(); continue;
        }
        EXPECT_EQ(verdict, step.verdict);
        // An accepted or skipped step must also clear an earlier error: in NonKeyStart the key
        // frame follows two refusals and has to leave none.
        if (step.code == 0)
        {
            // The streamed message is evaluated only if the expectation fails, so GetLastError is
            // not dereferenced when there is no error.
            EXPECT_FALSE(collector.HasLastError()) << collector.GetLastError()->GetMessage();
            continue;
        }
        ASSERT_TRUE(collector.HasLastError());
        EXPECT_EQ(collector.GetLastError()->GetErrorCode(), step.code);
        EXPECT_EQ(collector.GetLastError()->GetMessage(), step.message);
    }
    ASSERT_EQ(collector.GetBlockCount(), script.blocks.size());
    for (const SmExpectedBlock& expected : script.blocks)
    {
        const auto block = collector.RetrieveBlock();
        const SmBlockHeader header = ReadHeader(*block);
        EXPECT_EQ(header.frames, expected.frames);
        EXPECT_EQ(block->GetBeginTime(), CmTimeStamp(kStart + expected.begin));
        EXPECT_EQ(block->GetEndTime(), CmTimeStamp(kStart + expected.end));
        // The flag is checked beside the end time because the time alone does not tell whether a
        // frame lies at it.
        EXPECT_EQ((header.flags & kEndIsLastImageBit) != 0, expected.endIsLastFrame);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, VideoStreamCollectorScript, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<SmScript>& info) { return std::string(info.param.name); });
} // namespace

namespace
{
TEST(VideoStreamCollector, RetrieveBlockOnAnEmptyQueueThrows)
{
    CmCollector collector;
    try
    {
        collector.RetrieveBlock();
        FAIL() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        // Reached only for CmIntegrityError; an exception of another type would escape the handler
        // and fail the test.
        EXPECT_EQ(error.GetMessage(), "No video block is ready for retrieval");
    }
}

// Blocks shared across threads are copied; a block held by a plain count is queued itself.
TEST(VideoStreamCollector, BlocksOfEachPointerKind)
{
    // The three blocks follow each other in time, since one that began before its predecessor's
    // end would be refused as a time warp.
    const std::vector<uint8_t> bytes = NmStreamAnalyzerTest::BlockPacket(SmBlock{0, 40, 2});
    const std::vector<uint8_t> later = NmStreamAnalyzerTest::BlockPacket(SmBlock{100, 140, 2});
    const std::vector<uint8_t> last = NmStreamAnalyzerTest::BlockPacket(SmBlock{200, 240, 2});
    const CmGenericVideoByteDataBlock view(bytes.data(), bytes.size());
    CmCollector collector;
    NmCountedPtr::CmCountedPtrTSFast<CmGenericVideoByteDataBlock> atomic(new CmGenericVideoByteDataBlock(view));
    NmCountedPtr::CmCountedPtrMutex<CmGenericVideoByteDataBlock> guarded(
        new CmGenericVideoByteDataBlock(CmGenericVideoByteDataBlock(later.data(), later.size())));
    BlockPtr plain(new CmGenericVideoByteDataBlock(CmGenericVideoByteDataBlock(last.data(), last.size())));
    EXPECT_TRUE(collector.HandleBlock(atomic));
    EXPECT_TRUE(collector.HandleBlock(guarded));
    EXPECT_TRUE(collector.HandleBlock(plain));
    ASSERT_EQ(collector.GetBlockCount(), 3u);
    // A count still at 1 shows that the collector took no reference to either shared block, so it
    // must have queued copies.
    EXPECT_EQ(atomic.GetReferenceCount(), 1u);
    EXPECT_EQ(guarded.GetReferenceCount(), 1u);
    const auto first = collector.RetrieveBlock();
    // A different address with the same bytes: the queued block is a full copy.
    EXPECT_NE(first.Get(), atomic.Get());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), first->GetBuffer()));
    EXPECT_NE(collector.RetrieveBlock().Get(), guarded.Get());
    // Here the same address is expected, so a caller that keeps its plain pointer shares the block
    // with the queue.
    EXPECT_EQ(collector.RetrieveBlock().Get(), plain.Get());
}

TEST(VideoStreamCollector, ResetKeepsOnlyTheSwitches)
{
    CmCollector collector;
    collector.SetEndAtLastFrame(true);
    collector.SetKeyFramesOnly(true);
    // Both are key frames because the collector would skip others here. The second starts a new
    // GOP, so Reset has more than one GOP's data to discard.
    const std::vector<uint8_t> key = Frame(SmVideo{0, 0, 0, true});
    const std::vector<uint8_t> next = Frame(SmVideo{1, 40, 40, true});
    ASSERT_EQ(Feed(collector, key), CmCollector::FrameToStore);
    ASSERT_EQ(Feed(collector, next), CmCollector::FrameToStore);
    collector.SetDataError("Error extracting video data from Generic Byte Data");
    EXPECT_EQ(collector.GetLastError()->GetErrorCode(), 1);
    collector.Reset();
    EXPECT_EQ(collector.GetBlockCount(), 0u);
    EXPECT_TRUE(collector.GetPackets().empty());
    EXPECT_FALSE(collector.HasLastError());
    EXPECT_TRUE(collector.GetEndAtLastFrame());
    EXPECT_TRUE(collector.GetKeyFramesOnly());
    // The sequence starts afresh: the same key frame again is no time warp.
    EXPECT_EQ(Feed(collector, key), CmCollector::FrameToStore);
}

// 65,535 frames make one block; the next is refused, and its sequence with it.
TEST(VideoStreamCollector, FrameCountLimit)
{
    // The largest value of the 16-bit frame count in the block header, which ReadHeader takes from
    // offset 34.
    constexpr uint32_t limit = 65'535;
    CmCollector collector;
    std::vector<std::vector<uint8_t>> frames;
    frames.reserve(limit + 2);
    frames.push_back(Frame(SmVideo{0, 0, 0, true}));
    // Frames are one millisecond apart. The sequence number wraps with the cast, so the last
    // frame, 65,536, carries 0. Two frames beyond the limit are made: one to hit it and one to see
    // what follows.
    for (uint32_t i = 1; i <= limit + 1; ++i)
        frames.push_back(Frame(SmVideo{static_cast<uint16_t>(i), i, 0, false}));
    for (uint32_t i = 0; i < limit; ++i)
        ASSERT_EQ(Feed(collector, frames[i]), CmCollector::FrameToStore) << i;
    EXPECT_EQ(collector.GetBlockCount(), 0u);
    // Index 65,535 is the 65,536th frame. Its refusal closes the full GOP, which is why a block is
    // ready below without a call to CloseGOP.
    EXPECT_EQ(Feed(collector, frames[limit]), CmCollector::FrameRefused);
    EXPECT_EQ(collector.GetLastError()->GetErrorCode(), 4);
    EXPECT_EQ(collector.GetLastError()->GetMessage(), std::string(Msg::FrameCountExceeded));
    // The frame after it fails for a different reason: no GOP is open any more, and only a key
    // frame may start one.
    EXPECT_EQ(Feed(collector, frames[limit + 1]), CmCollector::FrameRefused);
    EXPECT_EQ(collector.GetLastError()->GetMessage(), std::string(Msg::GOPWithoutSync));
    ASSERT_EQ(collector.GetBlockCount(), 1u);
    const auto block = collector.RetrieveBlock();
    EXPECT_EQ(ReadHeader(*block).frames, limit);
    EXPECT_EQ(ReadHeader(*block).width, 64);
    EXPECT_EQ(ReadHeader(*block).height, 48);
    // One key frame and 65,534 others of five bytes each, so 327,670 bytes on top of the key
    // frame.
    EXPECT_EQ(block->GetPayloadSize(), KeyPayload().size() + (limit - 1) * 5u);
    // The last stored frame is at 65,534 and no next GOP is known, so the end is one millisecond
    // later, which equals limit.
    EXPECT_EQ(block->GetEndTime(), CmTimeStamp(kStart + limit));
}
} // namespace

namespace
{
// The size analysis follows the codec of the packets; a bare JPEG is analysed as a JPEG block.
TEST(VideoStreamCollectorTraits, SizeAnalyzerFollowsTheCodecAndRawJPEGIsABlock)
{
    // The first GOP's bytes are taken straight from the elementary stream, with no packet header
    // around them, which is what IsRawJPEG has to recognise.
    const SmProbedStream mjpeg = MakeStream("mjpeg", "-c:v mjpeg");
    const std::vector<uint8_t> jpeg(mjpeg.raw.begin(),
                                    mjpeg.raw.begin() + static_cast<std::ptrdiff_t>(mjpeg.gops.front().length));
    const std::vector<uint8_t> h264 = Frame(SmVideo{0, 0, 0, true});
    CmVideoSizeKeyFrameAnalyzer sizes;
    SmResolution resolution;
    const NmGenericByteData::CmGenericByteData jpegPacket(jpeg.data(), jpeg.size());
    ASSERT_TRUE(jpegPacket.IsRawJPEG());
    ASSERT_TRUE(sizes.Analyze(jpegPacket, resolution));
    EXPECT_EQ(resolution, (SmResolution{320, 240}));
    // The same analyzer gets H.264 straight after JPEG, so it has to choose by the codec of each
    // packet and not stay with its first choice.
    ASSERT_TRUE(sizes.Analyze(NmGenericByteData::CmGenericByteData(h264.data(), h264.size()), resolution));
    EXPECT_EQ(resolution, (SmResolution{64, 48}));
    // The caller names the codec here, as raw data has no header to read it from. The resolution
    // still holds 64x48 from the step before, so a result left unwritten would show.
    ASSERT_TRUE(sizes.AnalyzeRawData(1, jpeg.data(), jpeg.size(), resolution));
    EXPECT_EQ(resolution, (SmResolution{320, 240}));
    // Codec 2 has no analyzer.
    EXPECT_FALSE(sizes.AnalyzeRawData(2, jpeg.data(), jpeg.size(), resolution));
    // Null data counts as misuse and throws, whereas a codec without an analyzer is only reported
    // by the return value.
    EXPECT_THROW(sizes.AnalyzeRawData(1, nullptr, 0, resolution), NmError::CmIntegrityError);

    CmVideoStreamAttributesStreamAnalyzer attributes;
    SmVideoStreamAttributesResult result;
    ASSERT_TRUE(attributes.Analyze(jpegPacket, result));
    // The first data a fresh analyzer sees is reported as unchanged, since there is nothing
    // earlier to compare it with.
    EXPECT_EQ(result.m_kind, AttributesUnchanged);
    EXPECT_EQ(result.m_codec, 1u);
    const std::vector<uint8_t> audio = NmStreamAnalyzerTest::AudioPacket(0, 0);
    // Data of the wrong kind gives false; byte data with no buffer at all throws.
    EXPECT_FALSE(attributes.Analyze(NmGenericByteData::CmGenericByteData(audio.data(), audio.size()), result));
    EXPECT_THROW(attributes.Analyze(NmGenericByteData::CmGenericByteData(), result), NmError::CmIntegrityError);
}
} // namespace
