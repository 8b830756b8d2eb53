// The OBU header and AV1's variable-length numbers, on bits laid out by hand.
#include "MediaProcessing/Video/VideoCodecAV1/AV1ObuHeader.h"

#include "MediaProcessing/Video/VideoCodecAV1/AV1TestSupport.h"
#include "Primitives/BitStream/BitReader.h"
#include "Primitives/BitStream/BitStreamError.h"
#include "Primitives/BitStream/ReadBuffer.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing::NmAV1VideoParser;
using namespace NmAV1Test;

namespace
{
// Reads `bits` with `read` and reports the value and the bits consumed.
template <class Read> std::pair<uint64_t, uint64_t> ReadFrom(const CmBitWriter& bits, Read read)
{
    // A named local, so the memory handed to the buffer lives until the last read.
    const std::vector<uint8_t> bytes = bits.ToBytes();
    NmBitStream::CmReadBuffer buffer(bytes.data(), bytes.size());
    NmBitStream::CmBitReader reader;
    reader.SetInputStream(&buffer);
    const uint64_t value = read(reader);
    return {value, reader.GetBitPosition()};
}
} // namespace

TEST(AV1Numbers, Leb128)
{
    // Value and bits consumed are compared as a pair, so a reader that finds the right number but
    // stops in the wrong place fails too.
    struct SmCase
    {
        CmBitWriter bits;
        uint64_t value;
        uint64_t bitsRead;
    };
    // Each byte carries 7 bits of value. 2^32 + 3 needs 33 bits, hence five bytes or 40 bits, and
    // 2^56 - 1 exactly fills the eight bytes allowed. In the last case 0x81 gives the 1, and the
    // seven 0x80 bytes add nothing but keep asking for more.
    const SmCase cases[] = {
        {CmBitWriter().Bytes({0x00}), 0, 8},
        {CmBitWriter().Bytes({0x7F}), 127, 8},
        {CmBitWriter().Bytes({0xE4, 0x1B}), 3556, 16},
        // Beyond 32 bits: a 32-bit sum would have wrapped to 3.
        {CmBitWriter().Leb128((uint64_t{1} << 32) + 3), (uint64_t{1} << 32) + 3, 40},
        {CmBitWriter().Leb128((uint64_t{1} << 56) - 1), (uint64_t{1} << 56) - 1, 64},
        // A ninth byte is never read.
        {CmBitWriter().Bytes({0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), 1, 64},
    };
    for (const SmCase& c : cases)
        EXPECT_EQ(std::make_pair(c.value, c.bitsRead), ReadFrom(c.bits, ReadLeb128)) << c.value;
}

TEST(AV1Numbers, Uvlc)
{
    struct SmCase
    {
        CmBitWriter bits;
        uint64_t value;
        uint64_t bitsRead;
    };
    // The first case is a lone one bit, worth 0, with seven bits to fill the byte. In the third,
    // 31 zeros are the longest run that still has a suffix: 31 + 1 + 31 = 63 bits read. With 32
    // zeros only the one bit after them is consumed, and the 7 that follows stays unread.
    const SmCase cases[] = {
        {CmBitWriter().U(1, 1).U(7, 0), 0, 1},
        {CmBitWriter().U(3, 1).U(2, 3).U(3, 0), 6, 5},
        {CmBitWriter().U(31, 0).U(1, 1).U(31, 5).U(1, 0), (uint64_t{1} << 31) - 1 + 5, 63},
        // 32 zeros: the largest value, whatever follows.
        {CmBitWriter().U(32, 0).U(1, 1).U(32, 7), UINT32_MAX, 33},
        // The reading stops after 33 zeros.
        {CmBitWriter().U(64, 0).U(8, 0xFF), UINT32_MAX, 33},
    };
    for (const SmCase& c : cases)
        EXPECT_EQ(std::make_pair(c.value, c.bitsRead), ReadFrom(c.bits, ReadUvlc)) << c.value;
    // A code cut off by the end of the data.
    EXPECT_THROW(ReadFrom(CmBitWriter().U(8, 0), ReadUvlc), NmBitStream::CmBitStreamError);
}

TEST(AV1ObuHeaderTest, FieldsAndSizes)
{
    // Returns the parsed header with the reader's position, which shows where the payload would
    // begin. `totalSize` is passed separately from the bytes because the parser uses it only when
    // the size field is absent.
    const auto header = [](const std::vector<uint8_t>& bytes, uint64_t totalSize)
    {
        NmBitStream::CmReadBuffer buffer(bytes.data(), bytes.size());
        NmBitStream::CmBitReader reader;
        reader.SetInputStream(&buffer);
        const SmAV1ObuHeader read = ParseOBUHeader(reader, totalSize);
        return std::make_pair(read, reader.GetBitPosition());
    };
    // 300 is above 127, so its size field takes two bytes, which tests a size of more than one
    // group.
    const std::vector<uint8_t> payload(300, 0x11);
    {
        // One header byte, two size bytes and 300 of payload make 303; the first three are the 24
        // bits read.
        const auto [read, bits] = header(Obu(FrameObu, payload), 303);
        EXPECT_EQ(FrameObu, read.obu_type);
        EXPECT_FALSE(read.obu_extension_flag);
        EXPECT_EQ(300u, read.obu_size);
        EXPECT_EQ(24u, bits);
    }
    {
        // The extension adds one byte, hence 304 in total and 32 bits read. The 5 and 2 differ, so
        // swapped layer ids would show.
        const auto [read, bits] = header(Obu(TileGroupObu, payload, {true, true, 5, 2}), 304);
        EXPECT_EQ(TileGroupObu, read.obu_type);
        EXPECT_TRUE(read.obu_extension_flag);
        EXPECT_EQ(5, read.temporal_id);
        EXPECT_EQ(2, read.spatial_id);
        EXPECT_EQ(300u, read.obu_size);
        EXPECT_EQ(32u, bits);
    }
    // Without a size field the OBU runs to the end of the data.
    EXPECT_EQ(300u, header(Obu(PaddingObu, payload, {false}), 301).first.obu_size);
    // With the extension two header bytes come off the total, 302 - 2 = 300, where the case before
    // takes off one.
    EXPECT_EQ(300u, header(Obu(PaddingObu, payload, {false, true}), 302).first.obu_size);

    // The forbidden bit is the first one read, the top bit of the first byte. Setting it alone
    // leaves the rest of the OBU well formed, so the error can come only from that bit.
    std::vector<uint8_t> forbidden = Obu(FrameObu, payload);
    forbidden[0] |= 0x80;
    EXPECT_EQ(std::make_pair(1, std::string("Forbidden bit in OBU header is not 0. This could indicate that the data "
                                            "that is being parsed is not valid AV1 data.")),
              IntegrityErrorOf([&] { header(forbidden, forbidden.size()); }));
}
