/*
 * Checks the bit reader against small in-memory buffers whose bit patterns can be worked out by
 * hand. Each test builds a read buffer, attaches it to a reader and then mixes reads and skips,
 * comparing both the values and the bit position. Failing reads go through one helper that turns
 * the thrown error into its code. The reader keeps only a pointer to the buffer, so a buffer has
 * to outlive the reads made through it.
 */
#include "Primitives/BitStream/BitReader.h"

#include "Primitives/BitStream/BitStreamError.h"
#include "Primitives/BitStream/ReadBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using NmBitStream::CmBitReader;
using NmBitStream::CmBitStreamError;
using NmBitStream::CmReadBuffer;

namespace
{
// Returns the code of the error that a read of `bits` bits throws. The location check ties the
// error to the reader itself, as the buffer below it throws the same type. A read that succeeds
// fails the test and yields 99, which is none of the codes 0 to 2.
uint32_t ErrorCodeOfRead(CmBitReader& reader, uint32_t bits)
{
    try
    {
        reader.ReadBits(bits);
    }
    catch (const CmBitStreamError& error)
    {
        EXPECT_NE(error.GetLocation().find("NmBitStream::CmBitReader::ReadBits"), std::string::npos);
        return error.GetErrorCode();
    }
    ADD_FAILURE() << "no error";
    return 99;
}
} // namespace

TEST(BitReader, ReadsMostSignificantBitFirstAcrossBytes)
{
    struct SmCase
    {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> widths;
        std::vector<uint32_t> values;
    };
    // 0xA5 0x0F is 1010 0101 0000 1111, so widths 4, 8, 4 give 0xA, 0x50, 0xF, the middle value
    // crossing the byte border. In the third case a 32-bit read starting at bit 1 touches five
    // bytes. The width 0 in the fourth yields 0 and moves nothing.
    const SmCase cases[] = {
        {{0xA5, 0x0F}, {4, 8, 4}, {0xA, 0x50, 0xF}},
        {{0x12, 0x34, 0x56, 0x78}, {32}, {0x12345678}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x80}, {1, 32}, {1, 0xFFFFFFFF}},
        {{0x80, 0x01}, {1, 0, 14, 1}, {1, 0, 0, 1}},
        {{0x5A}, {3, 3, 2}, {2, 6, 2}},
    };
    for (const SmCase& c : cases)
    {
        CmReadBuffer buffer(c.bytes.data(), c.bytes.size());
        CmBitReader reader;
        reader.SetInputStream(&buffer);
        EXPECT_EQ(reader.GetBitPosition(), 0u);
        uint64_t consumed = 0;
        for (size_t i = 0; i < c.widths.size(); ++i)
        {
            EXPECT_EQ(reader.ReadBits(c.widths[i]), c.values[i]) << "read " << i;
            consumed += c.widths[i];
            EXPECT_EQ(reader.GetBitPosition(), consumed);
        }
    }
}

TEST(BitReader, RunningOutAndOverwideReadsThrow)
{
    const uint8_t bytes[] = {0xA5, 0x0F};
    CmReadBuffer buffer(bytes, sizeof bytes);
    CmBitReader reader;
    reader.SetInputStream(&buffer);
    // The width is checked before the first bit is taken, so the position stays 0 and the next
    // read still gets both bytes whole.
    EXPECT_EQ(ErrorCodeOfRead(reader, 33), 2u);
    EXPECT_EQ(reader.GetBitPosition(), 0u);
    EXPECT_EQ(reader.ReadBits(16), 0xA50Fu);
    EXPECT_EQ(ErrorCodeOfRead(reader, 1), 1u);
    // Still at the end, not back on the last byte.
    EXPECT_EQ(reader.GetBitPosition(), 16u);
    EXPECT_EQ(ErrorCodeOfRead(reader, 1), 1u);
    // A read of no bits never asks for a byte, so it succeeds even at the end or without a stream.
    EXPECT_EQ(reader.ReadBits(0), 0u);

    CmBitReader unattached;
    EXPECT_EQ(unattached.GetBitPosition(), 0u);
    EXPECT_EQ(unattached.ReadBits(0), 0u);
    EXPECT_EQ(ErrorCodeOfRead(unattached, 1), 1u);
}

TEST(BitReader, SkipStopsQuietlyAtTheEnd)
{
    const uint8_t bytes[] = {1, 2, 3, 4};
    CmReadBuffer buffer(bytes, sizeof bytes);
    CmBitReader reader;
    reader.SetInputStream(&buffer);
    reader.SkipBits(100);
    EXPECT_EQ(reader.GetBitPosition(), 32u);

    // The first skip used up the buffer; without setting the data again, attaching would find no
    // byte and leave the reader without a stream.
    buffer.SetData(bytes, sizeof bytes);
    reader.SetInputStream(&buffer);
    // Skipping 27 bits leaves the low five bits of the fourth byte: 4 is 00000100, so they read
    // 00100.
    reader.SkipBits(35 - 8);
    EXPECT_EQ(reader.ReadBits(5), 4u);
}

// Long skips move through whole bytes in blocks; the bits around them still line up.
TEST(BitReader, LongSkipsLandOnTheRightBit)
{
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    for (const uint64_t from : {0u, 3u, 8u, 13u})
    {
        // The skips end inside the first bytes, around one 4096-byte block, and after several
        // blocks. From bit 3, the middle one takes 5 bits to the byte border and then exactly one
        // full block.
        for (const uint64_t skip : {uint64_t{5}, uint64_t{8} * 4096 + 5, uint64_t{8} * 9000 + 11})
        {
            CmReadBuffer buffer(bytes.data(), bytes.size());
            CmBitReader reader;
            reader.SetInputStream(&buffer);
            reader.ReadBits(static_cast<uint32_t>(from));
            reader.SkipBits(skip);
            const uint64_t at = from + skip;
            ASSERT_EQ(reader.GetBitPosition(), at);
            // Two neighbouring bytes hold any 8 bits that start in the first. At bit 18 the offset
            // is 2, so the shift by 6 drops the bits after the wanted ones and the mask the two
            // before.
            const uint32_t word = (uint32_t{bytes[at / 8]} << 8) | bytes[at / 8 + 1];
            EXPECT_EQ(reader.ReadBits(8), (word >> (8 - at % 8)) & 0xFF) << from << " + " << skip;
        }
    }
    CmReadBuffer buffer(bytes.data(), bytes.size());
    CmBitReader reader;
    reader.SetInputStream(&buffer);
    reader.ReadBits(3);
    reader.SkipBits(uint64_t{8} * 20000);
    EXPECT_EQ(reader.GetBitPosition(), 8 * bytes.size());
    EXPECT_EQ(ErrorCodeOfRead(reader, 1), 1u);
}

TEST(BitReader, AttachingAnEmptyStreamLeavesNoStream)
{
    const uint8_t bytes[] = {0xC0};
    CmReadBuffer empty(bytes, 0);
    CmBitReader reader;
    reader.SetInputStream(&empty);
    EXPECT_EQ(reader.GetBitPosition(), 0u);
    EXPECT_EQ(ErrorCodeOfRead(reader, 1), 1u);

    // A stream that throws on attach leaves the reader as new, too.
    CmReadBuffer unset(nullptr, 0);
    // The reader resets itself before it asks for the first byte and stores the stream only after
    // one arrived, so the exception leaves nothing attached.
    EXPECT_THROW(reader.SetInputStream(&unset), CmBitStreamError);
    EXPECT_EQ(reader.GetBitPosition(), 0u);

    CmReadBuffer one(bytes, 1);
    reader.SetInputStream(&one);
    EXPECT_EQ(reader.ReadBits(2), 3u);
    // Six bits of 0xC0 are still unread here; the reset drops them along with the stream.
    reader.Reset();
    EXPECT_EQ(reader.GetBitPosition(), 0u);
    EXPECT_EQ(ErrorCodeOfRead(reader, 1), 1u);
}
