#include "Primitives/Socket/Datagram.h"

#include <algorithm>
#include <cstring>

namespace NmSocket
{
CmDatagram::CmDatagram(uint64_t capacity)
    : m_borrowed(false)
    , m_capacity(capacity)
    , m_buffer(capacity ? new uint8_t[capacity] : nullptr)
{
}

CmDatagram::CmDatagram(uint64_t size, uint64_t capacity, uint8_t* buffer)
    : m_borrowed(true)
    , m_size(std::min(size, capacity))
    , m_capacity(capacity)
    , m_buffer(buffer)
{
}

CmDatagram::~CmDatagram()
{
    if (!m_borrowed)
        delete[] m_buffer;
}

uint64_t CmDatagram::Read(void* buffer, uint64_t size, stream_mode_t)
{
    if (size == 0 || m_readPosition >= m_size)
        return 0;
    const uint64_t count = std::min(m_size - m_readPosition, size);
    std::memcpy(buffer, m_buffer + m_readPosition, count);
    m_readPosition += count;
    return count;
}

uint64_t CmDatagram::Write(const void* buffer, uint64_t size, stream_mode_t)
{
    if (size == 0 || m_writePosition >= m_capacity)
        return 0;
    const uint64_t count = std::min(m_capacity - m_writePosition, size);
    std::memcpy(m_buffer + m_writePosition, buffer, count);
    m_writePosition += count;
    m_size = std::max(m_size, m_writePosition);
    return count;
}

void CmDatagram::SetReceived(uint64_t size)
{
    m_size = size;
    m_readPosition = 0;
    m_writePosition = 0;
}
} // namespace NmSocket
