/*
 * Pins down how a video block stores its header fields and derives values from them. One test
 * reads a golden packet and rebuilds another byte for byte. The timing tests go through SmBlock,
 * which fills a block from type, count, begin and end and is then asked for image times or for the
 * validity of its times. The orientation test looks at raw header bytes, so a setter that touches
 * a neighbour's bits shows up. The codec conversions are static and need no block. Every block
 * built here calls Allocate before its setters.
 */
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <gtest/gtest.h>

using namespace NmGenericByteData;
using NmGenericByteDataTest::GoldenPacket;
using NmGenericByteDataTest::kT1;
using NmGenericByteDataTest::kT2;
using NmTimeStamp::CmTimeStamp;

namespace
{
// A block of `count` images of `type` between `begin` and `end` milliseconds.
struct SmBlock
{
    // The setters are checked with EXPECT because a gtest ASSERT returns from the function, which
    // a constructor does not allow. The last argument is the inverse of the stored flag: true puts
    // the last image at `end` itself, false puts `end` one interval past it.
    SmBlock(uint32_t type, uint16_t count, int64_t begin, int64_t end, bool endIsLastImage)
        : block(true)
    {
        EXPECT_TRUE(block.Allocate(4));
        EXPECT_TRUE(block.SetType(type));
        EXPECT_TRUE(block.SetImageCount(count));
        EXPECT_TRUE(block.SetBeginTime(CmTimeStamp(begin)));
        EXPECT_TRUE(block.SetEndTime(CmTimeStamp(end)));
        EXPECT_TRUE(block.SetEndTimeExclusive(!endIsLastImage));
    }
    // Gives -1 when the block refuses the index or its own times. No case uses a negative time, so
    // -1 cannot be mistaken for a result.
    int64_t ImageTime(uint64_t index) const
    {
        CmTimeStamp time;
        return block.GetTimeStampForImage(index, time) ? time.GetMilliseconds() : -1;
    }
    CmGenericVideoByteDataBlock block;
};
} // namespace

TEST(VideoBlock, ReadsAndWritesTheReferenceLayout)
{
    const std::vector<uint8_t>& golden = GoldenPacket("block_extension");
    const CmGenericVideoByteDataBlock read(golden.data(), golden.size());
    EXPECT_EQ(read.GetSize() - read.GetPayloadSize(), 40u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.GetPayload()), read.GetPayloadSize()), "H264GOPBYTES");
    EXPECT_TRUE(read.IsH264());
    EXPECT_FALSE(read.IsJPEG());
    EXPECT_EQ(read.GetBeginTime(), CmTimeStamp(kT1));
    EXPECT_EQ(read.GetEndTime(), CmTimeStamp(kT2));
    EXPECT_EQ(read.GetImageCount(), 3);
    EXPECT_FALSE(read.IsEndTimeExclusive());
    // Each output starts at a value other than the expected one, so a getter that returns true
    // without writing is caught.
    bool interlaced = false;
    bool fieldOrder = true;
    uint32_t mode = 0;
    EXPECT_TRUE(read.GetInterlacing(interlaced, fieldOrder, mode));
    EXPECT_TRUE(interlaced);
    EXPECT_FALSE(fieldOrder);
    EXPECT_EQ(mode, 1u);
    uint32_t code = 0;
    EXPECT_TRUE(read.GetOrientationCode(code));
    EXPECT_EQ(code, 2u);
    EXPECT_TRUE(read.HasValidTimes());

    CmGenericVideoByteDataBlock built(true);
    ASSERT_TRUE(built.Allocate(12));
    EXPECT_TRUE(built.SetType(10));
    EXPECT_TRUE(built.SetEndTimeExclusive(false));
    EXPECT_TRUE(built.SetInterlacing(true, false, 1));
    // Code 8 reads back as 2, its canonical code.
    EXPECT_TRUE(built.SetOrientationCode(8));
    EXPECT_TRUE(built.SetBeginTime(CmTimeStamp(kT1)));
    EXPECT_TRUE(built.SetEndTime(CmTimeStamp(kT2)));
    EXPECT_TRUE(built.SetImageWidth(1920));
    EXPECT_TRUE(built.SetImageHeight(1080));
    EXPECT_TRUE(built.SetImageWord2(3));
    EXPECT_TRUE(built.SetImageCount(3));
    EXPECT_TRUE(built.SetPayload("H264GOPBYTES", 12));
    EXPECT_EQ(std::vector<uint8_t>(built.GetBuffer(), built.GetBuffer() + built.GetSize()), GoldenPacket("block"));
    const std::vector<uint8_t>& laidOut = GoldenPacket("block");
    EXPECT_EQ(3u, CmGenericVideoByteDataBlock(laidOut.data(), laidOut.size()).GetImageWord2());
    EXPECT_EQ(0u, CmGenericVideoByteDataBlock(false).GetImageWord2());
    // 16 is the first value past the range for orientation codes and for block types alike.
    EXPECT_FALSE(built.SetOrientationCode(16));
    EXPECT_FALSE(built.SetType(16));
}

TEST(VideoBlock, ImagesSpreadEvenlyOverTheBlock)
{
    // With the end on the last image the span is cut into count - 1 steps: 200 / 2 = 100 ms. Index
    // 3 is one past the last image and is refused.
    const SmBlock lastImage(10, 3, 0, 200, true);
    EXPECT_EQ(lastImage.ImageTime(0), 0);
    EXPECT_EQ(lastImage.ImageTime(1), 100);
    EXPECT_EQ(lastImage.ImageTime(2), 200);
    EXPECT_EQ(lastImage.ImageTime(3), -1);
    // With an exclusive end the span is divided by the count: 200 / 3 = 66.67 ms. Times round up,
    // so 66.67 gives 67 and 133.33 gives 134.
    const SmBlock exclusive(10, 3, 0, 200, false);
    EXPECT_EQ(exclusive.ImageTime(1), 67);
    EXPECT_EQ(exclusive.ImageTime(2), 134);
    // 7 ms over 25 intervals: a step rounded to nearest lies above 0.28 and would put the last
    // image at 8 ms, past the end.
    const SmBlock fine(10, 26, kT1, kT1 + 7, true);
    EXPECT_EQ(fine.ImageTime(25), kT1 + 7);
    const SmBlock tenths(10, 10, 0, 7, false);
    EXPECT_EQ(tenths.ImageTime(9), 7); // ceil(9 × 0.7)
    // A single image leaves count - 1 = 0 steps to divide by; index 0 must still give the begin
    // time.
    const SmBlock one(1, 1, kT1, kT1, true);
    EXPECT_EQ(one.ImageTime(0), kT1);
    EXPECT_EQ(one.ImageTime(1), -1);
    const SmBlock backwards(10, 2, 100, 50, true);
    EXPECT_EQ(backwards.ImageTime(0), -1);
    const SmBlock none(10, 0, 0, 100, true);
    EXPECT_EQ(none.ImageTime(0), -1);
}

TEST(VideoBlock, TimesMustFitTheImageCountAndCodec)
{
    struct SmCase
    {
        uint32_t type;
        uint16_t count;
        int64_t begin;
        int64_t end;
        bool valid;
    } const cases[] = {
        {10, 0, 0, 0, false},   {10, 1, 5, 5, true},   {10, 1, 5, 6, false}, {1, 1, 5, 5, true},
        {1, 2, 0, 100, false},  {8, 2, 0, 100, false}, {10, 2, 0, 0, false}, {10, 2, 0, 100, true},
        {10, 2, 100, 0, false}, {14, 5, 0, 40, true},
    };
    // The end is the last image's time in each case. One image therefore needs begin and end equal
    // (5, 5 passes; 5, 6 fails), and several need an end after the begin. Types 1 and 8 are
    // refused with two images even though 0 to 100 is a proper span.
    for (const SmCase& c : cases)
        EXPECT_EQ(SmBlock(c.type, c.count, c.begin, c.end, true).block.HasValidTimes(), c.valid)
            << c.type << " " << c.count << " " << c.begin << " " << c.end;
}

TEST(VideoBlock, OrientationCodesReadBackAsTheirCanonicalCode)
{
    // The index is the code set, the value the code read back: 5 gives 3, 8 gives 2, 14 gives 0.
    // Sixteen codes fall onto eight, few enough for the low three bits of byte 6, the only ones
    // allowed to change there.
    const uint32_t canonical[16] = {0, 1, 2, 3, 4, 3, 13, 7, 2, 10, 10, 1, 7, 13, 0, 4};
    CmGenericVideoByteDataBlock block(true);
    ASSERT_TRUE(block.Allocate(1));
    block.GetBuffer()[4] = 0xA5; // flag bits the orientation does not own
    block.GetBuffer()[7] = 0x5A;
    for (uint32_t code = 0; code < 16; ++code)
    {
        ASSERT_TRUE(block.SetOrientationCode(code));
        uint32_t read = 99;
        EXPECT_TRUE(block.GetOrientationCode(read));
        EXPECT_EQ(read, canonical[code]) << code;
        EXPECT_EQ(block.GetBuffer()[4], 0xA5);
        EXPECT_EQ(block.GetBuffer()[6] & ~0x07, 0);
        EXPECT_EQ(block.GetBuffer()[7], 0x5A);
    }
    // Interlacing replaces bits 4 to 7 alone, the end-time flag bit 1 alone.
    EXPECT_TRUE(block.SetInterlacing(false, true, 0));
    // 0x5A becomes 0x2A: the upper half goes from 0101 to 0010, the lower half stays 1010. The
    // next call clears bit 1 and gives 0x28, so a cleared bit means an exclusive end.
    EXPECT_EQ(block.GetBuffer()[7], 0x2A);
    EXPECT_TRUE(block.SetEndTimeExclusive(true));
    EXPECT_EQ(block.GetBuffer()[7], 0x28);
    EXPECT_TRUE(block.IsEndTimeExclusive());

    const CmGenericVideoByteDataBlock empty(nullptr, 0);
    uint32_t code = 5;
    EXPECT_FALSE(empty.GetOrientationCode(code));
    // The getter overwrites its output even when it fails: 5 becomes 0.
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(empty.IsEndTimeExclusive());
    EXPECT_FALSE(empty.IsJPEG());
    EXPECT_FALSE(empty.HasBlockType());
}

TEST(VideoBlock, CodecNumbersConvertToBlockTypesAndBack)
{
    // codec, block type, codec read back from the type
    const uint32_t table[][3] = {{1, 1, 1},    {2, 2, 2},    {4, 4, 4},    {10, 10, 10}, {11, 4, 4},
                                 {12, 11, 12}, {13, 12, 13}, {14, 13, 14}, {15, 14, 15}, {128, 15, 128}};
    // The way back is not an exact inverse: codec 11 shares type 4 with codec 4 and returns as 4.
    // Codecs 12 to 15 move down by one, which leaves type 15 for codec 128.
    for (const auto& row : table)
    {
        uint32_t type = 0;
        uint32_t codec = 0;
        EXPECT_TRUE(CmGenericVideoStreamDataPacket::ConvertCodecToBlockType(row[0], type));
        EXPECT_EQ(type, row[1]);
        EXPECT_TRUE(CmGenericVideoStreamDataPacket::ConvertBlockTypeToCodec(type, codec));
        EXPECT_EQ(codec, row[2]);
    }
    uint32_t out = 0;
    // No codec in the table converts to this type, yet it is accepted on the way back and reads as
    // codec 1.
    EXPECT_TRUE(CmGenericVideoStreamDataPacket::ConvertBlockTypeToCodec(0xFFD8, out));
    EXPECT_EQ(out, 1u);
    for (uint32_t codec : {0u, 16u, 127u, 129u})
        EXPECT_FALSE(CmGenericVideoStreamDataPacket::ConvertCodecToBlockType(codec, out)) << codec;
    for (uint32_t type : {0u, 16u, 0xFEF0u})
        EXPECT_FALSE(CmGenericVideoStreamDataPacket::ConvertBlockTypeToCodec(type, out)) << type;
    EXPECT_TRUE(CmGenericVideoStreamDataPacket::IsIntraOnlyCodec(8));
    EXPECT_FALSE(CmGenericVideoStreamDataPacket::IsIntraOnlyCodec(10));
}
