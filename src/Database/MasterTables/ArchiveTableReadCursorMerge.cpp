#include "Database/MasterTables/ArchiveTableBrowseSupport.h"
#include "Database/MasterTables/ArchiveTableReadCursor.h"
#include "Database/ColumnStore/ReadCursor.h"
#include "Database/Core/ITable.h"
#include "Database/Tables/TableReadCursor.h"

namespace NmDatabase
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

constexpr NmTimeStamp::CmTimeSpan OneTick = NmTimeStamp::CmTimeSpan::FromTicks(1);

bool Holds(const CmTimeSlice& slice, const CmTimeStamp& time)
{
    return !(time < slice.GetBegin()) && (time < slice.GetEnd() || time == slice.GetBegin());
}

// Whether `record` may answer the move at all.
bool Answers(const CmTimeSlice& record, const CmTimeStamp& time, uint32_t rule, uint32_t beginBefore)
{
    if (rule == Before || rule == beginBefore)
        return record.GetBegin() < time;
    if (rule == AtOrBefore)
        return !(record.GetBegin() > time);
    if (rule == After)
        return record.GetBegin() > time;
    if (rule == AtOrAfter)
        return Holds(record, time) || record.GetBegin() > time;
    return true;
}

// Whether `record` answers the move better than `best`; equal answers go to the earlier table
// forwards and to the later one backwards, as the tables follow each other.
bool Better(const CmTimeSlice& record, const CmTimeSlice& best, const CmTimeStamp& time, uint32_t rule)
{
    const bool holds = Holds(record, time);
    const bool bestHolds = Holds(best, time);
    if (rule == Nearest || rule == AtOrBefore || rule == AtOrAfter)
    {
        if (holds != bestHolds)
            return holds;
        if (holds)
            return !(record.GetBegin() < best.GetBegin());
    }
    switch (rule)
    {
    case After:
    case AtOrAfter: return record.GetBegin() < best.GetBegin();
    case Nearest:
    {
        const auto distance = [&](const CmTimeSlice& slice)
        { return slice.GetBegin() > time ? slice.GetBegin() - time : time - slice.GetEnd(); };
        return distance(record) < distance(best) ||
               (!(distance(best) < distance(record)) && record.GetBegin() > best.GetBegin());
    }
    default: return !(record.GetBegin() < best.GetBegin());
    }
}
} // namespace

bool CmArchiveTableReadCursor::InTimeOrder(state_t& state)
{
    // Asked at every move: answered again only when the archives or the live column's first
    // record have changed since. The counts are read first, so a change meanwhile is seen next
    // time. While the live column's count stands, its first record (or its error) does too; a
    // sequence column's may still follow the table's end, so it is read at every move.
    const uint64_t changes = m_browseSupport->GetArchiveIndexChangeCount();
    const uint64_t liveChanges = state.m_liveColumn->GetChangeCount();
    if (state.m_orderKnown && state.m_orderIndexChanges == changes && !state.m_sequence &&
        state.m_orderLiveChanges == liveChanges)
        return state.m_inOrder;
    const CmTimeSlice liveFirst = state.m_liveColumn->GetFirstTimeSlice();
    if (state.m_orderKnown && state.m_orderIndexChanges == changes && state.m_orderLiveFirst == liveFirst &&
        state.m_orderLiveFirst.IsValid() == liveFirst.IsValid())
    {
        state.m_orderLiveChanges = liveChanges;
        return state.m_inOrder;
    }
    state.m_inOrder = m_browseSupport->IsColumnInTimeOrder(LiveName(), state.m_key, liveFirst);
    state.m_orderKnown = true;
    state.m_orderIndexChanges = changes;
    state.m_orderLiveFirst = liveFirst;
    state.m_orderLiveChanges = liveChanges;
    return state.m_inOrder;
}

std::vector<CmArchiveTableReadCursor::SmMergedChoice> CmArchiveTableReadCursor::TablesOf(state_t& state)
{
    const std::string& live = LiveName();
    const NmCommon::cistring_t& column = state.m_key;
    std::vector<SmArchiveColumnRange> ranges;
    m_browseSupport->GetArchiveRangesOfColumn(live, column, ranges);
    if (m_liveCursor->GetNumberOfRecordsOfColumn(column) != 0)
        ranges.push_back(
            {live, m_liveCursor->GetFirstTimeSliceOfColumn(column), m_liveCursor->GetLastTimeSliceOfColumn(column)});
    std::vector<SmMergedChoice> tables;
    for (const SmArchiveColumnRange& range : ranges)
    {
        tables.push_back({range.m_name, range.m_firstRecord, EmMergedMove::First, {}, 0});
        tables.push_back({range.m_name, range.m_lastRecord, EmMergedMove::Last, {}, 0});
    }
    return tables;
}

std::optional<CmArchiveTableReadCursor::SmMergedChoice> CmArchiveTableReadCursor::ChooseMerged(
    state_t& state, CmTimeStamp time, uint32_t rule, const std::string* excluded)
{
    if (rule > BeginBefore)
        return std::nullopt;
    const std::vector<SmMergedChoice> edges = TablesOf(state);
    std::optional<SmMergedChoice> best;
    const auto offer = [&](const SmMergedChoice& choice)
    {
        if (Answers(choice.m_record, time, rule, BeginBefore) &&
            (!best || Better(choice.m_record, best->m_record, time, rule)))
            best = choice;
    };
    for (size_t i = 0; i < edges.size(); i += 2)
    {
        const SmMergedChoice& first = edges[i];
        const SmMergedChoice& last = edges[i + 1];
        if (excluded != nullptr && NmCommon::cistring_t(*excluded) == NmCommon::cistring_t(first.m_table))
            continue;
        // A table wholly on one side of the time answers with its edge record; only one that
        // the time falls within is searched.
        const bool forwards = rule == After || rule == AtOrAfter;
        const bool backwards = rule == Before || rule == BeginBefore || rule == AtOrBefore;
        if (first.m_record.GetBegin() > time)
        {
            if (!backwards)
                offer(first);
            continue;
        }
        if (last.m_record.GetEnd() < time || (rule == After && !(last.m_record.GetBegin() > time)) ||
            (rule == BeginBefore && last.m_record.GetBegin() < time))
        {
            if (!forwards)
                offer(last);
            continue;
        }
        if (rule == BeginBefore && !(first.m_record.GetBegin() < time))
            continue;
        SmMergedChoice probe{first.m_table, CmTimeSlice(), EmMergedMove::To,
                             rule == BeginBefore ? time - OneTick : time,
                             rule == BeginBefore ? static_cast<uint32_t>(AtOrBefore) : rule};
        const SmCachedCursor cursor = m_opener->GetCursor(probe.m_table, state.m_name);
        try
        {
            if (cursor.m_cursor->MoveTo(probe.m_time, static_cast<movemode_t>(probe.m_mode)))
            {
                probe.m_record = SliceOf(cursor);
                if (probe.m_record.IsValid())
                    offer(probe);
            }
        }
        catch (const NmError::CmError&)
        {
            m_opener->ReturnCursor(cursor);
            throw;
        }
        m_opener->ReturnCursor(cursor);
    }
    return best;
}

std::optional<CmArchiveTableReadCursor::SmMergedChoice> CmArchiveTableReadCursor::ChooseMergedEdge(state_t& state,
                                                                                                   bool first)
{
    const std::vector<SmMergedChoice> edges = TablesOf(state);
    // The last record is the live table's whenever it has one, though an archive moved in may
    // hold later ones: these follow it in the walk.
    if (!first && !edges.empty() && edges.back().m_table == LiveName())
        return edges.back();
    std::optional<SmMergedChoice> best;
    for (size_t i = first ? 0 : 1; i < edges.size(); i += 2)
    {
        const CmTimeStamp begin = edges[i].m_record.GetBegin();
        if (!best || (first ? begin < best->m_record.GetBegin() : !(begin < best->m_record.GetBegin())))
            best = edges[i];
    }
    return best;
}

bool CmArchiveTableReadCursor::MoveMerged(state_t& state, const std::optional<SmMergedChoice>& choice)
{
    if (!choice)
        return false;
    SwitchTable(state, choice->m_table);
    ImReadCursor& cursor = *state.m_cursor.m_cursor;
    const bool moved = choice->m_move == EmMergedMove::First ? cursor.MoveFirst()
                       : choice->m_move == EmMergedMove::Last
                           ? cursor.MoveLast()
                           : cursor.MoveTo(choice->m_time, static_cast<movemode_t>(choice->m_mode));
    if (!moved)
    {
        state.m_positioned = false;
        return false;
    }
    UpdatePosition(state);
    ClearOtherColumnPositions(&state);
    return true;
}

bool CmArchiveTableReadCursor::StepMerged(state_t& state, bool next)
{
    const uint32_t rule = next ? After : BeginBefore;
    if (!state.m_positioned)
        return MoveMerged(state, ChooseMerged(state, m_currentTime, rule, nullptr));
    // The step within the table stays unless another table has a record on the way; the
    // table's own records are searched by the step, which also reaches records of equal begin.
    const std::string table = state.m_cursor.m_table->GetName();
    ImReadCursor& cursor = *state.m_cursor.m_cursor;
    const bool stepped = next ? cursor.MoveNext() : cursor.MovePrevious();
    const std::optional<SmMergedChoice> other = ChooseMerged(state, m_currentTime, rule, &table);
    if (stepped)
    {
        const CmTimeStamp begin = SliceOf(state.m_cursor).GetBegin();
        if (!other || (next ? !(other->m_record.GetBegin() < begin) : !(other->m_record.GetBegin() > begin)))
        {
            UpdatePosition(state);
            ClearOtherColumnPositions(&state);
            return true;
        }
    }
    else if (!other)
        return false;
    return MoveMerged(state, other);
}
} // namespace NmDatabase
