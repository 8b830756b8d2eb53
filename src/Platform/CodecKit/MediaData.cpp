/*
 * Keeps a data window inside a borrowed buffer: attaching a buffer empties the window, SetDataSize
 * gives it a length, and MoveDataPointer shrinks it from the front.
 */
#include "Platform/CodecKit/MediaData.h"

namespace UMC
{
Status MediaData::SetBufferPointer(uint8_t* buffer, size_t size)
{
    m_buffer = buffer;
    m_bufferSize = buffer != nullptr ? size : 0;
    m_data = buffer;
    m_dataSize = 0;
    return StsOk;
}

Status MediaData::SetDataSize(size_t size)
{
    if (m_buffer == nullptr)
        return StsNullPointer;
    // Counts from the data pointer: with 30 of 100 bytes taken, 70 still fit.
    if (size > m_bufferSize - static_cast<size_t>(m_data - m_buffer))
        return StsInvalidParams;
    m_dataSize = size;
    return StsOk;
}

Status MediaData::SetTime(double start, double end)
{
    m_start = start;
    m_end = end;
    return StsOk;
}

Status MediaData::MoveDataPointer(size_t bytes)
{
    if (bytes > m_dataSize)
        return StsInvalidParams;
    m_data += bytes;
    m_dataSize -= bytes;
    return StsOk;
}
} // namespace UMC
