#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <string>

namespace NmThread
{
class CmCriticalSection;
}

namespace NmDatabase
{
namespace Signatures
{
struct SmTimeRangeEntry;
}
class CmReadCursor;
struct SmTableEncryption;

namespace NmInterface
{
// One column of a table as its cursors and the table see it. Slots 0 to 7 read the column's runs
// without taking its lock: their callers hold it (GetCriticalSection). The order of the slots is
// kept.
class ImTableColumn
{
public:
    virtual NmTimeStamp::CmTimeSlice GetAdjustedLastTimeSlice() = 0;
    // An open-ended newest record of a type 2 or 3 column reaches to the table's end.
    virtual NmTimeStamp::CmTimeSlice AdjustTimeSlice(const NmTimeStamp::CmTimeSlice& slice, bool includeBuffered) = 0;
    virtual NmTimeStamp::CmTimeSlice GetFirstCommittedTimeSlice() = 0;
    virtual NmTimeStamp::CmTimeSlice GetLastCommittedTimeSlice() = 0;
    virtual NmTimeStamp::CmTimeSlice GetFirstTimeSliceAny() = 0;
    virtual NmTimeStamp::CmTimeSlice GetLastTimeSliceAny() = 0;
    virtual NmTimeStamp::CmTimeSlice GetNextCommittedTimeSlice(const NmTimeStamp::CmTimeSlice& slice) = 0;
    virtual NmTimeStamp::CmTimeSlice GetPreviousCommittedTimeSlice(const NmTimeStamp::CmTimeSlice& slice) = 0;
    virtual void ReportRecordBeforeLatest(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                                          const NmTimeStamp::CmTimeStamp& latestBegin,
                                          const NmTimeStamp::CmTimeStamp& latestEnd) = 0;
    virtual void ReportRecordMatchingLatest(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                                            const NmTimeStamp::CmTimeStamp& latestBegin,
                                            const NmTimeStamp::CmTimeStamp& latestEnd) = 0;
    virtual void ReportWriteWarning(const std::string& text) = 0;
    virtual bool IsWritable() = 0;
    virtual std::string GetPath() = 0;
    virtual void GetEncryption(SmTableEncryption& encryption) = 0;
    virtual uint32_t GetColumnType() = 0;
    virtual void CloseReadCursor(CmReadCursor* cursor) = 0;
    virtual NmThread::CmCriticalSection& GetCriticalSection() = 0;
    virtual uint32_t GetSigningAlgorithm() = 0;
    virtual uint64_t GetNumberOfRecords(bool includeBuffered) = 0;
    virtual NmTimeStamp::CmTimeSlice GetFirstTimeSlice() = 0;
    virtual NmTimeStamp::CmTimeSlice GetLastTimeSlice() = 0;
    virtual CmReadCursor* OpenReadCursor(bool includeBuffered) = 0;
    virtual void GetRecordHashes(std::list<std::list<Signatures::SmTimeRangeEntry>>& hashes) = 0;
    virtual bool HasOpenEndedRecords() = 0;
    virtual bool IsActive() = 0;
    // Grows before every change that may alter what GetFirstTimeSlice answers or throws, but for
    // the table's end that an open-ended newest record of a type 2 or 3 column reaches to. Read
    // without the column's lock: an answer read after the count stands while the count does.
    virtual uint64_t GetChangeCount() = 0;

protected:
    ~ImTableColumn() = default;
};
} // namespace NmInterface
} // namespace NmDatabase
