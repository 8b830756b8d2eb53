#include "Database/ColumnStore/TableColumn.h"

#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace NmDatabase
{
void CmTableColumn::DropBufferedRecords()
{
    const CmTableColumnSlices::runs_t& runs = m_storageData.m_timeSlices.GetRuns();
    const auto first = std::find_if(runs.begin(), runs.end(), [](const auto& run) { return !run.m_committed; });
    if (first == runs.end())
        return;
    try
    {
        RemoveRecordsInTimeSlice(first->m_firstRecord.GetBegin(), runs.back().m_lastRecord.GetEnd(), true, false,
                                 false);
    }
    catch (const NmError::CmError&)
    {
        // A failed cut is latched as the column's fatal error; the next open repairs.
    }
}

void CmTableColumn::ClearBuffer(const NmTimeStamp::CmTimeSpan& keep, bool keepRecent)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        if (!m_state.m_active)
            throw CmTableColumnError(QM_LOCATION, "Table column has been deactivated!", 0);
        const CmTableColumnSlices& slices = m_storageData.m_timeSlices;
        if (!slices.HasBufferedSlices())
            return;
        NmTimeStamp::CmTimeSlice span = slices.GetBufferedTimeSlice();
        if (keepRecent)
            span.SetEnd(GetLatestEndTime() - keep);
        RemoveRecordsInTimeSlice(span.GetBegin(), span.GetEnd(), true, false, true);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableColumnError(QM_LOCATION, "Error clearing buffer of table column!", 25, error);
    }
}

void CmTableColumn::ClearBufferIfOpen(const NmTimeStamp::CmTimeSpan& keep, bool keepRecent)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (m_state.m_openCount > 0)
        ClearBuffer(keep, keepRecent);
}

void CmTableColumn::RemoveOutdatedBufferedRecords(const NmTimeStamp::CmTimeStamp& limit)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (!m_state.m_active)
        throw CmTableColumnError(QM_LOCATION, "Table column has been deactivated!", 0);
    const CmTableColumnSlices& slices = m_storageData.m_timeSlices;
    const CmTableColumnSlices::runs_t& runs = slices.GetRuns();
    if (runs.empty() || (runs.size() == 1 && runs.front().m_committed))
        return;
    const bool openEnded = m_columnType == 2 || m_columnType == 3;
    // With every committed record in the first run the buffered ones end the column, and whole
    // blocks of them go as file deletions.
    const bool bufferedAtEnd =
        slices.GetCommittedRecords() == 0 ||
        (runs.front().m_committed && runs.front().m_numberOfRecords == slices.GetCommittedRecords());
    std::vector<NmTimeStamp::CmTimeSlice> cuts;
    auto& compound = m_storageData.m_compoundTable;
    compound.OpenReadOnly();
    try
    {
        for (const SmTableColumnSlice& run : runs)
        {
            if (run.m_committed)
                continue;
            // The blocks one walk passes follow each other, and no record lies between them: one
            // cut over all of them removes what a cut per block would, in one pass over the
            // indexes instead of one per block.
            const auto from = compound.FindElement(run.m_firstRecord.GetBegin());
            auto to = from;
            while (to != compound.GetElements().end() &&
                   (openEnded || bufferedAtEnd ? to->GetEnd() < limit : to->GetBegin() < limit))
                ++to;
            if (to == from)
                continue;
            const NmTimeStamp::CmTimeStamp lastEnd = std::prev(to)->GetEnd();
            if (openEnded)
                cuts.emplace_back(from->GetBegin(), limit);
            else if (bufferedAtEnd)
                cuts.emplace_back(from->GetBegin(), lastEnd);
            else
                cuts.emplace_back(from->GetBegin(), std::min(lastEnd, limit));
        }
    }
    catch (const NmError::CmError&)
    {
        compound.CloseReadOnly();
        throw;
    }
    compound.CloseReadOnly();
    // Each run's cut reaches the same end, so a later one lies in the first and finds nothing
    // left to remove, yet would open, rewrite and sync the column's indexes once more.
    std::vector<NmTimeStamp::CmTimeSlice> distinct;
    for (const NmTimeStamp::CmTimeSlice& cut : cuts)
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const NmTimeStamp::CmTimeSlice& earlier)
                         { return earlier.GetEnd() == cut.GetEnd() && !(cut.GetBegin() < earlier.GetBegin()); }))
            distinct.push_back(cut);
    for (const NmTimeStamp::CmTimeSlice& cut : distinct)
        RemoveRecordsInTimeSlice(cut.GetBegin(), cut.GetEnd(), true, false, false);
}

NmTimeStamp::CmTimeStamp CmTableColumn::RemoveOutdatedBufferedRecordsOnMaster(const NmTimeStamp::CmTimeStamp& limit)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        if (m_storageData.m_timeSlices.GetRuns().empty())
            return limit;
        RemoveOutdatedBufferedRecords(limit);
        NmTimeStamp::CmTimeStamp lowered = limit;
        OpenCompoundTable();
        try
        {
            auto& compound = m_storageData.m_compoundTable;
            const auto found = compound.FindElement(limit);
            // Every column cuts at the same block boundary of this one.
            if (found != compound.GetElements().end() && !(limit < found->GetBegin()) && !(found->GetEnd() < limit))
                lowered = found->GetBegin();
        }
        catch (const NmError::CmError&)
        {
            CloseCompoundTable();
            throw;
        }
        CloseCompoundTable();
        return lowered;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error removing records from table columns!", 13, error);
    }
}

void CmTableColumn::RemoveOutdatedBufferedRecordsOnNonMaster(const NmTimeStamp::CmTimeStamp& limit)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        if (m_state.m_openCount > 0 && !m_storageData.m_timeSlices.GetRuns().empty())
            RemoveOutdatedBufferedRecords(limit);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error removing records from table columns!", 13, error);
    }
}
} // namespace NmDatabase
