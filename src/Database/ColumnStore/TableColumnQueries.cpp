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

SmColumnSummary CmTableColumn::ComputeColumnSummary()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    SmColumnSummary summary;
    summary.m_kind = 2;
    summary.m_hasRecords = GetNumberOfRecords(false) != 0;
    if (!summary.m_hasRecords)
        return summary;
    CmReadCursor* cursor = OpenReadCursor(false);
    try
    {
        if (cursor->MoveFirst())
        {
            cursor->GetTimeSlice(summary.m_firstRecord);
            summary.m_firstRecordMetaData = cursor->GetMetaData();
        }
        m_columnBank->SetFirstRecordEnd(summary.m_firstRecord.GetEnd());
        m_columnBank->SetFirstRecordMetaData(summary.m_firstRecordMetaData);
        if (cursor->MoveLast())
        {
            cursor->GetTimeSlice(summary.m_lastRecord);
            summary.m_lastRecordMetaData = cursor->GetMetaData();
        }
        m_columnBank->SetLastRecordBegin(summary.m_lastRecord.GetBegin());
        m_columnBank->SetLastRecordMetaData(summary.m_lastRecordMetaData);
    }
    catch (const NmError::CmError&)
    {
        CloseReadCursor(cursor);
        throw;
    }
    CloseReadCursor(cursor);
    return summary;
}

SmFirstAndLastMetaData CmTableColumn::GetFirstAndLastMetaData()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    SmFirstAndLastMetaData result;
    CmReadCursor* cursor = OpenReadCursor(false);
    try
    {
        if ((result.m_hasFirst = cursor->MoveFirst()))
            result.m_firstMetaData = cursor->GetMetaData();
        if ((result.m_hasLast = cursor->MoveLast()))
            result.m_lastMetaData = cursor->GetMetaData();
    }
    catch (const NmError::CmError&)
    {
        CloseReadCursor(cursor);
        throw;
    }
    CloseReadCursor(cursor);
    return result;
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
    CmReadCursor* cursor = OpenReadCursor(true);
    try
    {
        NmTimeStamp::CmTimeSlice slice;
        if (cursor->MoveFirst())
        {
            cursor->GetTimeSlice(slice);
            m_columnBank->SetFirstRecordEnd(slice.GetEnd());
            m_columnBank->SetFirstRecordMetaData(cursor->GetMetaData());
        }
        if (cursor->MoveLast())
        {
            cursor->GetTimeSlice(slice);
            m_columnBank->SetLastRecordBegin(slice.GetBegin());
            m_columnBank->SetLastRecordMetaData(cursor->GetMetaData());
        }
    }
    catch (const NmError::CmError&)
    {
        CloseReadCursor(cursor);
        throw;
    }
    CloseReadCursor(cursor);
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
