#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>

namespace NmDatabase
{
// The size and time account of a column bank or a table bank: bytes in use and the time the
// data covers, from the earliest begin to the latest end (gaps are not tracked). The size may go
// below zero through subtraction; reads clamp it. No lock: the owning bank holds its own.
struct SmTimeRange
{
    void AddSize(uint64_t n) { m_size += static_cast<int64_t>(n); }
    void SubtractSize(uint64_t n) { m_size -= static_cast<int64_t>(n); }
    void ResetSize() { m_size = 0; }
    void SetSize(uint64_t n) { m_size = static_cast<int64_t>(n); }

    // Grows the range to cover the slice; an empty range becomes the slice.
    void Extend(const NmTimeStamp::CmTimeSlice& slice);
    // Trims the range at its ends only; a slice strictly inside changes nothing. A range left
    // without length becomes empty (the size stays).
    void Remove(const NmTimeStamp::CmTimeSlice& slice);
    void Set(const NmTimeStamp::CmTimeSlice& slice);
    // Size 0, empty, and a slice from the minimum plus one second to the minimum.
    void Reset();

    const NmTimeStamp::CmTimeStamp& GetEnd() const { return m_end; }
    NmTimeStamp::CmTimeSlice GetTimeSlice() const { return NmTimeStamp::CmTimeSlice(m_begin, m_end); }
    // End minus begin; zero when empty.
    NmTimeStamp::CmTimeSpan GetTimeSpan() const;
    bool IsEmpty() const { return !m_valid; }

    int64_t m_size = 0;
    NmTimeStamp::CmTimeStamp m_begin;
    NmTimeStamp::CmTimeStamp m_end;
    bool m_valid = false;
};

// The size, or 0 while it is negative.
inline uint64_t ClampToNonNegative(int64_t size)
{
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}
inline uint64_t ClampToNonNegative(const SmTimeRange& range)
{
    return ClampToNonNegative(range.m_size);
}
} // namespace NmDatabase
