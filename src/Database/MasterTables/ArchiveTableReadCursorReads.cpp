#include "Database/MasterTables/ArchiveTableBrowseSupport.h"
#include "Database/MasterTables/ArchiveTableReadCursor.h"
#include "Database/MasterTables/TableSignatureRecords.h"
#include "Database/ColumnStore/ReadCursor.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/Record.h"
#include "Database/Core/ITable.h"
#include "Database/Tables/TableReadCursor.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <atomic>

namespace NmDatabase
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;
using Guard = NmThread::CmCriticalSectionScope;
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;

constexpr uint32_t SignatureColumn = 4;
constexpr NmTimeStamp::CmTimeSpan OneTick = NmTimeStamp::CmTimeSpan::FromTicks(1);
} // namespace

NmTimeStamp::CmTimeSlice CmArchiveTableReadCursor::GetTimeSlice(uint32_t columnId)
{
    const Guard guard(*m_lock, true);
    state_t& state = GetArchiveColumnById(columnId);
    return Wrapped("Error getting time slice of record identified by archive table read cursor!", 15,
                   [&]
                   {
                       EnsurePositioned(state, m_currentTime);
                       return AdjustToSequence(state, SliceOf(state.m_cursor));
                   });
}

uint64_t CmArchiveTableReadCursor::GetNumberOfSubRecords(uint32_t columnId)
{
    const Guard guard(*m_lock, true);
    state_t& state = GetArchiveColumnById(columnId);
    return Wrapped("Error getting number of sub records of record identified by archive table read cursor!", 16,
                   [&]
                   {
                       EnsurePositioned(state, m_currentTime);
                       return static_cast<uint64_t>(state.m_cursor.m_cursor->GetNumberOfSubRecords());
                   });
}

CmTimeSlice CmArchiveTableReadCursor::AdjustToSequence(state_t& state, const CmTimeSlice& slice)
{
    if (!JoinsRuns(state) || !IsAtTableEdge(state.m_cursor))
        return slice;
    const CmTimeSlice run = SequenceSliceOf(state);
    if (!run.IsValid())
        return slice;
    state.m_currentSlice = run;
    return run;
}

void CmArchiveTableReadCursor::GetRecords(const std::vector<uint32_t>& columnIds,
                                          std::vector<SmRecordRequest>& requests)
{
    const Guard guard(*m_lock, true);
    std::vector<state_t*> states;
    states.reserve(columnIds.size());
    for (uint32_t id : columnIds)
        states.push_back(&GetArchiveColumnById(id));
    try
    {
        Wrapped("Error getting records of table read cursor!", 17, [&] { GetRecordsInternal(states, requests); });
    }
    catch (const NmError::CmError&)
    {
        for (SmRecordRequest& request : requests)
        {
            delete request.m_record;
            request.m_record = nullptr;
        }
        throw;
    }
}

void CmArchiveTableReadCursor::GetRecordsInternal(const std::vector<state_t*>& states,
                                                  std::vector<SmRecordRequest>& requests)
{
    if (states.size() != requests.size())
        throw CmIntegrityError(QM_LOCATION, "Array of column ids and records must match in size!", 1);
    const CmTimeStamp time = m_currentTime;
    for (size_t i = 0; i < states.size(); ++i)
    {
        state_t& state = *states[i];
        SmRecordRequest& request = requests[i];
        EnsurePositioned(state, time);
        if (!state.m_cursor.m_cursor->IsValid())
            GetEmptyRecord(state, time, request);
        else
        {
            CmTimeSlice slice = SliceOf(state.m_cursor);
            if (JoinsRuns(state) && IsAtTableEdge(state.m_cursor))
            {
                const CmTimeSlice run = SequenceSliceOf(state);
                if (run.IsValid())
                {
                    slice = run;
                    state.m_currentSlice = run;
                }
            }
            if (!slice.Contains(time))
                GetEmptyRecord(state, time, request);
            else
            {
                state.m_cursor.m_cursor->GetRecordReplacing(request.m_record);
                request.m_record->SetTimeSlice(slice);
                if (request.m_previousSlice != nullptr)
                    *request.m_previousSlice = GetNeighbourRecordSlice(state, false);
                if (request.m_nextSlice != nullptr)
                    *request.m_nextSlice = GetNeighbourRecordSlice(state, true);
            }
        }
        if (m_currentTime != time)
        {
            m_currentTime = time;
            state.m_positioned = false;
        }
    }
}

void CmArchiveTableReadCursor::GetEmptyRecord(state_t& state, const CmTimeStamp& time, SmRecordRequest& request)
{
    CmTableReadCursor::ClearRecordRequest(request);
    CmTableColumn& column = *state.m_cursor.m_column;
    if (!column.IsOpen() || column.GetColumnType() != SignatureColumn)
        return;
    hash_groups_t groups;
    state.m_cursor.m_table->GetSignatureData(groups);
    if (groups.empty() || groups.front().empty() || time < groups.front().front().slice.GetBegin())
        return;
    // One copy of the holder per signature: a certificate applied meanwhile waits for the next.
    const std::shared_ptr<Signatures::CmCertificate> certificate =
        m_certificate != nullptr ? std::atomic_load(m_certificate) : nullptr;
    SignTableRecordData(request, column.GetSigningAlgorithm(), groups,
                        certificate != nullptr ? *certificate : Signatures::CmCertificate());
}

CmTimeSlice CmArchiveTableReadCursor::GetNeighbourRecordSlice(state_t& state, bool next)
{
    SmCachedCursor& cursor = state.m_cursor;
    CmTimeSlice slice;
    const bool positioned = EnsurePositioned(state, m_currentTime) && cursor.m_cursor->IsValid();
    if (!InTimeOrder(state))
    {
        // The neighbour in the walk over every table, searched from the record's begin.
        const std::optional<SmMergedChoice> neighbour = ChooseMerged(
            state, positioned ? SliceOf(cursor).GetBegin() : m_currentTime, next ? After : BeginBefore, nullptr);
        return (next ? state.m_nextSlice : state.m_previousSlice) = neighbour ? neighbour->m_record : CmTimeSlice();
    }
    if (positioned)
        next ? cursor.m_cursor->GetNextTimeSlice(slice) : cursor.m_cursor->GetPreviousTimeSlice(slice);
    CmTimeSlice edge;
    next ? cursor.m_cursor->GetLastTimeSlice(edge) : cursor.m_cursor->GetFirstTimeSlice(edge);
    CmTimeSlice& cached = next ? state.m_nextSlice : state.m_previousSlice;
    // A neighbour at this table's edge may be one piece of a run that goes on in the next table.
    if (slice.IsValid() && slice != edge)
        return cached = slice;
    if (state.m_positioned && state.m_currentSlice.IsValid() && cached.IsValid())
        return cached;
    // The searches start from the record's begin: the current time may be its end, where a
    // search for the record before would find the record itself.
    const CmTimeStamp base = positioned ? SliceOf(cursor).GetBegin() : m_currentTime;
    const bool moved = cursor.m_cursor->MoveTo(base, next ? After : Before);
    CmTimeSlice reached;
    if (moved)
        cursor.m_cursor->GetTimeSlice(reached);
    const bool found =
        moved && reached.IsValid() &&
        (!state.m_sequence || !(next ? cursor.m_cursor->IsLastRecord() : cursor.m_cursor->IsFirstRecord()));
    state.m_positioned = cursor.m_cursor->MoveTo(base, Nearest);
    slice = found ? reached : GetNeighbourSliceAcrossTables(state, next, base);
    return cached = slice;
}

CmTimeStamp CmArchiveTableReadCursor::ProbeTime(state_t& state, bool next, CmTimeStamp base)
{
    // A sequence column standing at a table edge searches from one tick inside the end (or
    // begin) of its run, so that the strict search in the neighbouring table passes over the
    // run's pieces there and still reaches a record that begins (or ends) right at the run's
    // edge. The run counts only when the run test holds: the run found from the record is valid
    // and contains the record.
    if (!state.m_sequence || !EnsurePositioned(state, m_currentTime) || !state.m_cursor.m_cursor->IsValid() ||
        !IsAtTableEdge(state.m_cursor))
        return base;
    const CmTimeSlice record = SliceOf(state.m_cursor);
    const CmTimeSlice run = SequenceSliceOf(state);
    if (!run.IsValid() || !run.Contains(record.GetBegin()) || !run.Contains(record.GetEnd()))
        return base;
    if (run.IsEmpty())
        return next ? run.GetEnd() : run.GetBegin();
    return next ? run.GetEnd() - OneTick : run.GetBegin() + OneTick;
}

CmTimeSlice CmArchiveTableReadCursor::GetNeighbourSliceAcrossTables(state_t& state, bool next, CmTimeStamp base)
{
    // The table is chosen at the probe time: at the current time, a run's own table would be
    // chosen again when the current time lies inside the run.
    const CmTimeStamp probe = ProbeTime(state, next, base);
    const std::string name = SelectMoveToTable(state, probe, next ? 3 : 1);
    if (name.empty())
        return CmTimeSlice();
    const SmCachedCursor neighbour = m_opener->GetCursor(name, state.m_name);
    CmTimeSlice slice;
    try
    {
        if (neighbour.m_cursor->MoveTo(probe, next ? After : Before))
        {
            slice = SliceOf(neighbour);
            // The live column's first record is always given: a run at an archive's edge may go
            // on into the live table, and without it the run would end at the archive.
            if (state.m_sequence && IsAtTableEdge(neighbour))
            {
                const NmCommon::cistring_t& column = state.m_key;
                const CmTimeSlice run =
                    SequenceSliceOf(neighbour, state.m_name, m_liveCursor->GetFirstTimeSliceOfColumn(column),
                                    m_liveCursor->GetFirstMetaDataOfColumn(column));
                if (run.IsValid())
                    slice = run;
            }
        }
    }
    catch (const NmError::CmError&)
    {
        m_opener->ReturnCursor(neighbour);
        throw;
    }
    m_opener->ReturnCursor(neighbour);
    return slice;
}
} // namespace NmDatabase
