#include "Database/ColumnStore/TableColumn.h"

#include "Database/ColumnStore/ColumnBank.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
NmTimeStamp::CmTimeSlice CmTableColumn::GetTimeSlice()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return NmTimeStamp::CmTimeSlice(GetFirstTimeSlice().GetBegin(), GetLastTimeSlice().GetEnd());
}

void CmTableColumn::GetDataFiles(const NmTimeStamp::CmTimeSlice& slice,
                                 std::map<std::string, std::list<NmFile::CmFile>>& files)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    auto& compound = m_storageData.m_compoundTable;
    try
    {
        compound.OpenReadOnly();
        try
        {
            std::list<NmFile::CmFile>& list = files[GetPath()];
            for (const SmCompoundTableElement& element : compound.GetElements())
                if (!(element.GetEnd() < slice.GetBegin()) && !(slice.GetEnd() < element.GetBegin()))
                    list.push_back(CmBlock::GetFile(element.m_blockNumber));
        }
        catch (const NmError::CmError&)
        {
            compound.CloseReadOnly();
            throw;
        }
        compound.CloseReadOnly();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableColumnError(QM_LOCATION, "Error getting data files of time slice in table column!", 15, error);
    }
}

SmColumnSummary CmTableColumn::GetColumnSummary()
{
    return m_columnBank->GetColumnSummary();
}

SmColumnSummary CmTableColumn::ReadFirstAndLastRecord(bool includeBuffered)
{
    SmColumnSummary ends;
    CmReadCursor* cursor = OpenReadCursor(includeBuffered);
    try
    {
        if (cursor->MoveFirst())
        {
            cursor->GetTimeSlice(ends.m_firstRecord);
            ends.m_firstRecordMetaData = cursor->GetMetaData();
        }
        if (cursor->MoveLast())
        {
            cursor->GetTimeSlice(ends.m_lastRecord);
            ends.m_lastRecordMetaData = cursor->GetMetaData();
        }
    }
    catch (const NmError::CmError&)
    {
        CloseReadCursor(cursor);
        throw;
    }
    CloseReadCursor(cursor);
    return ends;
}

SmColumnSummary CmTableColumn::ComputeColumnSummary()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    SmColumnSummary summary;
    const bool hasRecords = GetNumberOfRecords(false) != 0;
    if (hasRecords)
    {
        summary = ReadFirstAndLastRecord(false);
        m_columnBank->SetFirstRecordEnd(summary.m_firstRecord.GetEnd());
        m_columnBank->SetFirstRecordMetaData(summary.m_firstRecordMetaData);
        m_columnBank->SetLastRecordBegin(summary.m_lastRecord.GetBegin());
        m_columnBank->SetLastRecordMetaData(summary.m_lastRecordMetaData);
    }
    summary.m_kind = 2;
    summary.m_hasRecords = hasRecords;
    return summary;
}

SmFirstAndLastMetaData CmTableColumn::GetFirstAndLastMetaData()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    const SmColumnSummary ends = ReadFirstAndLastRecord(false);
    return SmFirstAndLastMetaData{ends.m_lastRecordMetaData, ends.m_lastRecord.IsValid(), ends.m_firstRecordMetaData,
                                  ends.m_firstRecord.IsValid()};
}

void CmTableColumn::SynchronizeColumnBankInformation()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    const NmTimeStamp::CmTimeSlice first = GetFirstTimeSlice();
    const NmTimeStamp::CmTimeSlice last = GetLastTimeSlice();
    if (GetNumberOfRecords(false) != 0)
        m_columnBank->AddTimeSlice(NmTimeStamp::CmTimeSlice(first.GetBegin(), last.GetEnd()));
    m_columnBank->SetLastRecordBegin(last.GetBegin());
    m_columnBank->SetFirstRecordEnd(first.GetEnd());
    const SmFirstAndLastMetaData metaData = GetFirstAndLastMetaData();
    if (metaData.m_hasFirst)
        m_columnBank->SetFirstRecordMetaData(metaData.m_firstMetaData);
    if (metaData.m_hasLast)
        m_columnBank->SetLastRecordMetaData(metaData.m_lastMetaData);
}

void CmTableColumn::RefreshFirstAndLastRecordInformation()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    const SmColumnSummary ends = ReadFirstAndLastRecord(true);
    if (ends.m_firstRecord.IsValid())
    {
        m_columnBank->SetFirstRecordEnd(ends.m_firstRecord.GetEnd());
        m_columnBank->SetFirstRecordMetaData(ends.m_firstRecordMetaData);
    }
    if (ends.m_lastRecord.IsValid())
    {
        m_columnBank->SetLastRecordBegin(ends.m_lastRecord.GetBegin());
        m_columnBank->SetLastRecordMetaData(ends.m_lastRecordMetaData);
    }
}

void CmTableColumn::SetBeginOfLastRecord(const NmTimeStamp::CmTimeStamp& begin)
{
    m_columnBank->SetLastRecordBegin(begin);
}

void CmTableColumn::SetEndOfFirstRecord(const NmTimeStamp::CmTimeStamp& end)
{
    m_columnBank->SetFirstRecordEnd(end);
}

void CmTableColumn::SetMetaDataOfFirstRecord(uint64_t metaData)
{
    m_columnBank->SetFirstRecordMetaData(metaData);
}

void CmTableColumn::SetMetaDataOfLastRecord(uint64_t metaData)
{
    m_columnBank->SetLastRecordMetaData(metaData);
}

bool CmTableColumn::IsEmpty(bool askColumnBank)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (askColumnBank || m_state.m_openCount == 0)
        return m_columnBank->IsTimeRangeEmpty();
    return m_storageData.m_timeSlices.GetCommittedRecords() == 0;
}

bool CmTableColumn::IsColumnBankEmpty()
{
    return m_columnBank->IsTimeRangeEmpty();
}

bool CmTableColumn::HasRecords()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (m_state.m_openCount == 0)
        return !m_columnBank->IsTimeRangeEmpty();
    return m_storageData.m_timeSlices.GetCommittedRecords() != 0;
}

bool CmTableColumn::HasBufferedRecords()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_state.m_openCount > 0 && m_storageData.m_timeSlices.GetBufferedRecords() != 0;
}
} // namespace NmDatabase
