/*
 * Checks the byte layout of the blocking stream adapters and the wire time conversions, with
 * memory streams standing in for a connection. Output tests compare the produced bytes with a
 * fixed expectation, and input tests feed bytes back, sometimes in small deliveries, and check the
 * values. Other cases cover the range of time stamps, the rounding of spans, streams that end
 * early and announced sizes larger than the data. Reads must follow the order of the writes, since
 * the bytes carry no type marks.
 */
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/ProtocolTestSupport.h"

#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/WireTime.h"
#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"
#include "Primitives/TimeStamp/TimeError.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace NmDatabase;
using NmDatabaseTest::Bytes;

namespace
{
// Signed, so that the table of stamps below can negate it and step one millisecond past it.
const int64_t From1601 = static_cast<int64_t>(NmTimeStamp::CmTimeStamp::MillisecondsFrom1601To1970);
} // namespace

// The wire form, byte for byte: numbers most significant byte first, texts after a 32-bit count,
// time stamps as milliseconds since 1970 and spans as signed milliseconds.
TEST(NetworkBlockingStreams, WriteTheWireFormAndReadItBack)
{
    NmCommon::CmMemoryOutputStream memory;
    NetworkBlockingOutputStream output(memory);
    output.WriteUInt32(0x01020304);
    output.WriteUInt64(0x05060708090A0B0C);
    output.WriteString("abc");
    output.WriteRawString("de");
    output.WriteTimeStamp(NmTimeStamp::CmTimeStamp(int64_t(0x0102)));
    // At 10000 ticks per millisecond this is -1.5 ms, which goes out as -1, hence the eight 0xFF
    // bytes; reading it back gives -10000 ticks, not -15000.
    output.WriteTimeSpan(NmTimeStamp::CmTimeSpan::FromTicks(-15000));
    const std::string expected =
        Bytes({1,   2,   3, 4, 5, 6, 7, 8, 9, 10, 11,   12,   0,    0,    0,    3,    'a',  'b', 'c',
               'd', 'e', 0, 0, 0, 0, 0, 0, 1, 2,  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(expected, memory.GetData());

    // Delivered one byte at a time, as a slow peer would.
    NmCommon::CmMemoryInputStream source(expected.data(), expected.size(), 1);
    NetworkBlockingInputStream input(source);
    EXPECT_EQ(0x01020304u, input.ReadUInt32());
    EXPECT_EQ(0x05060708090A0B0Cu, input.ReadUInt64());
    // The old content shows that ReadString replaces the text rather than appending to it.
    std::string text = "old";
    input.ReadString(text);
    EXPECT_EQ("abc", text);
    // WriteRawString wrote no count, so the reader has to supply the length itself.
    input.ReadString(text, 2);
    EXPECT_EQ("de", text);
    NmTimeStamp::CmTimeStamp stamp;
    input.ReadTimeStamp(stamp);
    EXPECT_EQ(0x0102, stamp.GetMilliseconds());
    NmTimeStamp::CmTimeSpan span;
    input.ReadTimeSpan(span);
    EXPECT_EQ(-10000, span.GetTicks());
    EXPECT_EQ(0u, source.GetRemaining());
}

TEST(BlockingStreams, HostOrderAdaptersMoveTheMachinesBytes)
{
    NmCommon::CmMemoryOutputStream memory;
    BlockingOutputStream output(memory);
    output.WriteUInt32(0x01020304);
    output.WriteUInt64(0x05060708090A0B0C);
    std::string expected(12, '\0');
    const uint32_t first = 0x01020304;
    const uint64_t second = 0x05060708090A0B0C;
    // Copying the variables' own memory keeps the expectation right on little-endian and
    // big-endian machines alike.
    std::memcpy(expected.data(), &first, 4);
    std::memcpy(expected.data() + 4, &second, 8);
    EXPECT_EQ(expected, memory.GetData());

    NmCommon::CmMemoryInputStream source(expected.data(), expected.size());
    BlockingInputStream input(source);
    EXPECT_EQ(first, input.ReadUInt32());
    EXPECT_EQ(second, input.ReadUInt64());
}

TEST(WireTime, StampsFrom1601ToTheEndOfTheirRange)
{
    // The lower bound is 1601 itself, tick 0. The upper one is the last millisecond whose ticks
    // fit 64 unsigned bits: 1833029933770955 + 11644473600000 = 1844674407370955, times 10000 is
    // 18446744073709550000, and one millisecond more would pass 2^64 - 1.
    struct
    {
        int64_t milliseconds;
        bool valid;
    } const cases[] = {
        {0, true},
        {-1, true},
        {-From1601, true},
        {-From1601 - 1, false},
        {1833029933770955, true},
        {1833029933770956, false},
    };
    for (const auto& c : cases)
    {
        const auto wire = static_cast<uint64_t>(c.milliseconds);
        if (!c.valid)
        {
            EXPECT_THROW(TimeStampFromWire(wire), NmTimeStamp::CmTimeError) << c.milliseconds;
            continue;
        }
        const NmTimeStamp::CmTimeStamp stamp = TimeStampFromWire(wire);
        // The sum is made unsigned before the multiplication because the largest case exceeds the
        // signed 64-bit range.
        EXPECT_EQ(static_cast<uint64_t>(c.milliseconds + From1601) * 10000, stamp.GetTicks()) << c.milliseconds;
        EXPECT_EQ(wire, TimeStampToWire(stamp)) << c.milliseconds;
    }
    // Sub-millisecond ticks are lost on the way out.
    EXPECT_EQ(0u, TimeStampToWire(NmTimeStamp::CmTimeStamp::FromTicks(uint64_t(From1601) * 10000 + 9999)));
}

TEST(WireTime, SpansTruncateTowardZero)
{
    // Negative spans are the telling cases: -15000 ticks must give -1, where rounding down would
    // give -2, and -9999 must give 0.
    struct
    {
        int64_t ticks;
        int64_t milliseconds;
    } const cases[] = {{15000, 1}, {-15000, -1}, {9999, 0}, {-9999, 0}, {20000, 2}, {0, 0}};
    for (const auto& c : cases)
    {
        const uint64_t wire = TimeSpanToWire(NmTimeStamp::CmTimeSpan::FromTicks(c.ticks));
        EXPECT_EQ(static_cast<uint64_t>(c.milliseconds), wire) << c.ticks;
        EXPECT_EQ(c.milliseconds * 10000, TimeSpanFromWire(wire).GetTicks()) << c.ticks;
    }
}

TEST(BlockingStreams, StreamThatEndsEarlyIsAnErrorNotAnEndlessLoop)
{
    // One byte short of the four that ReadUInt32 needs, so the stream ends in the middle of the
    // number.
    const std::string bytes = Bytes({0, 0, 1});
    NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size());
    NetworkBlockingInputStream input(source);
    try
    {
        input.ReadUInt32();
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmRequestError& error)
    {
        EXPECT_EQ(CmRequestError::ReceiveKind, error.GetKind());
    }

    // A memory stream without room makes the first write fail, which must be reported with the
    // send kind, not the receive kind.
    NmCommon::CmMemoryOutputStream full(0);
    NetworkBlockingOutputStream output(full);
    try
    {
        output.WriteUInt32(1);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmRequestError& error)
    {
        EXPECT_EQ(CmRequestError::SendKind, error.GetKind());
    }
    // Writing nothing must succeed even on the full stream and with a null pointer.
    EXPECT_NO_THROW(output.WriteBytes(nullptr, 0));
}

// A peer that announces 4 GiB and sends 100 bytes gets no more room than its bytes could fill.
TEST(BlockingStreams, AnnouncedTextSizeIsNotAllocatedAhead)
{
    std::string bytes = Bytes({0xFF, 0xFF, 0xFF, 0xFF});
    bytes += std::string(100, 'x');
    NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size());
    NetworkBlockingInputStream input(source);
    std::string text;
    EXPECT_THROW(input.ReadString(text), CmRequestError);
    // The bound is one piece of 65536 bytes plus a little slack for the rounding of the string's
    // capacity.
    EXPECT_LE(text.capacity(), 65536u + 64u);

    // A text past the first piece arrives whole.
    std::string large(200000, 'y');
    NmCommon::CmMemoryOutputStream memory;
    NetworkBlockingOutputStream output(memory);
    output.WriteString(large);
    // Deliveries of 4096 bytes make the reader assemble the text from many partial reads, and the
    // text variable still holds whatever the failed read left in it.
    NmCommon::CmMemoryInputStream again(memory.GetData().data(), memory.GetData().size(), 4096);
    NetworkBlockingInputStream reader(again);
    reader.ReadString(text);
    EXPECT_EQ(large, text);
}

TEST(NetworkOrder, LoadsAndStoresMostSignificantByteFirst)
{
    uint8_t bytes[8];
    StoreNet16(bytes, 0x0102);
    EXPECT_EQ(Bytes({1, 2}), std::string(reinterpret_cast<char*>(bytes), 2));
    EXPECT_EQ(0x0102, LoadNet16(bytes));
    // The leading 0x80 sets the top bit, so a load that sign-extends a byte would show up here.
    StoreNet64(bytes, 0x8070605040302010);
    EXPECT_EQ(Bytes({0x80, 0x70, 0x60, 0x50, 0x40, 0x30, 0x20, 0x10}), std::string(reinterpret_cast<char*>(bytes), 8));
    EXPECT_EQ(0x8070605040302010u, LoadNet64(bytes));
    // Loads only the first four of the eight stored bytes, which are the high half of the number.
    EXPECT_EQ(0x80706050u, LoadNet32(bytes));
}
