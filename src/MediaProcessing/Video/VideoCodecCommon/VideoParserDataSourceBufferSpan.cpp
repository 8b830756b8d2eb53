/*
 * Lays the appended spans end to end by giving each a half-open range [begin, end) that starts
 * where the previous one ended. Append extends this table, GetSize reads its last end, and GetByte
 * searches it and remembers the matching entry for the next read. That memory is written even
 * though GetByte is const, so two threads must not read one source at once.
 */
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmMediaProcessing
{
namespace
{
// Enough for the units of an access unit gathered from packets.
constexpr size_t InitialRoom = 50;
} // namespace

CmVideoParserDataSourceBufferSpan::CmVideoParserDataSourceBufferSpan()
{
    m_entries.reserve(InitialRoom);
}

void CmVideoParserDataSourceBufferSpan::Clear()
{
    m_entries.clear();
    // A remembered index would point past the emptied list on the next read.
    m_cached = None;
}

void CmVideoParserDataSourceBufferSpan::Append(const SmVideoParserDataSpan& span)
{
    Append(span.data, span.length);
}

void CmVideoParserDataSourceBufferSpan::Append(const uint8_t* data, uint64_t length)
{
    const uint64_t begin = GetSize();
    m_entries.push_back({begin, begin + length, data});
    m_cached = None;
}

uint8_t CmVideoParserDataSourceBufferSpan::GetByte(uint64_t position) const
{
    if (m_cached != None)
    {
        const SmEntry& entry = m_entries[m_cached];
        if (entry.begin <= position && position < entry.end)
            return entry.data[position - entry.begin];
    }
    // The spans are contiguous, so the first one ending beyond the position holds it; an empty
    // span never does.
    const auto found = std::upper_bound(m_entries.begin(), m_entries.end(), position,
                                        [](uint64_t p, const SmEntry& entry) { return p < entry.end; });
    // Spans of 2, 0 and 2 bytes have ends 2, 2 and 4: position 2 passes over the first two and
    // takes byte 0 of the third, while position 4 finds none.
    if (found == m_entries.end())
        throw CmVideoParserError(QM_LOCATION, "Video-unit data ends before expected", DataEndsEarly);
    m_cached = static_cast<size_t>(found - m_entries.begin());
    return found->data[position - found->begin];
}

uint64_t CmVideoParserDataSourceBufferSpan::GetSize() const
{
    return m_entries.empty() ? 0 : m_entries.back().end;
}
} // namespace NmMediaProcessing
