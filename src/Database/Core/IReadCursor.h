#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>

namespace NmDatabase
{
class CmRecord;

// Where MoveTo lands relative to the time it is given; other values act as Nearest.
enum movemode_t : uint32_t
{
    Nearest = 0,
    // The last record that ends at or before the time and does not begin at it.
    Before = 1,
    AtOrBefore = 2,
    After = 3,
    // The record containing the time, or the first one after it.
    AtOrAfter = 4,
};

// Reads the records of one column in time order. The slot order is kept.
class ImReadCursor
{
public:
    virtual uint64_t GetMetaData() = 0;
    virtual uint64_t GetMetaDataOfFirstRecord() = 0;
    virtual void Close(bool reopenLater) = 0;
    virtual bool IsOpen() = 0;
    virtual void Deactivate() = 0;
    virtual bool IsActive() = 0;
    virtual bool IsValid() = 0;
    virtual void Reopen() = 0;
    virtual void Invalidate() = 0;
    virtual bool IsLastRecord() = 0;
    virtual bool IsFirstRecord() = 0;
    virtual void GetPreviousTimeSlice(NmTimeStamp::CmTimeSlice& slice) = 0;
    virtual void GetFirstTimeSlice(NmTimeStamp::CmTimeSlice& slice) = 0;
    virtual void GetLastTimeSlice(NmTimeStamp::CmTimeSlice& slice) = 0;
    virtual void GetNextTimeSlice(NmTimeStamp::CmTimeSlice& slice) = 0;
    virtual void GetTimeSlice(NmTimeStamp::CmTimeSlice& slice) = 0;
    virtual uint32_t GetNumberOfSubRecords() = 0;
    virtual uint32_t MoveToAndGetNumberOfSubRecords(const NmTimeStamp::CmTimeStamp& time, movemode_t mode) = 0;
    virtual uint64_t GetFileSize() = 0;
    virtual void GetRecord(CmRecord& record) = 0;
    // A null record, or one too small, is replaced by a new one; the one filled is returned.
    virtual CmRecord* GetRecordReusing(CmRecord* record) = 0;
    virtual void GetRecordReplacing(CmRecord*& record) = 0;
    virtual bool MoveFirst() = 0;
    virtual bool MoveLast() = 0;
    virtual bool MovePrevious() = 0;
    virtual bool MoveNext() = 0;
    virtual bool MoveTo(const NmTimeStamp::CmTimeStamp& time, movemode_t mode) = 0;
    virtual void MoveToAndGetTimeSlice(NmTimeStamp::CmTimeSlice& slice, const NmTimeStamp::CmTimeStamp& time,
                                       movemode_t mode) = 0;
    virtual ~ImReadCursor() = default;
};
} // namespace NmDatabase
