#include "Database/Client/MergeTableReadCursor.h"

#include "Database/Records/Record.h"
#include "Database/ClientErrors/ClientError.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace NmDatabase
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

const NmTimeStamp::CmTimeSpan OneMillisecond(0, 0, 0, 0, 1);

// Ends at the time and does not begin at it.
bool EndsAtAlone(const CmTimeSlice& slice, const CmTimeStamp& time)
{
    return slice.IsValid() && slice.GetEnd() == time && slice.GetBegin() != time;
}

// Runs an operation and wraps any of the system's errors in the operation's own.
// The location text is made only for an error: most calls succeed.
template <class Function>
auto Wrapped(const NmError::SmSourcePlace& place, const char* message, uint32_t code, Function function)
{
    try
    {
        return function();
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientTableReadCursorError(NmError::MakeLocation(place), message, code, error);
    }
}
} // namespace

CmMergeTableReadCursor::CmMergeTableReadCursor(const std::vector<NmInterface::ImTableReadCursor*>& cursors)
    : m_cursors(cursors)
{
    if (m_cursors.size() > 2)
        throw std::logic_error("Error only 2 cursors supported!");
    m_trimCaches.resize(m_cursors.size());
    m_pending.resize(m_cursors.size());
    m_runs.resize(m_cursors.size());
    m_gaps.resize(2 * m_cursors.size());
    m_cursorTimes.resize(m_cursors.size());
    m_nextCheckFailed.resize(m_cursors.size());
    m_knownMedia.resize(m_cursors.size() + 1);
    m_ownMedia.assign(m_cursors.size(), Unset);
    m_ownSequence.assign(m_cursors.size(), Unset);
    for (cursor_t* cursor : m_cursors)
        if (auto* counted = dynamic_cast<NmInterface::ImTableChangeCount*>(cursor))
            m_changeCounts.push_back(counted);
    if (m_changeCounts.size() != m_cursors.size())
        m_changeCounts.clear();
    m_seenChanges.resize(m_changeCounts.size());
}

bool CmMergeTableReadCursor::TablesUnchanged()
{
    if (m_changeCounts.empty())
        return false;
    bool unchanged = m_changesSeen;
    for (size_t i = 0; i < m_changeCounts.size(); ++i)
    {
        const uint64_t count = m_changeCounts[i]->GetTableChangeCount();
        unchanged = unchanged && count == m_seenChanges[i];
        m_seenChanges[i] = count;
    }
    m_changesSeen = true;
    return unchanged;
}

void CmMergeTableReadCursor::BeginOperation()
{
    const bool unchanged = TablesUnchanged();
    if (!unchanged)
        ForgetKnown();
    m_carried.swap(m_reported);
    m_reported.clear();
    // A neighbour found before a change may be another now.
    if (!unchanged && !m_changeCounts.empty())
        m_carried.clear();
}

template <class Function> auto CmMergeTableReadCursor::Operation(Function function)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    BeginOperation();
    try
    {
        return function();
    }
    catch (...)
    {
        m_changesSeen = false;
        for (size_t i = 0; i < m_cursors.size(); ++i)
            Unplaced(i);
        throw;
    }
}

CmMergeTableReadCursor::~CmMergeTableReadCursor() = default;

NmDatabase::NmInterface::ImTableReadCursor& CmMergeTableReadCursor::Moving(size_t i)
{
    m_pending[i].m_due = false;
    Unplaced(i);
    return *m_cursors[i];
}

// A spared move that finds a record beginning at the cursor's time changes nothing a read sees:
// a column is read at the cursor's time, where only that record begins. One that finds the
// record after the one the cursor stands on is a step on.
NmDatabase::NmInterface::ImTableReadCursor& CmMergeTableReadCursor::Settled(size_t i)
{
    SmPendingMove& pending = m_pending[i];
    if (pending.m_due)
    {
        pending.m_due = false;
        SmCursorTime& now = m_cursorTimes[i];
        const bool known = now.m_operation == m_operation;
        if (pending.m_landsAt && known && now.m_time == *pending.m_landsAt)
            return *m_cursors[i];
        bool moved = false;
        try
        {
            if (pending.m_landsAt && known && now.m_standing && now.m_column == pending.m_column)
                if (const SmKnown next = Peek(i, pending.m_column, now.m_time, 3);
                    next.m_found != nullptr && next.m_found->GetBegin() == *pending.m_landsAt)
                    moved = m_cursors[i]->MoveNext(pending.m_column);
            if (!moved)
                moved = m_cursors[i]->MoveTo(pending.m_column, pending.m_time, pending.m_mode);
        }
        catch (...)
        {
            Unplaced(i);
            throw;
        }
        // A move landing where nothing known tells leaves the cursor's time to be asked.
        if (moved && !pending.m_landsAt)
            Unplaced(i);
        else
            Landed(i, pending.m_column, moved ? &*pending.m_landsAt : nullptr);
    }
    return *m_cursors[i];
}

// Field by field: a copy of the whole would be read back before its stores reach the cache.
void CmMergeTableReadCursor::Landed(size_t i, uint32_t column, const stamp_t* found)
{
    SmCursorTime& now = m_cursorTimes[i];
    if (found != nullptr)
    {
        now.m_operation = m_operation;
        now.m_time = *found;
        now.m_column = column;
        now.m_standing = true;
        now.m_timeKnown = true;
    }
    // A failed move leaves the cursor's time, and only its own column leaves its record.
    else if (now.m_column == column)
        now.m_standing = false;
}

// Columns

uint32_t CmMergeTableReadCursor::GetColumnId(const NmCommon::cistring_t& columnName)
{
    return Wrapped(QM_PLACE, "Failed to get column id of merge table read cursor!", 2,
                   [&] { return ColumnIdOf(columnName); });
}

uint32_t CmMergeTableReadCursor::ColumnIdOf(const NmCommon::cistring_t& columnName)
{
    for (const auto& [id, name] : m_columnNames)
        if (NmCommon::cistring_t(name) == columnName)
            return id;
    const uint32_t id = static_cast<uint32_t>(m_columnMap.size());
    m_columnMap.emplace_back();
    const std::string name(columnName.c_str());
    uint32_t type = 0;
    try
    {
        for (size_t i = 0; i < m_cursors.size(); ++i)
        {
            NmThread::CmCriticalSectionScope scope(m_lock, true);
            const uint32_t own = m_cursors[i]->GetColumnId(columnName);
            m_columnMap.back()[m_cursors[i]] = own;
            if (i == 0)
            {
                type = m_cursors[i]->GetColumnType(own);
                if (type != 1 && type != 3)
                    throw CmClientTableReadCursorError(
                        QM_LOCATION, "Merge table read cursor does not support column " + name + "!", 2);
            }
        }
    }
    catch (...)
    {
        m_columnMap.pop_back();
        throw;
    }
    m_columnNames[id] = name;
    // The records known belong to the columns the timeline was built from.
    if (type == 1)
    {
        m_mediaColumnId = id;
        m_ownMedia.assign(m_cursors.size(), Unset);
        ForgetKnown();
    }
    else if (type == 3)
    {
        m_sequenceColumnId = id;
        m_ownSequence.assign(m_cursors.size(), Unset);
        ForgetKnown();
    }
    return id;
}

uint32_t CmMergeTableReadCursor::TableColumnId(uint32_t mergedId, cursor_t* cursor)
{
    if (mergedId >= m_columnMap.size())
        throw CmClientTableReadCursorError(QM_LOCATION, "Error getting mapped table column id!", 2);
    const auto found = m_columnMap[mergedId].find(cursor);
    if (found == m_columnMap[mergedId].end())
        throw CmClientTableReadCursorError(QM_LOCATION, "Error getting mapped table column id!", 2);
    return found->second;
}

uint32_t CmMergeTableReadCursor::ColumnIdOfType(uint32_t type, const uint32_t& id, const char* message)
{
    if (id == Unset)
    {
        std::list<std::string> names;
        GetColumnNamesOfType(type, names);
        if (names.empty())
            throw CmClientTableReadCursorError(QM_LOCATION, message, 2);
        ColumnIdOf(NmCommon::cistring_t(names.front()));
    }
    return id;
}

uint32_t CmMergeTableReadCursor::FindMediaColumnId()
{
    return ColumnIdOfType(1, m_mediaColumnId, "Error getting media column id!");
}

uint32_t CmMergeTableReadCursor::FindSequenceColumnId()
{
    return ColumnIdOfType(3, m_sequenceColumnId, "Error getting sequence column id!");
}

uint32_t CmMergeTableReadCursor::GetColumnType(uint32_t columnId)
{
    if (m_cursors.empty())
        throw CmClientTableReadCursorError(QM_LOCATION, "Error getting column type!", 11);
    return m_cursors.front()->GetColumnType(TableColumnId(columnId, m_cursors.front()));
}

void CmMergeTableReadCursor::GetColumnNamesOfType(uint32_t columnType, std::list<std::string>& names)
{
    if (m_cursors.empty())
        throw CmClientTableReadCursorError(QM_LOCATION, "Error getting column names!", 12);
    m_cursors.front()->GetColumnNamesOfType(columnType, names);
}

// State

void CmMergeTableReadCursor::Reset()
{
    m_state.m_sequence = SmTriple();
    m_state.m_media = SmTriple();
}

NmTimeStamp::CmTimeStamp CmMergeTableReadCursor::GetCurrentTimeStamp()
{
    return Wrapped(QM_PLACE, "Error getting current time stamp!", 1,
                   [&] { return Operation([&] { return CurrentTimeStamp(); }); });
}

NmTimeStamp::CmTimeStamp CmMergeTableReadCursor::CurrentTimeStamp()
{
    if (m_state.m_current == nullptr)
        throw CmClientTableReadCursorError(QM_LOCATION, "Error current cursor is NULL!", 1);
    if (m_state.m_media.m_current.IsValid())
        return m_state.m_media.m_current.GetBegin();
    if (m_state.m_sequence.m_current.IsValid())
        return m_state.m_sequence.m_current.GetBegin();
    return Settled(IndexOf(m_state.m_current)).GetCurrentTimeStamp();
}

// Trimming and cutting

uint16_t CmMergeTableReadCursor::NextStamp(SmTrimCache& cache)
{
    if (cache.m_counter == 0xFFFF)
    {
        std::vector<SmTrimEntry*> used;
        for (SmTrimEntry& entry : cache.m_entries)
            if (entry.m_stamp != 0)
                used.push_back(&entry);
        std::stable_sort(used.begin(), used.end(),
                         [](const SmTrimEntry* a, const SmTrimEntry* b) { return a->m_stamp < b->m_stamp; });
        for (size_t k = 0; k < used.size(); ++k)
            used[k]->m_stamp = static_cast<uint16_t>(k + 1);
        cache.m_counter = static_cast<uint16_t>(used.size());
    }
    return ++cache.m_counter;
}

size_t CmMergeTableReadCursor::SmTrimCache::FirstEndingFrom(const stamp_t& time) const
{
    size_t lo = 0;
    size_t hi = m_used;
    while (lo < hi)
    {
        const size_t mid = (lo + hi) / 2;
        if (m_entries[m_order[mid]].m_incoming.GetEnd() < time)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void CmMergeTableReadCursor::SmTrimCache::Unorder(size_t from, size_t to)
{
    std::copy(m_order.begin() + static_cast<std::ptrdiff_t>(to), m_order.begin() + m_used,
              m_order.begin() + static_cast<std::ptrdiff_t>(from));
    m_used = static_cast<uint8_t>(m_used - (to - from));
}

void CmMergeTableReadCursor::SmTrimCache::Order(size_t at, size_t entry)
{
    std::copy_backward(m_order.begin() + static_cast<std::ptrdiff_t>(at), m_order.begin() + m_used,
                       m_order.begin() + m_used + 1);
    m_order[at] = static_cast<uint8_t>(entry);
    ++m_used;
}

bool CmMergeTableReadCursor::TrimSequence(size_t i, slice_t& slice)
{
    SmTrimCache& cache = m_trimCaches[i];
    // Incoming slices of used entries are unique: an entry used lately, when it matches, is the
    // one the search would find.
    for (const uint8_t recent : cache.m_recent)
    {
        SmTrimEntry& hit = cache.m_entries[recent];
        if (hit.m_stamp != 0 && hit.m_incoming == slice)
        {
            hit.m_stamp = NextStamp(cache);
            slice = hit.m_trimmed;
            return true;
        }
    }
    // An entry equal to the slice is the first that does not end before the slice begins.
    if (const size_t at = cache.FirstEndingFrom(slice.GetBegin()); at < cache.m_used)
    {
        const size_t k = cache.m_order[at];
        SmTrimEntry& entry = cache.m_entries[k];
        if (entry.m_incoming == slice)
        {
            entry.m_stamp = NextStamp(cache);
            slice = entry.m_trimmed;
            cache.Used(k);
            return true;
        }
    }
    const slice_t incoming = slice;
    const uint32_t media = Media(i);
    // Records of a column do not overlap: where a known record ends at the sequence's end, the
    // search finds it or a later one, which ends at or after it; where one begins at its begin,
    // it finds it or an earlier one beginning outside. Either way that edge stays.
    if (!KnownMediaEdge(i, slice.GetEnd(), true))
    {
        const std::optional<slice_t> last = Located(i, media, slice.GetEnd() + OneMillisecond, 1);
        if (!last)
            return false;
        if (slice.Contains(last->GetEnd()))
            slice.SetEnd(last->GetEnd());
    }
    // A move takes the cursor's time to the begin of the record it finds.
    if (!KnownMediaEdge(i, slice.GetBegin(), false))
    {
        const std::optional<slice_t> first = Located(i, media, slice.GetBegin() - OneMillisecond, 3);
        if (!first)
            return false;
        if (slice.Contains(first->GetBegin()))
            slice.SetBegin(first->GetBegin());
    }
    if (incoming.IsValid())
    {
        // The entries the slice overlaps lie in a row from the first not ending before it begins:
        // they are dropped. The slot is one of them, else a free entry, else the one used longest
        // ago. The oldest stamp is held, not read back through the entry: each comparison would
        // wait for the one before.
        size_t from = cache.FirstEndingFrom(incoming.GetBegin());
        size_t to = from;
        while (to < cache.m_used && cache.m_entries[cache.m_order[to]].m_incoming.GetBegin() <= incoming.GetEnd())
            cache.m_entries[cache.m_order[to++]].m_stamp = 0;
        size_t slot = cache.m_entries.size();
        if (to > from)
            slot = cache.m_order[from];
        cache.Unorder(from, to);
        if (slot == cache.m_entries.size() && cache.m_used < cache.m_entries.size())
        {
            slot = 0;
            while (cache.m_entries[slot].m_stamp != 0)
                ++slot;
        }
        else if (slot == cache.m_entries.size())
        {
            size_t oldest = 0;
            uint16_t oldestStamp = cache.m_entries[cache.m_order[0]].m_stamp;
            for (size_t at = 1; at < cache.m_used; ++at)
                if (const uint16_t stamp = cache.m_entries[cache.m_order[at]].m_stamp; stamp < oldestStamp)
                {
                    oldest = at;
                    oldestStamp = stamp;
                }
            slot = cache.m_order[oldest];
            cache.Unorder(oldest, oldest + 1);
            if (oldest < from)
                --from;
        }
        SmTrimEntry& entry = cache.m_entries[slot];
        entry.m_stamp = NextStamp(cache);
        entry.m_incoming = incoming;
        entry.m_trimmed = slice;
        cache.Order(from, slot);
        cache.Used(slot);
    }
    return true;
}

NmTimeStamp::CmTimeStamp CmMergeTableReadCursor::CutAtSubRecord(size_t i, const stamp_t& time)
{
    cursor_t* cursor = &Moving(i);
    const uint32_t media = Media(i);
    // After a failed move the server's cursor would read the record of its former position.
    if (!cursor->MoveTo(media, time, 2))
        return time;
    std::vector<SmRecordRequest> requests(1);
    cursor->GetRecords({media}, requests);
    const std::unique_ptr<CmRecord> record(requests[0].m_record);
    if (record == nullptr || record->GetNumberOfSubRecords() == 0)
        return time;
    std::vector<slice_t> subs;
    for (const CmRecord& sub : record->GetSubRecords())
        subs.push_back(sub.GetTimeSlice());
    if (subs.empty())
        return time;
    const int64_t last = static_cast<int64_t>(subs.size()) - 1;
    int64_t lo = 0;
    int64_t hi = last;
    while (lo <= hi)
    {
        const int64_t mid = (lo + hi) / 2;
        const slice_t& sub = subs[static_cast<size_t>(mid)];
        if (time < sub.GetBegin())
        {
            if (mid == 0)
                return time;
            hi = mid - 1;
        }
        else if (!(time < sub.GetEnd()))
        {
            // A sub-record ending at the time lies wholly before it: the search must not give
            // two answers for one time depending on which of touching sub-records it meets.
            if (mid == last)
                return sub.GetEnd();
            lo = mid + 1;
        }
        else
        {
            if (mid == 0)
                return time;
            return subs[static_cast<size_t>(mid - 1)].GetEnd();
        }
    }
    return hi >= 0 ? subs[static_cast<size_t>(hi)].GetEnd() : time;
}

// Moving

bool CmMergeTableReadCursor::MoveWithinNeighbours(uint32_t column, const stamp_t& time, uint32_t mode)
{
    SmTriple& triple = TripleOf(column);
    if (!triple.m_current.IsValid())
        return false;
    const slice_t& previous = triple.m_previous;
    const slice_t& current = triple.m_current;
    const slice_t& next = triple.m_next;
    bool back = false;
    bool forward = false;
    if (mode == 1)
    {
        if (EndsAtAlone(current, time))
            return true;
        if (previous.IsValid() &&
            (EndsAtAlone(previous, time) || (previous.GetEnd() < time && time <= current.GetEnd())))
            back = true;
        if (next.IsValid() && EndsAtAlone(next, time))
            forward = true;
        else if (next.IsValid() && current.GetEnd() < time && time <= next.GetEnd())
            return true;
    }
    else if (mode == 3)
    {
        if (next.IsValid() && time >= current.GetBegin() && time < next.GetBegin())
            forward = true;
        if (previous.IsValid() && time >= previous.GetBegin() && time < current.GetBegin())
            return true;
    }
    else if (mode == 0 || mode == 2 || mode == 4)
    {
        if (current.Contains(time))
        {
            if (mode != 4 || !EndsAtAlone(current, time))
                return true;
            if (!next.IsValid())
                return false;
            forward = true;
        }
        if (previous.IsValid() && previous.Contains(time))
        {
            if (mode == 4 && EndsAtAlone(previous, time))
                return true;
            back = true;
        }
        if (next.IsValid() && next.Contains(time))
        {
            if (mode == 4 && EndsAtAlone(next, time))
                return false;
            forward = true;
        }
    }
    if (back)
        triple = SmTriple{slice_t(), previous, current};
    else if (forward)
        triple = SmTriple{current, next, slice_t()};
    else
        return false;
    (column == MediaColumnId() ? m_state.m_sequence : m_state.m_media) = SmTriple();
    return SyncCurrentCursor();
}

// Where a spared move will put the cursor is known without making it, and where the moves made
// put it without asking.
NmTimeStamp::CmTimeStamp CmMergeTableReadCursor::Now(size_t i)
{
    const SmPendingMove& pending = m_pending[i];
    if (pending.m_due && pending.m_landsAt)
        return *pending.m_landsAt;
    cursor_t& cursor = Settled(i);
    const SmCursorTime& now = m_cursorTimes[i];
    return now.m_timeKnown ? now.m_time : cursor.GetCurrentTimeStamp();
}

bool CmMergeTableReadCursor::SyncCurrentCursor(bool foundNow)
{
    cursor_t* cursor = m_state.m_current;
    const slice_t& sequence = m_state.m_sequence.m_current;
    const slice_t& media = m_state.m_media.m_current;
    if (cursor == nullptr || (!sequence.IsValid() && !media.IsValid()))
        return false;
    const size_t i = IndexOf(cursor);
    const stamp_t now = Now(i);
    if ((sequence.IsValid() && now == sequence.GetBegin()) || (media.IsValid() && now == media.GetBegin()))
        return true;
    const stamp_t target = sequence.IsValid() ? sequence.GetBegin() : media.GetBegin();
    // A media record this operation found begins where it shows: the move back to it finds it,
    // and is made only when the cursor is read.
    if (foundNow && !sequence.IsValid())
    {
        Pend(i, true, Media(i), target, 4, &target);
        return true;
    }
    // While answers are kept across operations the move back and forth repeats; otherwise one
    // move is cheaper than a move and a read.
    if (!m_changeCounts.empty())
        return Located(i, Media(i), target, 4).has_value();
    if (const SmKnown known = KnownLocated(i, Media(i), target, 4); known.m_known)
        return known.m_found != nullptr;
    return Moving(i).MoveTo(Media(i), target, 4);
}

bool CmMergeTableReadCursor::MoveFirst(uint32_t columnId)
{
    return Wrapped(QM_PLACE, "Error moving merge table read cursor to first record!", 3,
                   [&] { return Operation([&] { return MoveToEnd(columnId, true); }); });
}

bool CmMergeTableReadCursor::MoveLast(uint32_t columnId)
{
    return Wrapped(QM_PLACE, "Error moving merge table read cursor to last record!", 4,
                   [&] { return Operation([&] { return MoveToEnd(columnId, false); }); });
}

// The merged record becomes the position: current is its cursor, the column's slice its shown
// part, the other column's triple reset.
bool CmMergeTableReadCursor::Take(uint32_t column, const std::optional<SmMerged>& found, bool foundNow)
{
    if (found)
    {
        m_state.m_current = m_cursors[found->m_cursor];
        Reset();
        TripleOf(column).m_current = found->m_shown;
    }
    const bool synced = SyncCurrentCursor(found && foundNow && column == MediaColumnId());
    return found && synced;
}

// The first merged record begins at or after the earliest first record of the tables, the last
// one at or before the latest last record's end.
bool CmMergeTableReadCursor::MoveToEnd(uint32_t column, bool first)
{
    std::optional<stamp_t> edge;
    for (size_t i = 0; i < m_cursors.size(); ++i)
    {
        const uint32_t own = TableColumnId(column, m_cursors[i]);
        if (!(first ? Moving(i).MoveFirst(own) : Moving(i).MoveLast(own)))
            continue;
        const slice_t slice = m_cursors[i]->GetTimeSlice(own);
        const stamp_t at = first ? slice.GetBegin() : slice.GetEnd();
        if (!edge || (first ? at < *edge : *edge < at))
            edge = at;
    }
    if (!edge)
        return false;
    return Take(column,
                first ? FirstShown(column, *edge - NmTimeStamp::CmTimeSpan::FromTicks(1)) : LastShown(column, *edge),
                true);
}

bool CmMergeTableReadCursor::MovePrevious(uint32_t columnId)
{
    return Wrapped(QM_PLACE, "Error moving merge table read cursor to previous record!", 5,
                   [&] { return Operation([&] { return Seek(columnId, CurrentTimeStamp(), 1); }); });
}

bool CmMergeTableReadCursor::MoveNext(uint32_t columnId)
{
    return Wrapped(QM_PLACE, "Error moving merge table read cursor to next record!", 6,
                   [&] { return Operation([&] { return Seek(columnId, CurrentTimeStamp(), 3); }); });
}

bool CmMergeTableReadCursor::MoveTo(uint32_t columnId, const stamp_t& time, uint32_t mode)
{
    return Wrapped(QM_PLACE, "Error moving merge table read cursor to time stamp!", 7,
                   [&] { return Operation([&] { return Seek(columnId, time, mode); }); });
}

bool CmMergeTableReadCursor::Seek(uint32_t column, const stamp_t& time, uint32_t mode)
{
    if (column != MediaColumnId() && column != SequenceColumnId())
        throw CmClientTableReadCursorError(QM_LOCATION, "Error invalid column id!", 7);
    if (MoveWithinNeighbours(column, time, mode))
        return true;
    bool carried = false;
    const std::optional<SmMerged> found = FindOrReported(column, time, mode, carried);
    ReportStepFrom(column, time, mode, found);
    return Take(column, found, !carried);
}

// A step on from a media record: the record stepped from is the one before the record found,
// which a read there asks for next.
void CmMergeTableReadCursor::ReportStepFrom(uint32_t column, const stamp_t& time, uint32_t mode,
                                            const std::optional<SmMerged>& found)
{
    const slice_t& from = m_state.m_media.m_current;
    if (mode == 3 && found && column == MediaColumnId() && from.IsValid() && from.GetBegin() == time &&
        from.GetBegin() < found->m_shown.GetBegin() && !(found->m_shown.GetBegin() < from.GetEnd()))
    {
        SmReported& reported = Report(column, found->m_shown.GetBegin().GetTicks(), 1);
        reported.m_found = SmMerged{};
        reported.m_found->m_cursor = IndexOf(m_state.m_current);
        reported.m_found->m_record = from;
        reported.m_found->m_shown = from;
    }
}

// A step right after GetRecords goes to the neighbour it reported, as the neighbour shortcut
// does when the neighbour lies in the same table.
std::optional<CmMergeTableReadCursor::SmMerged> CmMergeTableReadCursor::FindOrReported(uint32_t column,
                                                                                       const stamp_t& time,
                                                                                       uint32_t mode, bool& carried)
{
    if (const SmReported* reported = CarriedAnswer(column, time, mode))
    {
        carried = true;
        return reported->m_found;
    }
    std::optional<SmMerged> found = Find(column, time, mode);
    if (m_reporting)
        Report(column, time.GetTicks(), mode).m_found = found;
    return found;
}

// Field by field, for the reason Landed gives.
CmMergeTableReadCursor::SmReported& CmMergeTableReadCursor::Report(uint32_t column, uint64_t ticks, uint32_t mode)
{
    SmReported& reported = m_reported.emplace_back();
    reported.m_column = column;
    reported.m_ticks = ticks;
    reported.m_mode = mode;
    return reported;
}

const CmMergeTableReadCursor::SmReported* CmMergeTableReadCursor::CarriedAnswer(uint32_t column, const stamp_t& time,
                                                                                uint32_t mode) const
{
    for (const SmReported& reported : m_carried)
        if (reported.m_column == column && reported.m_ticks == time.GetTicks() && reported.m_mode == mode)
            return &reported;
    return nullptr;
}

bool CmMergeTableReadCursor::SeekReporting(uint32_t column, const stamp_t& time, uint32_t mode)
{
    m_reporting = true;
    try
    {
        const bool found = Seek(column, time, mode);
        m_reporting = false;
        return found;
    }
    catch (...)
    {
        m_reporting = false;
        m_reported.clear();
        throw;
    }
}

// The position a seek takes for a neighbour is undone right after, and the move back to it is
// only spared: where the seek would not move within the neighbours, its search alone answers.
// A record carried from the operation before stands while the tables report no change and a
// record of its table holds its shown begin, which is what the seek's move back checks;
// otherwise the seek checks it.
bool CmMergeTableReadCursor::NeighbourAtOnce(uint32_t column, const stamp_t& time, uint32_t mode,
                                             std::optional<SmMerged>& found)
{
    if (column != MediaColumnId() || MayMoveWithinMedia(time, mode))
        return false;
    const SmReported* reported = CarriedAnswer(column, time, mode);
    if (reported != nullptr)
    {
        const std::optional<SmMerged>& answer = reported->m_found;
        if (m_changeCounts.empty() || (answer && !(answer->m_record.GetBegin() <= answer->m_shown.GetBegin() &&
                                                   answer->m_shown.GetBegin() < answer->m_shown.GetEnd() &&
                                                   answer->m_shown.GetEnd() <= answer->m_record.GetEnd())))
            return false;
        found = answer;
    }
    else
    {
        try
        {
            found = Find(column, time, mode);
        }
        catch (...)
        {
            m_reported.clear();
            throw;
        }
        Report(column, time.GetTicks(), mode).m_found = found;
    }
    ReportStepFrom(column, time, mode, found);
    return true;
}

// Reading

NmTimeStamp::CmTimeSlice CmMergeTableReadCursor::GetTimeSlice(uint32_t columnId)
{
    return Wrapped(QM_PLACE, "Error getting time slice of record at current merge table read cursor position!", 8,
                   [&] { return Operation([&] { return TimeSliceOf(columnId); }); });
}

// The other column's record at the current time, which is the begin of the moved column's
// record: of two touching there, the one that begins at it, not the one that ends at it.
bool CmMergeTableReadCursor::SeekAround(uint32_t column, const stamp_t& time)
{
    const SmState before = m_state;
    if (Seek(column, time, 4) && TripleOf(column).m_current.Contains(time))
        return true;
    m_state = before;
    return Seek(column, time, 0);
}

NmTimeStamp::CmTimeSlice CmMergeTableReadCursor::TimeSliceOf(uint32_t column)
{
    if (column != MediaColumnId() && column != SequenceColumnId())
        throw CmClientTableReadCursorError(QM_LOCATION, "Error invalid column id!", 8);
    slice_t slice = TripleOf(column).m_current;
    if (slice.IsValid())
        return slice;
    const SmState saved = m_state;
    const bool found = SeekAround(column, CurrentTimeStamp());
    slice = TripleOf(column).m_current;
    m_state = saved;
    SyncCurrentCursor();
    if (!found)
        throw CmClientTableReadCursorError(QM_LOCATION,
                                           std::string("Error getting time slice of ") +
                                               (column == MediaColumnId() ? "media" : "sequence") + " column!",
                                           8);
    return slice;
}

uint64_t CmMergeTableReadCursor::GetNumberOfSubRecords(uint32_t columnId)
{
    return Wrapped(QM_PLACE, "Error getting number of sub records at current merge table read cursor position!", 9,
                   [&] { return Operation([&] { return NumberOfSubRecords(columnId); }); });
}

uint64_t CmMergeTableReadCursor::NumberOfSubRecords(uint32_t column)
{
    if (m_state.m_current == nullptr)
        throw CmClientTableReadCursorError(QM_LOCATION, "Error current cursor is NULL!", 9);
    if (column == SequenceColumnId())
        return Settled(IndexOf(m_state.m_current)).GetNumberOfSubRecords(TableColumnId(column, m_state.m_current));
    if (column != MediaColumnId())
        throw CmClientTableReadCursorError(QM_LOCATION, "Error invalid column id!", 9);
    const SmState saved = m_state;
    struct SmRestore
    {
        CmMergeTableReadCursor& m_cursor;
        const SmState& m_saved;
        ~SmRestore()
        {
            m_cursor.m_state = m_saved;
            try
            {
                m_cursor.SyncCurrentCursor();
            }
            catch (...)
            {
            }
        }
    } restore{*this, saved};
    if (!m_state.m_media.m_current.IsValid() && !SeekAround(column, CurrentTimeStamp()))
        throw CmClientTableReadCursorError(QM_LOCATION, "Error getting number of sub records!", 9);
    const slice_t media = m_state.m_media.m_current;
    std::vector<SmRecordRequest> requests(1);
    Settled(IndexOf(m_state.m_current)).GetRecords({TableColumnId(column, m_state.m_current)}, requests);
    const std::unique_ptr<CmRecord> record(requests[0].m_record);
    if (record == nullptr)
        return 0;
    // A record without sub-records cannot be cut and has none to drop.
    if (record->GetEndTime() != media.GetEnd() && record->GetNumberOfSubRecords() > 0)
        record->TrimSubRecords(media.GetEnd());
    return record->GetNumberOfSubRecords();
}

void CmMergeTableReadCursor::GetRecords(const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& requests)
{
    Wrapped(QM_PLACE, "Error getting records!", 10, [&] { Operation([&] { Records(columnIds, requests); }); });
}

void CmMergeTableReadCursor::Records(const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& requests)
{
    cursor_t* start = m_state.m_current;
    if (start == nullptr)
        throw CmClientTableReadCursorError(QM_LOCATION, "Error current cursor is NULL!", 10);
    // Kept between reads so that a read allocates no list of ids.
    std::vector<uint32_t>& own = m_ownIds;
    own.clear();
    for (uint32_t id : columnIds)
        own.push_back(TableColumnId(id, start));
    const size_t startIndex = IndexOf(start);
    Settled(startIndex).GetRecords(own, requests);
    const SmState saved = m_state;
    SmTriple workSequence = m_state.m_sequence;
    SmTriple workMedia = m_state.m_media;
    const stamp_t t0 = Now(startIndex);
    // The media record at the table's time and the neighbours the table reports are three of
    // its records in a row: searches among them need no move.
    for (size_t k = 0; k < columnIds.size() && k < requests.size(); ++k)
    {
        const SmRecordRequest& request = requests[k];
        if (columnIds[k] == MediaColumnId() && request.m_record != nullptr && request.m_previousSlice != nullptr &&
            request.m_nextSlice != nullptr)
            LearnRun(startIndex, *request.m_previousSlice, request.m_record->GetTimeSlice(), *request.m_nextSlice, t0);
    }
    for (size_t k = 0; k < columnIds.size() && k < requests.size(); ++k)
    {
        const uint32_t column = columnIds[k];
        SmRecordRequest& request = requests[k];
        const bool mediaColumn = column == MediaColumnId();
        const slice_t current = TimeSliceOf(column);
        SmTriple& work = mediaColumn ? workMedia : workSequence;
        work = SmTriple();
        if (request.m_record != nullptr)
        {
            const slice_t recordSlice = request.m_record->GetTimeSlice();
            if (!mediaColumn)
            {
                if (current.Overlaps(recordSlice))
                    request.m_record->SetTimeSlice(current);
                else if (current.IsValid())
                    m_state.m_sequence = SmTriple();
            }
            else
            {
                if (current.Overlaps(recordSlice) && recordSlice.GetEnd() > current.GetEnd() &&
                    request.m_record->GetNumberOfSubRecords() > 0)
                    request.m_record->TrimSubRecords(current.GetEnd());
                if (current.IsValid() && !current.Overlaps(recordSlice))
                    m_state.m_media = SmTriple();
            }
            work.m_current = TripleOf(column).m_current;
        }
        const SmState live = m_state;
        // A neighbour no check gave: the seek's search alone where the seek would not move within
        // the neighbours, otherwise the seek, undone right after. `kept` is the start table's own.
        const auto searchNeighbour = [&](const stamp_t& time, uint32_t mode, slice_t& neighbour, slice_t& kept)
        {
            if (std::optional<SmMerged> found;
                mediaColumn && !MayMoveWithinMedia(time, mode) && NeighbourAtOnce(column, time, mode, found))
            {
                neighbour = found ? found->m_shown : slice_t();
                if (found && found->m_cursor == startIndex)
                    kept = neighbour;
                return;
            }
            if (SeekReporting(column, time, mode))
            {
                neighbour = TripleOf(column).m_current;
                if (m_state.m_current == start)
                    kept = neighbour;
            }
            else
                neighbour = slice_t();
            m_state = live;
        };
        if (request.m_previousSlice != nullptr && !workSequence.m_current.Overlaps(*request.m_previousSlice))
        {
            bool direct = false;
            const stamp_t from = !mediaColumn && current.GetBegin() < current.GetEnd() ? t0 - OneMillisecond : t0;
            // The record a step came from is the merged one before, whichever way it is found.
            if (mediaColumn && request.m_record != nullptr && !saved.m_media.m_previous.IsValid() &&
                request.m_previousSlice->IsValid() && CarriedAnswer(column, from, 1) == nullptr)
            {
                stamp_t latest = stamp_t::FromTicks(0);
                for (size_t j = 0; j < m_cursors.size(); ++j)
                    if (m_cursors[j] != start)
                        if (const std::optional<slice_t> found =
                                Located(j, Sequence(j), request.m_record->GetBeginTime(), 2))
                            latest = std::max(latest, found->GetEnd());
                if (latest < request.m_previousSlice->GetBegin())
                {
                    work.m_previous = *request.m_previousSlice;
                    direct = true;
                }
            }
            if (!direct)
                searchNeighbour(from, 1, *request.m_previousSlice, work.m_previous);
        }
        if (request.m_nextSlice != nullptr && (!workSequence.m_current.Overlaps(*request.m_nextSlice) ||
                                               request.m_nextSlice->GetEnd() > workSequence.m_current.GetEnd()))
        {
            bool direct = false;
            if (mediaColumn && request.m_record != nullptr && !saved.m_media.m_next.IsValid() &&
                request.m_nextSlice->IsValid())
            {
                const stamp_t begin = request.m_record->GetBeginTime();
                const stamp_t& end = request.m_nextSlice->GetEnd();
                stamp_t earliest = stamp_t::FromTicks(~uint64_t(0));
                for (size_t j = 0; j < m_cursors.size() && end < earliest; ++j)
                    if (m_cursors[j] != start)
                    {
                        // A media record of another table beginning by the neighbour's end fails
                        // the check when a sequence there holds it; when none does, the search
                        // over the tables answers all the same, and it makes this search too.
                        // It comes first where the check failed last time: that decides only
                        // what the check costs.
                        if (m_nextCheckFailed[j])
                            if (const std::optional<slice_t> media = Located(j, Media(j), begin, 3);
                                media && !(end < media->GetBegin()))
                            {
                                earliest = media->GetBegin();
                                continue;
                            }
                        // A move takes the cursor's time to the begin of the record it finds.
                        if (const std::optional<slice_t> found = Located(j, Sequence(j), begin, 4))
                            earliest = std::min(earliest, found->GetBegin());
                    }
                direct = end < earliest;
                for (size_t j = 0; j < m_cursors.size(); ++j)
                    if (m_cursors[j] != start)
                        m_nextCheckFailed[j] = !direct;
                if (direct)
                    work.m_next = *request.m_nextSlice;
            }
            if (!direct)
                searchNeighbour(t0, 3, *request.m_nextSlice, work.m_next);
        }
        m_state.m_current = start;
        m_state.m_sequence = workSequence;
        m_state.m_media = workMedia;
        // When the move back and the move after a failed one are the same, its answer does not
        // matter: it is made only when the cursor is read. Where the record read begins at the
        // time, the move finds it, as it does a record an operation found.
        const slice_t& back = m_state.m_media.m_current;
        if (m_changeCounts.empty() && !m_state.m_sequence.m_current.IsValid() && back.IsValid() &&
            back.GetBegin() == t0 && Now(startIndex) != t0)
        {
            const slice_t* read = RunAnswer(startIndex, Media(startIndex), t0, 4);
            Pend(startIndex, true, Media(startIndex), t0, 4, read != nullptr && read->GetBegin() == t0 ? &t0 : nullptr);
        }
        else if (!SyncCurrentCursor())
            Moving(startIndex).MoveTo(TableColumnId(MediaColumnId(), start), t0, 4);
    }
}

std::unique_ptr<NmInterface::ImDeletableTableReadCursor> DefaultMergeCursorFactory::Create(
    const std::vector<NmInterface::ImTableReadCursor*>& cursors)
{
    return std::make_unique<CmMergeTableReadCursor>(cursors);
}

DefaultMergeCursorFactory& DefaultMergeCursorFactory::Instance()
{
    static DefaultMergeCursorFactory factory;
    return factory;
}
} // namespace NmDatabase
