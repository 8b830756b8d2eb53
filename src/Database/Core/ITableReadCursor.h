#pragma once

#include "Primitives/Common/CiString.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// The operations of a table read cursor, each as (result, name, parameters, arguments), in slot
// order. The interface and every cursor that implements it are written from this one list.
//
// MoveTo modes: 0 the record containing the time, else the nearer of the records before and
// after it; 1 the last record ending at or before the time and not beginning at it; 2 the record
// containing the time, else the last one before it; 3 the first record beginning after it; 4 the
// record containing or beginning at the time, else the first one after it. GetRecords takes one
// request per id, in the same order. GetColumnNamesOfType appends, in name order, the names of
// the columns of `columnType`.
#define QM_TABLE_READ_CURSOR_OPERATIONS(X)                                                                             \
    X(NmTimeStamp::CmTimeStamp, GetCurrentTimeStamp, (), ())                                                           \
    X(uint32_t, GetColumnId, (const NmCommon::cistring_t& columnName), (columnName))                                   \
    X(bool, MoveFirst, (uint32_t columnId), (columnId))                                                                \
    X(bool, MoveLast, (uint32_t columnId), (columnId))                                                                 \
    X(bool, MovePrevious, (uint32_t columnId), (columnId))                                                             \
    X(bool, MoveNext, (uint32_t columnId), (columnId))                                                                 \
    X(bool, MoveTo, (uint32_t columnId, const NmTimeStamp::CmTimeStamp& time, uint32_t mode), (columnId, time, mode))  \
    X(NmTimeStamp::CmTimeSlice, GetTimeSlice, (uint32_t columnId), (columnId))                                         \
    X(uint64_t, GetNumberOfSubRecords, (uint32_t columnId), (columnId))                                                \
    X(void, GetRecords, (const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& requests),              \
      (columnIds, requests))                                                                                           \
    X(uint32_t, GetColumnType, (uint32_t columnId), (columnId))                                                        \
    X(void, GetColumnNamesOfType, (uint32_t columnType, std::list<std::string> & names), (columnType, names))

// Declares every operation of the list as an override, for a class that implements them all.
#define QM_TABLE_READ_CURSOR_OVERRIDE(Result, Name, Parameters, Arguments) Result Name Parameters override;
#define QM_TABLE_READ_CURSOR_OVERRIDES QM_TABLE_READ_CURSOR_OPERATIONS(QM_TABLE_READ_CURSOR_OVERRIDE)

namespace NmDatabase
{
class CmRecord;

// One column asked for in GetRecords. The record is in and out: null or a record to reuse goes
// in; the cursor may delete it and put a larger one in its place, and leaves null where no record
// covers the current time. The caller owns what is left. The slices, when given, receive the
// time slices of the records before and after.
struct SmRecordRequest
{
    CmRecord* m_record = nullptr;
    NmTimeStamp::CmTimeSlice* m_previousSlice = nullptr;
    NmTimeStamp::CmTimeSlice* m_nextSlice = nullptr;
};

namespace NmInterface
{
// Reads the records of one table across several columns at once around one table-wide current
// time stamp: each move names one column and takes the current time to the record found there;
// GetRecords then fetches, for any columns, the record covering that time. Shared by the table,
// client, merge and archive cursors. Failures throw the implementation's error; a failed move
// keeps the current time.
class ImTableReadCursor
{
public:
#define QM_TABLE_READ_CURSOR_PURE(Result, Name, Parameters, Arguments) virtual Result Name Parameters = 0;
    QM_TABLE_READ_CURSOR_OPERATIONS(QM_TABLE_READ_CURSOR_PURE)
#undef QM_TABLE_READ_CURSOR_PURE

protected:
    ~ImTableReadCursor() = default;
};
} // namespace NmInterface
} // namespace NmDatabase
