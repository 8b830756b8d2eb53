#include "Database/ColumnStore/TableColumn.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Core/Records/Record.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
constexpr NmTimeStamp::CmTimeSpan OneMillisecond = NmTimeStamp::CmTimeSpan::FromTicks(10'000);
} // namespace

void CmTableColumn::BeginBufferingRecords()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        CheckState();
        m_storageData.m_timeSlices.BeginBuffering();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableColumnError(QM_LOCATION, "Error buffering records of table column!", 16, error);
    }
}

NmTimeStamp::CmTimeSlice CmTableColumn::CommitRecords(const NmTimeStamp::CmTimeStamp& limit)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        CheckState();
        return m_storageData.m_timeSlices.CommitFrom(limit);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableColumnError(QM_LOCATION, "Error committing records of table column!", 17, error);
    }
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetBufferedTimeSliceContaining(const NmTimeStamp::CmTimeStamp& stamp)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_storageData.m_timeSlices.GetBufferedTimeSliceContaining(stamp);
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetLastRecordTimeSlice()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_storageData.m_timeSlices.GetLastRecordTimeSlice();
}

NmTimeStamp::CmTimeStamp CmTableColumn::GetLatestEndTime()
{
    const NmTimeStamp::CmTimeSlice last = GetLastRecordTimeSlice();
    if (last.IsValid())
        return last.GetEnd();
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}

void CmTableColumn::SwapTimeSlices(CmTableColumnSlices& other)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    m_storageData.m_timeSlices.Swap(other);
}

void CmTableColumn::AddEmptyRecord(const NmTimeStamp::CmTimeSlice& slice, uint64_t metaData, bool open,
                                   bool keepMetaData)
{
    CmRecord record(SmRecordDescription{slice.GetBegin(), slice.GetEnd(), metaData, 0, nullptr});
    CmWriteCursor* cursor = OpenWriteCursor();
    try
    {
        cursor->AddRecord(record, open, keepMetaData, 0, false);
    }
    catch (const NmError::CmError&)
    {
        CloseWriteCursor(cursor);
        throw;
    }
    CloseWriteCursor(cursor);
}

void CmTableColumn::AddClosingRecord()
{
    // The closing record follows the adjusted end; a zero-length end is moved 1 ms on so that the
    // two records stay apart.
    const NmTimeStamp::CmTimeSlice last = GetAdjustedLastTimeSlice();
    NmTimeStamp::CmTimeStamp t = last.GetEnd();
    if (t == last.GetBegin())
        t = t + OneMillisecond;
    AddEmptyRecord(NmTimeStamp::CmTimeSlice(t, t), 0, false, false);
}

bool CmTableColumn::CloseOpenEndedRecord(const NmTimeStamp::CmTimeSlice& slice)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (!m_storageData.m_timeSlices.IsLastRecordZeroLength())
        return false;
    if (m_columnType == 2)
    {
        AddClosingRecord();
        return true;
    }
    CmWriteCursor* cursor = OpenWriteCursor();
    try
    {
        cursor->ExtendRecord(slice.GetEnd());
    }
    catch (const NmError::CmError&)
    {
        CloseWriteCursor(cursor);
        throw;
    }
    CloseWriteCursor(cursor);
    return true;
}

void CmTableColumn::AppendClosingRecord()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (IsOpen() && m_columnType == 2 && m_storageData.m_timeSlices.IsLastRecordZeroLength())
        AddClosingRecord();
}

void CmTableColumn::AddZeroLengthRecord(const NmTimeStamp::CmTimeStamp& stamp, uint64_t metaData)
{
    AddEmptyRecord(NmTimeStamp::CmTimeSlice(stamp, stamp), metaData, true, true);
}

void CmTableColumn::AppendMarkerRecord(const NmTimeStamp::CmTimeStamp& stamp, CmWriteCursor& cursor)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    const CmTableColumnSlices& slices = m_storageData.m_timeSlices;
    const NmTimeStamp::CmTimeSlice last = slices.GetLastRecordTimeSlice();
    if (last.IsValid() && (last.GetBegin() == last.GetEnd() || stamp < last.GetEnd()))
        return;
    CmRecord record(SmRecordDescription{stamp, stamp, static_cast<uint64_t>(stamp.GetMilliseconds()), 0, nullptr});
    cursor.AddRecord(record, false, false, 0, false);
    cursor.Flush();
}
} // namespace NmDatabase
