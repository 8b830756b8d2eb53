/*
 * Appends each piece to one string, growing its capacity up front; null data adds nothing, even
 * with a count above zero.
 */
#include "Database/BankDocuments/BufferStreamWriter.h"

namespace NmDatabase
{
CmBufferStreamWriter::CmBufferStreamWriter(uint64_t reserve)
{
    if (reserve > m_buffer.capacity())
        m_buffer.reserve(static_cast<size_t>(reserve));
}

void CmBufferStreamWriter::Write(const void* data, uint64_t count)
{
    if (data == nullptr)
        return;
    m_buffer.append(static_cast<const char*>(data), static_cast<size_t>(count));
}
} // namespace NmDatabase
