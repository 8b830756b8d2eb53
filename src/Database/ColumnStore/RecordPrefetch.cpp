/*
 * Reads the planned range into a buffer of its own and keeps any exception from that read for
 * later, instead of throwing it.
 */
#include "Database/ColumnStore/RecordPrefetch.h"

namespace NmDatabase
{
void CmRecordPrefetch::Read()
{
    if (!IsPlanned() || m_read)
        return;
    try
    {
        m_bytes = std::make_unique_for_overwrite<uint8_t[]>(m_size);
        m_got = m_stream->ReadAt(m_offset, m_bytes.get(), m_size);
    }
    catch (...)
    {
        m_failure = std::current_exception();
    }
    m_read = true;
    m_stream.Release();
}
} // namespace NmDatabase
