/*
 * Reads single bits, bit fields and Exp-Golomb codes from a NAL unit and drops
 * emulation-prevention bytes on the way. SetWorkData has to come first, as the reads go through
 * the source it stores. ReadBit loads each new byte and tracks the zeros before it; ReadBits takes
 * further bits from the loaded byte, and ReadUE and ReadSE build on these two.
 */
#include "MediaProcessing/Video/VideoCodecCommon/ReaderUtility.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <bit>

namespace NmMediaProcessing
{
namespace
{
constexpr uint64_t MinimumUnitBytes = 4;
// The longest prefix whose suffix still fits the 32 bits that ReadBits returns.
constexpr uint32_t MaximumGolombZeros = 32;
} // namespace

void CmReaderUtility::ThrowTooShort()
{
    throw CmVideoParserError(QM_LOCATION, "Illegal NAL-unit content - NAL-unit too short", UnitTooShort);
}

void CmReaderUtility::SetWorkData(const ImVideoParserDataSource& source)
{
    // Runs before the size checks, so a refused source leaves the reader reset and not on the
    // previous unit.
    Clear();
    const uint64_t size = source.GetSize();
    if (size < MinimumUnitBytes)
        ThrowTooShort();
    if (size > MaximumUnitBytes)
        throw CmVideoParserError(QM_LOCATION, "Illegal NAL-unit content - NAL-unit too long", UnitTooShort);
    // Just the address is kept: the source has to outlive the reads.
    m_source = &source;
    // Positions count bits of the raw source, dropped bytes included; 4 bytes give a last index of
    // 31.
    m_lastBitIndex = static_cast<uint32_t>(8 * size - 1);
    m_readLimit = m_lastBitIndex;
}

bool CmReaderUtility::ReadBit()
{
    if (m_position > m_readLimit)
        ThrowTooShort();
    if (m_position % 8 == 0)
    {
        m_currentByte = m_source->GetByte(m_position / 8);
        // In 00 00 03 01 the 03 is dropped and 01 is read next. The zero count then starts afresh
        // from the byte after the 03.
        if (m_currentByte == 0x00)
            ++m_zeroBytes;
        else if (m_currentByte == 0x03 && m_zeroBytes >= 2)
        {
            m_position += 8;
            m_currentByte = m_source->GetByte(m_position / 8);
            m_zeroBytes = m_currentByte == 0x00 ? 1 : 0;
        }
        else
            m_zeroBytes = 0;
    }
    const bool bit = (m_currentByte >> (7 - m_position % 8)) & 1;
    ++m_position;
    return bit;
}

uint32_t CmReaderUtility::ReadBits(uint32_t count, bool advance)
{
    uint32_t value = 0;
    uint32_t wanted = count;
    while (wanted > 0)
    {
        const uint32_t offset = m_position % 8;
        // At a byte boundary ReadBit has to load the byte. For 10 bits from offset 3, this loop
        // takes 5, then 1 through ReadBit, then 4.
        if (offset == 0)
        {
            value = (value << 1) | (ReadBit() ? 1u : 0u);
            --wanted;
            continue;
        }
        // The rest of the loaded byte in one step.
        const uint32_t take = std::min(8 - offset, wanted);
        if (uint64_t{m_position} + take - 1 > m_readLimit)
            ThrowTooShort();
        const uint32_t bits = (m_currentByte >> (8 - offset - take)) & ((1u << take) - 1);
        value = (value << take) | bits;
        m_position += take;
        wanted -= take;
    }
    if (!advance)
        m_position -= count;
    return value;
}

uint32_t CmReaderUtility::ReadUE()
{
    uint32_t zeros = 0;
    while (!ReadBit())
        ++zeros;
    if (zeros > MaximumGolombZeros)
        throw CmVideoParserError(QM_LOCATION, "Golomb Code too long", GolombCodeTooLong);
    // With exactly 32 zeros the prefix term wraps to 0 and the value is the 32 bits read.
    return ((1u << (zeros % 32)) - 1) + ReadBits(zeros);
}

int32_t CmReaderUtility::ReadSE()
{
    // Odd codes are positive and even ones negative or zero: 3 gives 2, 4 gives -2. In 64 bits
    // codeNum + 1 cannot wrap.
    const uint64_t codeNum = ReadUE();
    const int64_t value =
        codeNum % 2 == 1 ? static_cast<int64_t>((codeNum + 1) / 2) : -static_cast<int64_t>(codeNum / 2);
    return static_cast<int32_t>(value);
}

uint32_t CmReaderUtility::CeilLog2(uint64_t value)
{
    // 8 gives 3 and 9 gives 4. The test for small values also keeps value - 1 from wrapping at 0.
    return value <= 1 ? 0 : static_cast<uint32_t>(64 - std::countl_zero(value - 1));
}

// Searches backwards for the last one bit at or before bitIndex and returns the index before it,
// or 0 if there is none. For bitIndex 15 and a second byte of 0x80, that bit is 8 and the result
// 7.
uint32_t CmReaderUtility::FindStopBit(uint32_t bitIndex) const
{
    uint32_t index = bitIndex;
    while (true)
    {
        // Bit p of a byte has the mask 1 << (7 - p % 8): keep the bits at or below `index`.
        const uint32_t byte = m_source->GetByte(index / 8);
        const uint32_t kept = byte & (0xFFu << (7 - index % 8)) & 0xFFu;
        if (kept != 0)
        {
            const uint32_t lastOne = index / 8 * 8 + 7 - static_cast<uint32_t>(std::countr_zero(kept));
            return lastOne >= 1 ? lastOne - 1 : 0;
        }
        if (index < 8)
            return 0;
        // Goes to the last bit of the byte before, so the mask then keeps that whole byte.
        index = index / 8 * 8 - 1;
    }
}

uint32_t CmReaderUtility::GetBitsToEnd() const
{
    // The distance to the last bit, which is not counted itself: at the start of 4 bytes this
    // gives 31, GetReadableBitCount 32.
    return m_position <= m_lastBitIndex ? m_lastBitIndex - m_position : 0;
}

uint32_t CmReaderUtility::GetReadableBitCount() const
{
    // A dropped emulation-prevention byte can carry the position past the limit.
    return m_position <= m_readLimit ? m_readLimit - m_position + 1 : 0;
}

void CmReaderUtility::Clear()
{
    *this = CmReaderUtility();
}
} // namespace NmMediaProcessing
