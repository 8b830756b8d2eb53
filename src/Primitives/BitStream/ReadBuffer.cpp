/*
 * Serves a caller's memory as a stream by copying from a position that moves forward with each
 * read.
 */
#include "Primitives/BitStream/ReadBuffer.h"

#include "Primitives/BitStream/BitStreamError.h"
#include "Primitives/Common/Location.h"

#include <cstring>

namespace NmBitStream
{
CmReadBuffer::CmReadBuffer(const void* data, uint64_t size)
    : m_data(static_cast<const uint8_t*>(data))
    , m_size(size)
{
}

CmReadBuffer::~CmReadBuffer()
{
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
}

void CmReadBuffer::SetData(const void* data, uint64_t size)
{
    m_data = static_cast<const uint8_t*>(data);
    m_size = size;
    m_position = 0;
}

uint64_t CmReadBuffer::Read(void* buffer, uint64_t size, stream_mode_t mode)
{
    if (mode == mode_non_blocking)
        throw CmBitStreamError(QM_LOCATION, "Only blocking mode is supported by CmReadBuffer", 0);
    if (m_data == nullptr)
        throw CmBitStreamError(QM_LOCATION, "No data has been set", 1);
    // The position never passes the size, so this cannot wrap. With 14 bytes, two reads of 10
    // return 10 and then 4.
    const uint64_t left = m_size - m_position;
    const uint64_t count = size < left ? size : left;
    // `memcpy` must not get a null pointer even for zero bytes, so an empty read skips it.
    if (count > 0)
        std::memcpy(buffer, m_data + m_position, count);
    m_position += count;
    return count;
}
} // namespace NmBitStream
