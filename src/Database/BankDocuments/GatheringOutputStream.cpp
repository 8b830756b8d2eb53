#include "Database/BankDocuments/GatheringOutputStream.h"

#include <cstddef>

namespace NmDatabase
{
CmGatheringOutputStream::CmGatheringOutputStream(NmCommon::ImOutputStream& stream, uint64_t group)
    : m_stream(&stream)
    , m_group(group)
{
    // What is gathered stays below a group until a write smaller than one completes it.
    m_gathered.reserve(static_cast<size_t>(2 * group));
}

uint64_t CmGatheringOutputStream::Write(const void* buffer, uint64_t size, stream_mode_t mode)
{
    if (size >= m_group)
    {
        HandOn();
        m_stream->Write(buffer, size, mode);
        return size;
    }
    const size_t before = m_gathered.size();
    const char* bytes = static_cast<const char*>(buffer);
    m_gathered.insert(m_gathered.end(), bytes, bytes + size);
    if (m_gathered.size() < m_group)
        return size;
    try
    {
        HandOn();
    }
    catch (...)
    {
        // The caller keeps these bytes and may write them again.
        m_gathered.resize(before);
        throw;
    }
    return size;
}

void CmGatheringOutputStream::Flush()
{
    HandOn();
    m_stream->Flush();
}

void CmGatheringOutputStream::HandOn()
{
    if (m_gathered.empty())
        return;
    m_stream->Write(m_gathered.data(), m_gathered.size(), mode_default);
    m_gathered.clear();
}
} // namespace NmDatabase
