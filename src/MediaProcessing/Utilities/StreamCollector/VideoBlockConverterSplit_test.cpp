// How the block converter cuts a block with what its codec's sequence splitter finds: the rules
// each frame must keep, pairs of fields, times and sequence numbers, run through a scripted
// splitter.
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverterImpl.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverterTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmVideoBlockConverterTest;
using NmGenericByteData::CmGenericVideoByteDataBlock;
using NmGenericByteData::CmGenericVideoStreamDataPacket;
using NmStreamAnalyzerTest::kStart;
using NmTimeStamp::CmTimeStamp;

namespace
{
// One packet the converter must put out. Offset and length count bytes of kPayload, not of the
// block around it.
struct SmEmitted
{
    uint64_t offset;
    uint64_t length;
    bool key;
    // Milliseconds after the block's begin.
    int64_t time;
    // The start number plus the counter the splitter gave, so counter 5 with start 100 makes 105.
    uint16_t sequenceNumber;
    // In a field stream this is 2 for a pair of fields and also for a field that stays alone.
    uint32_t fieldMode;
};

// The rows of kCases fill this by position, so members must keep their order. A new one belongs at
// the end, with a default, or the shorter rows change their meaning.
struct SmSplitCase
{
    const char* name;
    std::vector<SmFound> script;
    std::vector<SmEmitted> emitted;
    // An empty list with success false: the block cannot be cut.
    bool success = true;
    // Sets both the interlaced flag and the field order of the block, and its field mode to 2.
    // Without it the block is progressive and a found field is refused.
    bool fieldData = false;
    bool keyFrameOnly = false;
    // Goes into the block's header and also sets its end time, from which the 40 ms between frames
    // follows.
    uint16_t images = 3;
};

// GoogleTest finds this by argument-dependent lookup and prints the name when a case fails, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const SmSplitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Twelve different bytes, so a packet cut at a wrong offset or with a wrong length cannot match by
// chance.
const std::vector<uint8_t> kPayload = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B'};
// Not zero, so a splitter counter passed on without the start number added would show.
constexpr uint16_t kStartNumber = 100;
// Short forms for the tables: K marks a key frame, M says that more frames follow, and _ is false
// in either place.
constexpr bool K = true;
constexpr bool M = true;
constexpr bool _ = false;

// Expects false and an empty list. In SplitterFailsMidway the first frame is found before the
// second call fails, so the test also proves that a frame already cut does not stay in the output.
SmSplitCase Failing(const char* name, std::vector<SmFound> script, bool fieldData = false)
{
    return {name, std::move(script), {}, false, fieldData};
}

// Times follow a frame's place in the output, numbers follow its counter: CounterGaps has counters
// 0, 2, 5 and gives 0, 40, 80 ms but 100, 102, 105. With two images the block ends at 40 ms, so
// the third frame of MoreFramesThanImages goes 1 ms past the end, to 41. Picture type 2 is a frame
// of a field stream, 3 and 4 are its two fields. Fields with the same counter are joined: bytes 4
// to 5 and 6 to 7 become one packet of offset 4 and length 4.
const std::vector<SmSplitCase> kCases = {
    {"ThreeFrames",
     {R(K, M, 0, 4, 0, 1), R(_, M, 4, 4, 1, 1), R(_, _, 8, 4, 2, 1)},
     {{0, 4, K, 0, 100, 0}, {4, 4, _, 40, 101, 0}, {8, 4, _, 80, 102, 0}}},
    {"CounterGaps",
     {R(K, M, 0, 4, 0, 1), R(_, M, 4, 4, 2, 1), R(_, _, 8, 4, 5, 1)},
     {{0, 4, K, 0, 100, 0}, {4, 4, _, 40, 102, 0}, {8, 4, _, 80, 105, 0}}},
    {"KeyFrameOnly", {R(K, M, 0, 4, 0, 1), R(_, M, 4, 4, 1, 1)}, {{0, 4, K, 0, 100, 0}}, true, false, true},
    {"MoreFramesThanImages",
     {R(K, M, 0, 4, 0, 1), R(_, M, 4, 4, 1, 1), R(_, _, 8, 4, 2, 1)},
     {{0, 4, K, 0, 100, 0}, {4, 4, _, 40, 101, 0}, {8, 4, _, 41, 102, 0}},
     true,
     false,
     false,
     2},
    {"NothingFoundThenAFrame", {Nothing(M), R(K, _, 0, 12, 0, 1)}, {{0, 12, K, 0, 100, 0}}},
    {"NothingMoreAtTheEnd", {R(K, M, 0, 4, 0, 1), Nothing(_)}, {{0, 4, K, 0, 100, 0}}},
    Failing("NothingFound", {Nothing(_)}),
    Failing("SplitterFailsMidway", {R(K, M, 0, 4, 0, 1), Fails}),
    Failing("FirstWithoutSync", {R(_, _, 0, 4, 0, 1)}),
    Failing("FirstCounterNotZero", {R(K, _, 0, 4, 1, 1)}),
    Failing("FirstPastPayload", {R(K, _, 8, 5, 0, 1)}),
    Failing("LaterWithSync", {R(K, M, 0, 4, 0, 1), R(K, _, 4, 4, 1, 1)}),
    Failing("CounterNotRising", {R(K, M, 0, 4, 0, 1), R(_, M, 4, 4, 1, 1), R(_, _, 8, 4, 1, 1)}),
    Failing("Overlapping", {R(K, M, 0, 4, 0, 1), R(_, _, 3, 4, 1, 1)}),
    Failing("PastPayload", {R(K, M, 0, 4, 0, 1), R(_, _, 4, 9, 1, 1)}),
    Failing("PictureTypeChanges", {R(K, M, 0, 4, 0, 1), R(_, _, 4, 4, 1, 2)}),
    Failing("FieldInProgressiveData", {R(K, M, 0, 3, 0, 3), R(_, _, 3, 3, 0, 4)}),
    // Frames of a field stream go out with field mode 0, pairs of fields as one packet in mode 2.
    {"FrameThenFieldPair",
     {R(K, M, 0, 4, 0, 2), R(_, M, 4, 2, 1, 3), R(_, _, 6, 2, 1, 4)},
     {{0, 4, K, 0, 100, 0}, {4, 4, _, 40, 101, 2}},
     true,
     true},
    {"KeyFieldPairThenFrame",
     {R(K, M, 0, 3, 0, 3), R(K, M, 3, 3, 0, 4), R(_, _, 6, 6, 1, 2)},
     {{0, 6, K, 0, 100, 2}, {6, 6, _, 40, 101, 0}},
     true,
     true},
    {"LoneFieldThenFrame",
     {R(K, M, 0, 3, 0, 3), R(_, _, 3, 9, 1, 2)},
     {{0, 3, K, 0, 100, 2}, {3, 9, _, 40, 101, 0}},
     true,
     true},
    {"HeldFieldWhenNothingFollows", {R(K, M, 0, 3, 0, 3), Nothing(_)}, {{0, 3, K, 0, 100, 2}}, true, true},
    {"LastFieldAlone",
     {R(K, M, 0, 6, 0, 2), R(_, _, 6, 6, 1, 3)},
     {{0, 6, K, 0, 100, 0}, {6, 6, _, 40, 101, 2}},
     true,
     true},
    Failing("SameFieldTwice", {R(K, M, 0, 3, 0, 3), R(_, _, 3, 3, 0, 3)}, true),
    Failing("SecondFieldWithSyncLater", {R(K, M, 0, 4, 0, 2), R(_, M, 4, 2, 1, 3), R(K, _, 6, 2, 1, 4)}, true),
    Failing("SecondFieldOverlapping", {R(K, M, 0, 3, 0, 3), R(_, _, 2, 3, 0, 4)}, true),
};

// Uses EXPECT because the ASSERT macros of GoogleTest return without a value and do not compile in
// a function that returns one.
std::vector<uint8_t> Block(const SmSplitCase& c)
{
    CmGenericVideoByteDataBlock block(true);
    EXPECT_TRUE(block.Allocate(kPayload.size()));
    EXPECT_TRUE(block.SetType(10));
    EXPECT_TRUE(block.SetPayload(kPayload.data(), kPayload.size()));
    EXPECT_TRUE(block.SetBeginTime(CmTimeStamp(kStart)));
    // The time of the last image: three images end at 80 ms, two at 40 ms, so the step between
    // images is 40 ms in each case.
    EXPECT_TRUE(block.SetEndTime(CmTimeStamp(kStart + 40 * (c.images - 1))));
    EXPECT_TRUE(block.SetEndTimeExclusive(false));
    EXPECT_TRUE(block.SetImageCount(c.images));
    EXPECT_TRUE(block.SetInterlacing(c.fieldData, c.fieldData, c.fieldData ? 2 : 0));
    // A value other than zero, so a packet whose orientation was never filled in fails the test.
    EXPECT_TRUE(block.SetOrientationCode(7));
    // The bytes are copied out because the block and its buffer end with this function.
    return std::vector<uint8_t>(block.GetBuffer(), block.GetBuffer() + block.GetSize());
}

class VideoBlockConverterSplit : public ::testing::TestWithParam<SmSplitCase>
{
};

TEST_P(VideoBlockConverterSplit, PacketsOfWhatTheSplitterFinds)
{
    const SmSplitCase& c = GetParam();
    const std::vector<uint8_t> block = Block(c);
    // Must stand before the conversion, since the converter asks for its splitter while it
    // converts. The converter below is new for each case, so no splitter that is part way through
    // another script is carried over.
    const CmScriptedSplitterScope scripted(c.script);
    CmVideoBlockConverterImpl converter;
    CmVideoBlockConverterImpl::packet_list_t packets;
    ASSERT_EQ(
        converter.ConvertVideoData(block.data(), block.size(), CmTimeStamp(), packets, c.keyFrameOnly, kStartNumber),
        c.success);
    // Stops here on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(packets.size(), c.emitted.size());
    for (size_t i = 0; i < packets.size(); ++i)
    {
        SCOPED_TRACE("packet " + std::to_string(i));
        const CmGenericVideoStreamDataPacket& packet = *packets[i];
        const SmEmitted& e = c.emitted[i];
        // The second packet of FrameThenFieldPair has offset 4 and length 4, so it must hold the
        // characters 4567.
        EXPECT_EQ(std::vector<uint8_t>(packet.GetPayload(), packet.GetPayload() + packet.GetPayloadSize()),
                  std::vector<uint8_t>(kPayload.begin() + static_cast<std::ptrdiff_t>(e.offset),
                                       kPayload.begin() + static_cast<std::ptrdiff_t>(e.offset + e.length)));
        EXPECT_EQ(packet.IsKeyFrame(), e.key);
        EXPECT_EQ(packet.GetFrameTime(), CmTimeStamp(kStart + e.time));
        // Each packet carries the begin of the block, also those that are no key frames.
        EXPECT_EQ(packet.GetSequenceBeginTime(), CmTimeStamp(kStart));
        EXPECT_EQ(packet.GetSequenceNumber(), e.sequenceNumber);
        EXPECT_EQ(packet.GetCodec(), 10u);
        bool interlaced = false;
        bool fieldOrder = false;
        uint32_t mode = 0;
        uint32_t orientation = 0;
        ASSERT_TRUE(packet.GetInterlacing(interlaced, fieldOrder, mode));
        ASSERT_TRUE(packet.GetOrientationCode(orientation));
        // The two flags come from the block and are the same for all its packets; the field mode
        // is set packet by packet.
        EXPECT_EQ(interlaced, c.fieldData);
        EXPECT_EQ(fieldOrder, c.fieldData);
        EXPECT_EQ(mode, e.fieldMode);
        EXPECT_EQ(orientation, 7u);
    }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, VideoBlockConverterSplit, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SmSplitCase>& info)
                         { return std::string(info.param.name); });
} // namespace
