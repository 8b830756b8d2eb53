#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>

namespace NmDatabase
{
// What a column bank tells its table column of the column's first and last records.
struct SmColumnSummary
{
    uint32_t m_kind = 1;
    bool m_hasRecords = false;
    uint64_t m_firstRecordMetaData = 0;
    uint64_t m_lastRecordMetaData = 0;
    NmTimeStamp::CmTimeSlice m_firstRecord;
    NmTimeStamp::CmTimeSlice m_lastRecord;
};
} // namespace NmDatabase
