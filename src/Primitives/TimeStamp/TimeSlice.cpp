/*
 * Works out overlap, union, order and text of closed time intervals, testing validity first since
 * a reversed slice needs its own answer in each.
 */
#include "Primitives/TimeStamp/TimeSlice.h"

namespace NmTimeStamp
{
CmTimeSlice::CmTimeSlice(int64_t beginMilliseconds, int64_t endMilliseconds)
    : m_begin(beginMilliseconds)
    , m_end(endMilliseconds)
{
}

bool CmTimeSlice::Overlaps(const CmTimeSlice& other) const
{
    // Without the validity tests the reversed slice (30, 10) would overlap (0, 100), since 10 >= 0
    // and 30 <= 100.
    return IsValid() && other.IsValid() && m_end >= other.m_begin && m_begin <= other.m_end;
}

CmTimeSlice CmTimeSlice::Union(const CmTimeSlice& other) const
{
    if (IsValid() && other.IsValid())
        return CmTimeSlice(std::min(m_begin, other.m_begin), std::max(m_end, other.m_end));
    if (IsValid())
        return *this;
    if (other.IsValid())
        return other;
    return CmTimeSlice();
}

bool CmTimeSlice::SortsBefore(const CmTimeSlice& other) const
{
    // Two invalid slices give false both ways, which sorting algorithms require of equivalent
    // elements.
    if (!IsValid() || !other.IsValid())
        return IsValid() && !other.IsValid();
    if (m_begin != other.m_begin)
        return m_begin < other.m_begin;
    return m_end < other.m_end;
}

std::string CmTimeSlice::GetAsString() const
{
    if (!IsValid())
        return "[ invalid time slice ]";
    return "[ " + m_begin.GetAsString() + " ; " + m_end.GetAsString() + " ]";
}
} // namespace NmTimeStamp
