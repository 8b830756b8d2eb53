#pragma once

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSource.h"

#include <cstdint>

namespace NmMediaProcessing
{
// The bit reader of the H.264 and H.265 parsers: reads bits most significant first from a data
// source, drops emulation-prevention bytes (0x03 after two zero bytes) as it goes and decodes
// Exp-Golomb codes. A plain value: parsers copy it to look ahead. Bit positions are 32-bit, so a
// unit may be up to 512 MiB long. Every failure is a CmVideoParserError; the reader's state after
// one is undefined until the next SetWorkData.
class CmReaderUtility
{
public:
    // The longest unit attached. Positions, including one past the last bit and a dropped
    // emulation-prevention byte, stay below 2^32.
    static constexpr uint64_t MaximumUnitBytes = (uint64_t{1} << 29) - 1;

    // Attaches `source` from its first bit, with every bit readable. A source shorter than 4
    // bytes throws code 3 "Illegal NAL-unit content - NAL-unit too short"; one of 512 MiB or more
    // code 3 "Illegal NAL-unit content - NAL-unit too long".
    void SetWorkData(const ImVideoParserDataSource& source);

    // Reading beyond the read limit throws code 3 "Illegal NAL-unit content - NAL-unit too
    // short"; beyond the source's end (after a dropped emulation-prevention byte) code 6.
    bool ReadBit();
    // `count` (0 to 32) bits as the low bits of the result. With `advance` false only the
    // position is moved back afterwards (a look-ahead); the emulation-prevention state keeps the
    // last load, so look-aheads are made from byte boundaries only.
    uint32_t ReadBits(uint32_t count, bool advance = true);
    // ue(v); more than 32 leading zeros throw code 4 "Golomb Code too long" (the zeros are
    // consumed first).
    uint32_t ReadUE();
    // se(v), with the limit of ReadUE.
    int32_t ReadSE();

    // The smallest n with 2^n >= value; 0 for 0 and 1.
    static uint32_t CeilLog2(uint64_t value);
    // The index of the last 1 bit at or below `bitIndex`, minus 1: the last bit before an RBSP's
    // stop bit. 0 when no 1 bit lies above bit 0. The position is not used.
    uint32_t FindStopBit(uint32_t bitIndex) const;

    // The last bit index minus the position; 0 once the position has passed the last bit.
    uint32_t GetBitsToEnd() const;
    // The bits that may still be read: from the position to the read limit, both included; 0 once
    // the position has passed the limit.
    uint32_t GetReadableBitCount() const;
    uint32_t GetLastBitIndex() const { return m_lastBitIndex; }
    void SetReadLimit(uint32_t lastReadableBit) { m_readLimit = lastReadableBit; }
    // Index of the next bit to read.
    uint32_t GetPosition() const { return m_position; }

    // Detaches the source; owners call it before they release the source.
    void Clear();

private:
    [[noreturn]] static void ThrowTooShort();

    const ImVideoParserDataSource* m_source = nullptr;
    uint32_t m_position = 0;
    uint32_t m_lastBitIndex = 0;
    uint32_t m_readLimit = 0;
    // Consecutive zero bytes loaded so far.
    uint32_t m_zeroBytes = 0;
    uint32_t m_currentByte = 0;
};
} // namespace NmMediaProcessing
