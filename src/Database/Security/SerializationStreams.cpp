#include "Database/Security/SerializationStreams.h"

#include "Database/Core/DatabaseError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstring>

namespace NmDatabase::Signatures
{
BufferInputStream::BufferInputStream(const uint8_t* data, size_t size)
    : m_data(data)
    , m_size(size)
{
}

uint8_t BufferInputStream::ReadByte()
{
    if (m_position >= m_size)
        throw CmDatabaseError(QM_LOCATION, "Buffer overflow", 0);
    return m_data[m_position++];
}

void BufferInputStream::Unget()
{
    if (m_position == 0)
        throw CmDatabaseError(QM_LOCATION, "Buffer underflow", 0);
    --m_position;
}

void BaseSerializationOutputStream::WriteBytes(const char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        WriteByte(static_cast<uint8_t>(bytes[i]));
}

BufferOutputStream::BufferOutputStream(uint8_t* data, size_t size)
    : m_data(data)
    , m_size(size)
{
}

void BufferOutputStream::WriteByte(uint8_t byte)
{
    if (m_position >= m_size)
        throw CmDatabaseError(QM_LOCATION, "Buffer overflow", 0);
    m_data[m_position++] = byte;
}

void BufferOutputStream::WriteBytes(const char* bytes, size_t size)
{
    const size_t fits = std::min(size, m_size - m_position);
    std::memcpy(m_data + m_position, bytes, fits);
    m_position += fits;
    if (fits < size)
        throw CmDatabaseError(QM_LOCATION, "Buffer overflow", 0);
}
} // namespace NmDatabase::Signatures
