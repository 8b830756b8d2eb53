#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <string>

namespace NmTimeStamp
{
// A closed interval of two stamps, both ends included: the time range of tables, columns,
// cursors and archives. Valid when begin <= end, empty when begin >= end (so a valid slice of one
// instant is empty too). The default slice is invalid: 1970-01-01 00:00:00.001 to 00:00:00.000.
class CmTimeSlice
{
public:
    // In the header: slices are made on every step of a cursor.
    constexpr CmTimeSlice()
        : m_begin(
              CmTimeStamp::FromTicks(CmTimeStamp::TicksAt1970 + static_cast<uint64_t>(CmTimeSpan::TicksPerMillisecond)))
        , m_end(CmTimeStamp::FromTicks(CmTimeStamp::TicksAt1970))
    {
    }
    constexpr CmTimeSlice(const CmTimeStamp& begin, const CmTimeStamp& end)
        : m_begin(begin)
        , m_end(end)
    {
    }
    // Milliseconds since 1970; out-of-range values throw code 0.
    CmTimeSlice(int64_t beginMilliseconds, int64_t endMilliseconds);

    const CmTimeStamp& GetBegin() const { return m_begin; }
    const CmTimeStamp& GetEnd() const { return m_end; }
    CmTimeStamp& GetBegin() { return m_begin; }
    CmTimeStamp& GetEnd() { return m_end; }
    void SetBegin(const CmTimeStamp& begin) { m_begin = begin; }
    void SetEnd(const CmTimeStamp& end) { m_end = end; }

    bool IsValid() const { return m_begin <= m_end; }
    bool IsEmpty() const { return m_begin >= m_end; }
    // Never true for an invalid slice.
    bool Contains(const CmTimeStamp& stamp) const { return m_begin <= stamp && stamp <= m_end; }
    // Both valid and sharing at least one instant; touching ends overlap.
    bool Overlaps(const CmTimeSlice& other) const;
    // From the earlier begin to the later end of two valid slices; the valid one of a valid and
    // an invalid slice; the default slice for two invalid ones.
    CmTimeSlice Union(const CmTimeSlice& other) const;
    // The sorting order: valid slices before invalid ones, valid slices by begin and then by end;
    // invalid slices are all equivalent.
    bool SortsBefore(const CmTimeSlice& other) const;

    bool operator==(const CmTimeSlice& other) const { return m_begin == other.m_begin && m_end == other.m_end; }
    bool operator!=(const CmTimeSlice& other) const { return !(*this == other); }
    // Compares the begins only.
    bool operator>=(const CmTimeSlice& other) const { return m_begin >= other.m_begin; }

    // "[ begin ; end ]" with both ends as CmTimeStamp::GetAsString writes them, or
    // "[ invalid time slice ]".
    std::string GetAsString() const;

private:
    CmTimeStamp m_begin;
    CmTimeStamp m_end;
};
} // namespace NmTimeStamp
