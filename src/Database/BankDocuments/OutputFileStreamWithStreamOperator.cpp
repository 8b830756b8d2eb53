/*
 * Collects small writes in a fixed buffer and passes them on when the next one no longer fits;
 * larger ones bypass the buffer.
 */
#include "Database/BankDocuments/OutputFileStreamWithStreamOperator.h"

#include <cstring>
#include <stdexcept>

namespace NmDatabase
{
CmOutputFileStreamWithStreamOperator::CmOutputFileStreamWithStreamOperator(NmCommon::ImOutputStream& stream,
                                                                           uint64_t capacity)
    : m_stream(&stream)
    , m_capacity(capacity)
{
    if (capacity > MaximumCapacity)
        throw std::invalid_argument("Requested buffer size exceeds 64K, not supported.");
}

void CmOutputFileStreamWithStreamOperator::Write(const void* data, uint64_t count)
{
    // With capacity 10 and 8 bytes pending, 2 more still fit, but 4 send the 8 first. This also
    // keeps the order when a large write goes straight through.
    if (m_used + count > m_capacity && m_used != 0)
        Flush();
    if (count > m_capacity)
    {
        m_stream->Write(data, count, NmCommon::ImStreamTypes::mode_default);
        return;
    }
    if (count != 0)
        std::memcpy(m_buffer.data() + m_used, data, static_cast<size_t>(count));
    m_used += count;
}

void CmOutputFileStreamWithStreamOperator::Flush()
{
    if (m_used == 0)
        return;
    m_stream->Write(m_buffer.data(), m_used, NmCommon::ImStreamTypes::mode_default);
    m_used = 0;
}
} // namespace NmDatabase
