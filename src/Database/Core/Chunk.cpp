#include "Database/Core/Chunk.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace NmDatabase
{
CmChunk::CmChunk() = default;

CmChunk::CmChunk(uint64_t length)
    : m_length(length)
    , m_capacity(length)
    , m_buffer(std::make_unique_for_overwrite<uint8_t[]>(length))
{
}

CmChunk::~CmChunk() = default;

uint64_t CmChunk::Read(void* buffer, uint64_t size, stream_mode_t)
{
    const uint64_t count = std::min(size, m_size - std::min(m_readPosition, m_size));
    if (count > 0)
        std::memcpy(buffer, m_buffer.get() + m_readPosition, count);
    m_readPosition += count;
    return count;
}

uint64_t CmChunk::Write(const void* buffer, uint64_t size, stream_mode_t)
{
    const uint64_t count = std::min(size, m_length - m_writePosition);
    if (count > 0)
        std::memcpy(m_buffer.get() + m_writePosition, buffer, count);
    m_writePosition += count;
    m_size = std::max(m_size, m_writePosition);
    return count;
}

void CmChunk::SetSize(uint64_t n)
{
    if (n > m_length)
        throw NmError::CmIntegrityError(
            QM_LOCATION,
            "Chunk size " + std::to_string(n) + " exceeds its buffer of " + std::to_string(m_length) + " bytes!", 2);
    m_size = n;
    m_readPosition = 0;
    m_writePosition = 0;
}

uint32_t CmChunk::GetType() const
{
    if (m_size < 4)
        throw NmError::CmError(QM_LOCATION, "Error getting type of chunk. The chunk is not a valid chunk!");
    const uint32_t type = ReadChunkWord(m_buffer.get());
    if (type != ChunkTypeFile && type != ChunkTypeProperty)
        throw NmError::CmError(QM_LOCATION, "Error getting type of chunk. The chunk type is unknown!");
    return type;
}

void CmChunk::Swap(CmChunk& other) noexcept
{
    std::swap(m_size, other.m_size);
    std::swap(m_readPosition, other.m_readPosition);
    std::swap(m_writePosition, other.m_writePosition);
    std::swap(m_length, other.m_length);
    std::swap(m_capacity, other.m_capacity);
    m_buffer.swap(other.m_buffer);
}

void CmChunk::ReplaceBuffer(uint64_t length)
{
    // A dump passes one chunk from file to file: keeping a buffer that is large enough spares
    // the system mapping and clearing fresh pages for every file, as costly as reading it.
    if (length > m_capacity || !m_buffer)
    {
        m_buffer.reset();
        m_buffer = std::make_unique_for_overwrite<uint8_t[]>(length);
        m_capacity = length;
    }
    m_length = length;
    m_size = length;
    m_readPosition = 0;
    m_writePosition = 0;
}

void WriteChunkWord(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

uint32_t ReadChunkWord(const uint8_t* at)
{
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | static_cast<uint32_t>(at[3]);
}
} // namespace NmDatabase
