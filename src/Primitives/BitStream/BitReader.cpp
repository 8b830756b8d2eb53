#include "Primitives/BitStream/BitReader.h"

#include "Primitives/BitStream/BitStreamError.h"
#include "Primitives/Common/Location.h"

namespace NmBitStream
{
void CmBitReader::Reset()
{
    m_stream = nullptr;
    m_bitIndex = 8;
    m_currentByte = 0;
    m_bytesRead = 0;
}

void CmBitReader::SetInputStream(NmCommon::ImInputStream* stream)
{
    Reset();
    if (stream == nullptr)
        return;
    // A stream that throws or delivers nothing leaves the reader as a new one.
    uint8_t first = 0;
    if (stream->Read(&first, 1, NmCommon::ImStreamTypes::mode_blocking) == 0)
        return;
    m_stream = stream;
    m_bitIndex = 0;
    m_currentByte = first;
    m_bytesRead = 1;
}

uint32_t CmBitReader::ReadBits(uint32_t count)
{
    if (count > 32)
        throw CmBitStreamError(QM_LOCATION, "Cannot read more than 32 bits at the time", 2);
    uint32_t result = 0;
    for (uint32_t i = 1; i <= count; ++i)
    {
        if (m_bitIndex == 8)
        {
            // The index moves only after a byte arrived: a reader that ran out stays at the end
            // instead of serving the stale byte again on the next call.
            if (m_stream == nullptr || m_stream->Read(&m_currentByte, 1, NmCommon::ImStreamTypes::mode_blocking) == 0)
                throw CmBitStreamError(QM_LOCATION, "Unable to read from input stream", 1);
            m_bitIndex = 0;
            ++m_bytesRead;
        }
        const uint32_t bit = (m_currentByte >> (7 - m_bitIndex)) & 1u;
        result |= bit << (count - i);
        ++m_bitIndex;
    }
    return result;
}

void CmBitReader::SkipBits(uint64_t count)
{
    try
    {
        // The rest of the current byte, then whole bytes in blocks, then the bits of the last
        // byte: skipping the tile data of a video frame costs a copy, not a call per bit.
        const uint32_t inByte = m_stream == nullptr ? 0 : 8 - m_bitIndex;
        const uint32_t head = count < inByte ? static_cast<uint32_t>(count) : inByte;
        ReadBits(head);
        count -= head;
        uint8_t block[4096];
        while (count >= 8 && m_stream != nullptr)
        {
            const uint64_t wanted = count / 8 < sizeof block ? count / 8 : sizeof block;
            const uint64_t got = m_stream->Read(block, wanted, NmCommon::ImStreamTypes::mode_blocking);
            if (got == 0)
                return;
            m_bytesRead += got;
            count -= 8 * got;
        }
        ReadBits(static_cast<uint32_t>(count < 32 ? count : 32));
    }
    catch (const CmBitStreamError&)
    {
    }
}

uint64_t CmBitReader::GetBitPosition() const
{
    // A new reader has index 8 and no bytes: 8 + 0 - 8 = 0.
    return m_bitIndex + 8 * m_bytesRead - 8;
}
} // namespace NmBitStream
