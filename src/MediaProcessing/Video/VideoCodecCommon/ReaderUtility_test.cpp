#include "MediaProcessing/Video/VideoCodecCommon/ReaderUtility.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using NmMediaProcessing::CmReaderUtility;
using NmMediaProcessing::CmVideoParserDataSourceBufferSpan;
using NmMediaProcessing::CmVideoParserError;

namespace
{
// A reader over its own copy of the bytes.
struct SmReader
{
    explicit SmReader(std::vector<uint8_t> data)
        : bytes(std::move(data))
    {
        source.Append(bytes.data(), bytes.size());
        reader.SetWorkData(source);
    }

    std::vector<uint8_t> bytes;
    CmVideoParserDataSourceBufferSpan source;
    CmReaderUtility reader;
};

// Bits given as text ("0100 1"; spaces ignored), padded with 1 bits to whole bytes and at least
// four of them, so that reads end where the text does.
std::vector<uint8_t> Bits(const std::string& text)
{
    std::vector<uint8_t> bytes;
    int count = 0;
    for (char c : text)
    {
        if (c == ' ')
            continue;
        if (count % 8 == 0)
            bytes.push_back(0);
        if (c == '1')
            bytes.back() |= 0x80 >> (count % 8);
        ++count;
    }
    for (; count % 8 != 0; ++count)
        bytes.back() |= 0x80 >> (count % 8);
    while (bytes.size() < 4)
        bytes.push_back(0xFF);
    return bytes;
}

// The code and message of the parser error `action` throws.
std::pair<int32_t, std::string> ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CmVideoParserError& error)
    {
        return {error.GetErrorCode(), error.GetMessage()};
    }
    return {0, "no error"};
}

const std::pair<int32_t, std::string> TooShort{3, "Illegal NAL-unit content - NAL-unit too short"};
} // namespace

TEST(ReaderUtility, DropsOnlyTheFirst03AfterTwoZeroBytes)
{
    struct SmCase
    {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> widths;
        std::vector<uint32_t> values;
    };
    const SmCase cases[] = {
        {{0x00, 0x00, 0x03, 0x01}, {24}, {0x000001}},
        {{0x00, 0x03, 0x01, 0xFF}, {16, 8}, {0x0003, 0x01}},
        {{0x00, 0x00, 0x03, 0x03}, {16, 8}, {0x0000, 0x03}},
        // The byte after a dropped 03 counts as the first zero of a new run.
        {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x01}, {32, 8}, {0, 0x01}},
        {{0x00, 0x00, 0x03, 0x00, 0x03, 0x01}, {32, 8}, {0x00000003, 0x01}},
        // Within a byte the bits come from the loaded byte in runs.
        {{0xA5, 0x0F, 0x00, 0x80}, {3, 3, 4, 6, 16}, {5, 1, 4, 0x0F, 0x0080}},
    };
    for (const SmCase& c : cases)
    {
        SmReader r(c.bytes);
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_EQ(c.values[i], r.reader.ReadBits(c.widths[i])) << "read " << i;
    }

    SmReader bitByBit({0x00, 0x00, 0x03, 0x01});
    uint32_t value = 0;
    for (int i = 0; i < 24; ++i)
        value = value << 1 | (bitByBit.reader.ReadBit() ? 1 : 0);
    EXPECT_EQ(0x000001u, value);
}

TEST(ReaderUtility, DecodesExpGolombCodes)
{
    struct SmCase
    {
        const char* bits;
        uint32_t ue;
        int32_t se;
    };
    const SmCase cases[] = {
        {"1", 0, 0},
        {"010", 1, 1},
        {"011", 2, -1},
        {"00100", 3, 2},
        {"00101", 4, -2},
        {"0001000", 7, 4},
        // 32 leading zeros, the most accepted: the prefix term wraps and the value is the 32 bits.
        {"00000000000000000000000000000000 1 11111111111111111111111111111110", 0xFFFFFFFE, -2147483647},
        {"00000000000000000000000000000000 1 00000000000000000000000000000000", 0, 0},
        {"0000000000000000000000000000000 1 1111111111111111111111111111111", 0xFFFFFFFE, -2147483647},
    };
    for (const SmCase& c : cases)
    {
        SmReader ue(Bits(c.bits));
        SmReader se(Bits(c.bits));
        EXPECT_EQ(c.ue, ue.reader.ReadUE()) << c.bits;
        EXPECT_EQ(c.se, se.reader.ReadSE()) << c.bits;
    }

    SmReader tooLong(Bits("000000000000000000000000000000000 1 000000000000000000000000000000000"));
    EXPECT_EQ((std::pair<int32_t, std::string>{4, "Golomb Code too long"}), ErrorOf([&] { tooLong.reader.ReadUE(); }));
    // The zeros and the 1 are consumed before the check.
    EXPECT_EQ(34u, tooLong.reader.GetPosition());
    SmReader tooLongSigned(Bits("000000000000000000000000000000000 1 000000000000000000000000000000000"));
    EXPECT_EQ(4, ErrorOf([&] { tooLongSigned.reader.ReadSE(); }).first);
}

TEST(ReaderUtility, LooksAheadWithoutMovingAndStopsAtTheReadLimit)
{
    SmReader r({0x00, 0x00, 0x01, 0x65, 0x88, 0x80});
    EXPECT_EQ(0x000001u, r.reader.ReadBits(24, false));
    EXPECT_EQ(0u, r.reader.GetPosition());
    EXPECT_EQ(0u, r.reader.ReadBits(0));
    EXPECT_EQ(0x00000165u, r.reader.ReadBits(32));
    EXPECT_EQ(47u, r.reader.GetLastBitIndex());
    EXPECT_EQ(15u, r.reader.GetBitsToEnd());

    // The last readable bit is the one before the final 1 bit.
    r.reader.SetReadLimit(r.reader.FindStopBit(r.reader.GetLastBitIndex()));
    EXPECT_EQ(8u, r.reader.GetReadableBitCount());
    EXPECT_EQ(0x88u, r.reader.ReadBits(8));
    EXPECT_EQ(0u, r.reader.GetReadableBitCount());
    // Beyond the limit it is "too short", not the data source's end.
    EXPECT_EQ(TooShort, ErrorOf([&] { r.reader.ReadBit(); }));
    SmReader within({0xFF, 0xFF, 0xFF, 0xFF});
    within.reader.SetReadLimit(4);
    within.reader.ReadBits(3);
    EXPECT_EQ(TooShort, ErrorOf([&] { within.reader.ReadBits(3); }));
    // Past the source's end after a dropped emulation-prevention byte.
    SmReader dropped({0xFF, 0x00, 0x00, 0x03});
    dropped.reader.ReadBits(24);
    EXPECT_EQ(6, ErrorOf([&] { dropped.reader.ReadBit(); }).first);
    EXPECT_EQ(0u, dropped.reader.GetReadableBitCount());
}

TEST(ReaderUtility, RefusesUnitsShorterThanFourBytes)
{
    for (size_t size : {0, 1, 3})
    {
        const std::vector<uint8_t> bytes(size, 0x01);
        CmVideoParserDataSourceBufferSpan source;
        source.Append(bytes.data(), bytes.size());
        CmReaderUtility reader;
        EXPECT_EQ(TooShort, ErrorOf([&] { reader.SetWorkData(source); })) << size;
    }
    // A unit of 512 MiB would carry bit positions past 32 bits; its bytes are never read.
    CmVideoParserDataSourceBufferSpan huge;
    const uint8_t byte = 0;
    huge.Append(&byte, uint64_t{1} << 29);
    CmReaderUtility reader;
    EXPECT_EQ(3, ErrorOf([&] { reader.SetWorkData(huge); }).first);
}

TEST(ReaderUtility, FindsTheBitBeforeTheStopBit)
{
    struct SmCase
    {
        std::vector<uint8_t> bytes;
        uint32_t from;
        uint32_t found;
    };
    const SmCase cases[] = {
        {{0x00, 0x00, 0x01, 0x80}, 31, 23},
        {{0x00, 0x00, 0x01, 0x81}, 31, 30},
        {{0x00, 0x00, 0x01, 0x81}, 30, 23},
        // Trailing zero bytes are passed over.
        {{0x00, 0x00, 0x01, 0x67, 0x40, 0x00, 0x00, 0x00}, 63, 32},
        {{0x40, 0x00, 0x00, 0x00}, 31, 0},
        {{0x80, 0x00, 0x00, 0x00}, 31, 0},
        {{0x00, 0x00, 0x00, 0x00}, 31, 0},
    };
    for (const SmCase& c : cases)
    {
        SmReader r(c.bytes);
        EXPECT_EQ(c.found, r.reader.FindStopBit(c.from)) << c.from;
        EXPECT_EQ(0u, r.reader.GetPosition());
    }
}

TEST(ReaderUtility, CeilLog2)
{
    const std::pair<uint64_t, uint32_t> cases[] = {{0, 0},
                                                   {1, 0},
                                                   {2, 1},
                                                   {3, 2},
                                                   {4, 2},
                                                   {5, 3},
                                                   {256, 8},
                                                   {257, 9},
                                                   {uint64_t{1} << 32, 32},
                                                   {(uint64_t{1} << 32) + 1, 33}};
    for (const auto& [value, log] : cases)
        EXPECT_EQ(log, CmReaderUtility::CeilLog2(value)) << value;
}
