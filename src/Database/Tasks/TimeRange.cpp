#include "Database/Tasks/TimeRange.h"

namespace NmDatabase
{
namespace
{
constexpr uint64_t TicksPerSecond = 10'000'000;
}

void SmTimeRange::Extend(const NmTimeStamp::CmTimeSlice& slice)
{
    if (!m_valid)
    {
        Set(slice);
        return;
    }
    if (slice.GetBegin() < m_begin)
        m_begin = slice.GetBegin();
    if (slice.GetEnd() > m_end)
        m_end = slice.GetEnd();
}

void SmTimeRange::Remove(const NmTimeStamp::CmTimeSlice& slice)
{
    if (slice.GetBegin() <= m_begin && slice.GetEnd() > m_begin)
        m_begin = slice.GetEnd();
    if (slice.GetBegin() < m_end && slice.GetEnd() >= m_end)
        m_end = slice.GetBegin();
    if (m_begin >= m_end)
    {
        const int64_t size = m_size;
        Reset();
        m_size = size;
    }
}

void SmTimeRange::Set(const NmTimeStamp::CmTimeSlice& slice)
{
    m_valid = true;
    m_begin = slice.GetBegin();
    m_end = slice.GetEnd();
}

void SmTimeRange::Reset()
{
    m_size = 0;
    m_valid = false;
    m_begin = NmTimeStamp::CmTimeStamp::FromTicks(TicksPerSecond);
    m_end = NmTimeStamp::CmTimeStamp::FromTicks(0);
}

NmTimeStamp::CmTimeSpan SmTimeRange::GetTimeSpan() const
{
    return m_valid ? m_end - m_begin : NmTimeStamp::CmTimeSpan();
}
} // namespace NmDatabase
