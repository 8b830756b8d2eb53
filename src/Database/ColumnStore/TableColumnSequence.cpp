#include "Database/ColumnStore/TableColumn.h"

#include "Database/Records/Record.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include <limits>

namespace NmDatabase
{
namespace
{
constexpr NmTimeStamp::CmTimeSpan OneMillisecond = NmTimeStamp::CmTimeSpan::FromTicks(10'000);
constexpr NmTimeStamp::CmTimeStamp Latest = NmTimeStamp::CmTimeStamp::FromTicks(std::numeric_limits<uint64_t>::max());

// Runs `work` with the given write cursor, or with one of the column's own that is closed again
// afterwards, also when `work` fails.
template <class Work> void WithWriteCursor(CmTableColumn& column, CmWriteCursor* given, const Work& work)
{
    if (given != nullptr)
    {
        work(*given);
        return;
    }
    CmWriteCursor* own = column.OpenWriteCursor();
    try
    {
        work(*own);
    }
    catch (const NmError::CmError&)
    {
        column.CloseWriteCursor(own);
        throw;
    }
    column.CloseWriteCursor(own);
}
} // namespace

void CmTableColumn::TruncateAndMarkFrom(const NmTimeStamp::CmTimeStamp& stamp)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    // Records are in time order: when the last one begins before `stamp`, none lies in the slice
    // and the removal, which rewrites the index files, is spared. The table marks every record it
    // adds.
    const NmTimeStamp::CmTimeSlice stored = m_storageData.m_timeSlices.GetLastRecordTimeSlice();
    if (!stored.IsValid() || !(stored.GetBegin() < stamp))
        RemoveRecordsInTimeSlice(stamp, Latest, true, true, true);
    const NmTimeStamp::CmTimeSlice last = GetLastTimeSlice();
    if (last.IsValid() && stamp < last.GetEnd())
    {
        // The latest possible end turns the record of a commit sequence open-ended again; one
        // that is open-ended already stays as it is.
        if (!m_storageData.m_timeSlices.IsLastRecordZeroLength())
            WithWriteCursor(*this, nullptr, [](CmWriteCursor& cursor) { cursor.ExtendRecord(Latest); });
        return;
    }
    CmRecord marker(SmRecordDescription{stamp, stamp, static_cast<uint64_t>(stamp.GetMilliseconds()), 0, nullptr});
    WithWriteCursor(*this, nullptr, [&](CmWriteCursor& cursor) { cursor.AddRecord(marker, false, false, 0, false); });
}

void CmTableColumn::ExtendOpenEndedRecord(const NmTimeStamp::CmTimeSlice& target, CmWriteCursor* cursor)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (m_columnType != 3 || !m_storageData.m_timeSlices.IsLastRecordZeroLength())
        return;
    const NmTimeStamp::CmTimeSlice last = m_storageData.m_timeSlices.GetLastRecordTimeSlice();
    NmTimeStamp::CmTimeSlice extension = target;
    bool sameBegin = false;
    // Without a target the record is ended 1 ms after its own begin, and stays: the removal
    // below would take the record itself.
    if (!extension.IsValid())
    {
        extension = last;
        sameBegin = true;
    }
    else if (extension.GetBegin() == extension.GetEnd())
        sameBegin = last.GetBegin() == extension.GetBegin();
    bool removeAfter = false;
    // An end that stays where it is would leave the record open-ended.
    if (last.GetEnd() == extension.GetEnd())
    {
        extension = NmTimeStamp::CmTimeSlice(extension.GetBegin(), extension.GetEnd() + OneMillisecond);
        removeAfter = !sameBegin;
    }
    WithWriteCursor(*this, cursor,
                    [&](CmWriteCursor& writer)
                    {
                        writer.ExtendRecord(extension.GetEnd());
                        if (removeAfter)
                            RemoveRecordsInTimeSlice(extension.GetBegin(), extension.GetEnd(), true, true, false);
                    });
}
} // namespace NmDatabase
