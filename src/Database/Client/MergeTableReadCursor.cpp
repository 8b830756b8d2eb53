#include "Database/Client/MergeTableReadCursor.h"

#include "Database/Core/Records/Record.h"
#include "Database/Server/Common/ClientError.h"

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

bool Covers(const CmTimeSlice& outer, const CmTimeSlice& inner)
{
    return outer.GetBegin() <= inner.GetBegin() && outer.GetEnd() >= inner.GetEnd();
}

// Ends at the time and does not begin at it.
bool EndsAtAlone(const CmTimeSlice& slice, const CmTimeStamp& time)
{
    return slice.IsValid() && slice.GetEnd() == time && slice.GetBegin() != time;
}

// Runs an operation and wraps any of the system's errors in the operation's own.
template <class Function>
auto Wrapped(const std::string& location, const char* message, uint32_t code, Function function)
{
    try
    {
        return function();
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientTableReadCursorError(location, message, code, error);
    }
}
} // namespace

CmMergeTableReadCursor::CmMergeTableReadCursor(const std::vector<NmInterface::ImTableReadCursor*>& cursors)
    : m_cursors(cursors)
{
    if (m_cursors.size() > 2)
        throw std::logic_error("Error only 2 cursors supported!");
    m_trimCaches.resize(m_cursors.size());
}

CmMergeTableReadCursor::~CmMergeTableReadCursor() = default;

// Columns

uint32_t CmMergeTableReadCursor::GetColumnId(const NmCommon::cistring_t& columnName)
{
    return Wrapped(QM_LOCATION, "Failed to get column id of merge table read cursor!", 2,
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
    if (type == 1)
        m_mediaColumnId = id;
    else if (type == 3)
        m_sequenceColumnId = id;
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

uint32_t CmMergeTableReadCursor::MediaColumnId()
{
    return ColumnIdOfType(1, m_mediaColumnId, "Error getting media column id!");
}

uint32_t CmMergeTableReadCursor::SequenceColumnId()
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
    return Wrapped(QM_LOCATION, "Error getting current time stamp!", 1,
                   [&]
                   {
                       NmThread::CmCriticalSectionScope scope(m_lock, true);
                       return CurrentTimeStamp();
                   });
}

NmTimeStamp::CmTimeStamp CmMergeTableReadCursor::CurrentTimeStamp()
{
    if (m_state.m_current == nullptr)
        throw CmClientTableReadCursorError(QM_LOCATION, "Error current cursor is NULL!", 1);
    if (m_state.m_media.m_current.IsValid())
        return m_state.m_media.m_current.GetBegin();
    if (m_state.m_sequence.m_current.IsValid())
        return m_state.m_sequence.m_current.GetBegin();
    return m_state.m_current->GetCurrentTimeStamp();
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

bool CmMergeTableReadCursor::TrimSequence(size_t i, slice_t& slice)
{
    SmTrimCache& cache = m_trimCaches[i];
    for (SmTrimEntry& entry : cache.m_entries)
    {
        if (entry.m_stamp != 0 && entry.m_incoming == slice)
        {
            entry.m_stamp = NextStamp(cache);
            slice = entry.m_trimmed;
            return true;
        }
    }
    const slice_t incoming = slice;
    cursor_t* cursor = m_cursors[i];
    const uint32_t media = Media(i);
    if (!cursor->MoveTo(media, slice.GetEnd() + OneMillisecond, 1))
        return false;
    const slice_t last = cursor->GetTimeSlice(media);
    if (slice.Contains(last.GetEnd()))
        slice.SetEnd(last.GetEnd());
    if (!cursor->MoveTo(media, slice.GetBegin() - OneMillisecond, 3))
        return false;
    const stamp_t first = cursor->GetCurrentTimeStamp();
    if (slice.Contains(first))
        slice.SetBegin(first);
    if (incoming.IsValid())
    {
        for (SmTrimEntry& entry : cache.m_entries)
            if (entry.m_stamp != 0 && entry.m_incoming.Overlaps(incoming))
                entry.m_stamp = 0;
        SmTrimEntry* slot = nullptr;
        for (SmTrimEntry& entry : cache.m_entries)
        {
            if (entry.m_stamp == 0)
            {
                slot = &entry;
                break;
            }
            if (slot == nullptr || entry.m_stamp < slot->m_stamp)
                slot = &entry;
        }
        slot->m_stamp = NextStamp(cache);
        slot->m_incoming = incoming;
        slot->m_trimmed = slice;
    }
    return true;
}

NmTimeStamp::CmTimeStamp CmMergeTableReadCursor::CutAtSubRecord(size_t i, const stamp_t& time)
{
    cursor_t* cursor = m_cursors[i];
    const uint32_t media = Media(i);
    cursor->MoveTo(media, time, 2);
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

std::optional<NmTimeStamp::CmTimeStamp> CmMergeTableReadCursor::FindCutBefore(size_t i, const stamp_t& time,
                                                                              const slice_t& bound)
{
    cursor_t* cursor = m_cursors[i];
    const uint32_t media = Media(i);
    if (!cursor->MoveTo(media, time, 2))
        return std::nullopt;
    slice_t record = cursor->GetTimeSlice(media);
    if (record.GetBegin() == time)
    {
        if (!cursor->MovePrevious(media))
            return std::nullopt;
        record = cursor->GetTimeSlice(media);
        return record.Overlaps(bound) ? std::optional<stamp_t>(record.GetEnd()) : std::nullopt;
    }
    if (record.Contains(time))
        return CutAtSubRecord(i, time);
    return record.Overlaps(bound) ? std::optional<stamp_t>(record.GetEnd()) : std::nullopt;
}

bool CmMergeTableReadCursor::CutEndBefore(size_t i, const stamp_t& time, slice_t& slice)
{
    const std::optional<stamp_t> cut = FindCutBefore(i, time, slice);
    if (cut && *cut < slice.GetEnd())
        slice.SetEnd(*cut);
    return cut.has_value();
}

bool CmMergeTableReadCursor::RaiseBegin(size_t j, const stamp_t& time, const slice_t& bound, slice_t& slice)
{
    cursor_t* cursor = m_cursors[j];
    const uint32_t media = Media(j);
    if (!cursor->MoveTo(media, time, 2))
        return false;
    slice_t record = cursor->GetTimeSlice(media);
    if (record.GetEnd() <= time)
    {
        if (!cursor->MoveNext(media))
            return false;
        record = cursor->GetTimeSlice(media);
    }
    if (!record.Overlaps(bound))
        return false;
    if (record.GetBegin() > slice.GetBegin())
        slice.SetBegin(record.GetBegin());
    return true;
}

std::optional<NmTimeStamp::CmTimeSlice> CmMergeTableReadCursor::IsSwallowed(size_t c, slice_t slice)
{
    for (size_t j = c + 1; j < m_cursors.size(); ++j)
    {
        cursor_t* cursor = m_cursors[j];
        if (!cursor->MoveTo(Media(j), slice.GetBegin(), 4))
            continue;
        const slice_t record = cursor->GetTimeSlice(Media(j));
        if (record.Overlaps(slice) && slice.GetBegin() > record.GetBegin() && slice.GetEnd() < record.GetEnd())
            return slice;
        const slice_t sequence = cursor->GetTimeSlice(Sequence(j));
        if (sequence.Overlaps(slice))
            slice = slice.Union(sequence);
    }
    return std::nullopt;
}

std::optional<NmTimeStamp::CmTimeSlice> CmMergeTableReadCursor::LocateSequence(size_t i, const stamp_t& time,
                                                                               uint32_t mode)
{
    cursor_t* cursor = m_cursors[i];
    if (!cursor->MoveTo(Sequence(i), time, mode))
        return std::nullopt;
    slice_t slice = cursor->GetTimeSlice(Sequence(i));
    const slice_t original = slice;
    if (!TrimSequence(i, slice))
        return std::nullopt;
    if (slice != original)
    {
        if (mode == 2 && slice.GetBegin() > time)
            return LocateSequence(i, original.GetBegin(), 1);
        if (mode == 4 && slice.GetEnd() < time)
            return LocateSequence(i, original.GetEnd(), 3);
        if (mode == 0 && !slice.Contains(time))
        {
            if (time >= slice.GetBegin())
            {
                const std::optional<slice_t> next = LocateSequence(i, original.GetEnd(), 3);
                if (!next || (time - slice.GetEnd()) < (next->GetBegin() - time))
                    return slice;
                return next;
            }
            const std::optional<slice_t> previous = LocateSequence(i, original.GetBegin(), 1);
            if (!previous || (slice.GetBegin() - time) <= (time - previous->GetEnd()))
                return slice;
            return previous;
        }
    }
    if (const std::optional<slice_t> swallowed = IsSwallowed(i, slice))
    {
        if (mode == 1 || mode == 2)
            return LocateSequence(i, swallowed->GetBegin(), 1);
        if (mode == 3 || mode == 4)
            return LocateSequence(i, swallowed->GetEnd(), 3);
        const std::optional<slice_t> previous = LocateSequence(i, swallowed->GetBegin(), 1);
        const std::optional<slice_t> next = LocateSequence(i, swallowed->GetEnd(), 3);
        if (previous && next)
            return (next->GetBegin() - time) <= (time - previous->GetEnd()) ? next : previous;
        return previous ? previous : next;
    }
    return slice;
}

bool CmMergeTableReadCursor::LocateCandidate(size_t i, const stamp_t& time, uint32_t mode, uint32_t column,
                                             slice_t& sequence, slice_t& media)
{
    sequence = slice_t();
    media = slice_t();
    if (column == SequenceColumnId())
    {
        const std::optional<slice_t> found = LocateSequence(i, time, mode);
        if (found)
            sequence = *found;
        return found.has_value();
    }
    cursor_t* cursor = m_cursors[i];
    if (!cursor->MoveTo(Media(i), time, mode))
        return false;
    media = cursor->GetTimeSlice(Media(i));
    if (i + 1 == m_cursors.size())
        return true;
    sequence = cursor->GetTimeSlice(Sequence(i));
    TrimSequence(i, sequence);
    if (const std::optional<slice_t> swallowed = IsSwallowed(i, sequence))
    {
        if (mode == 1 || mode == 2)
            return LocateCandidate(i, swallowed->GetBegin(), 1, column, sequence, media);
        if (mode == 3 || mode == 4)
            return LocateCandidate(i, swallowed->GetEnd(), 3, column, sequence, media);
        slice_t earlierSequence, earlierMedia, laterSequence, laterMedia;
        const bool earlier = LocateCandidate(i, swallowed->GetBegin(), 1, column, earlierSequence, earlierMedia);
        const bool later = LocateCandidate(i, swallowed->GetEnd(), 3, column, laterSequence, laterMedia);
        if (!earlier && !later)
            return false;
        const bool takeLater = later && (!earlier || (laterMedia.GetBegin() - time) <= (time - earlierMedia.GetEnd()));
        sequence = takeLater ? laterSequence : earlierSequence;
        media = takeLater ? laterMedia : earlierMedia;
    }
    if (!sequence.Contains(media.GetBegin()))
    {
        if (!cursor->MoveTo(Media(i), sequence.GetBegin(), 4))
            return false;
        media = cursor->GetTimeSlice(Media(i));
    }
    return true;
}

// Clipping

void CmMergeTableReadCursor::EndCut(size_t i, const slice_t& next, const slice_t& original, slice_t& slice)
{
    cursor_t* cursor = m_cursors[i];
    const uint32_t media = Media(i);
    const stamp_t begin = next.GetBegin();
    if (!cursor->MoveTo(media, begin, 2))
        return;
    const slice_t record = cursor->GetTimeSlice(media);
    std::optional<stamp_t> taken;
    if (record.GetBegin() == begin)
    {
        if (cursor->MovePrevious(media))
        {
            const slice_t previous = cursor->GetTimeSlice(media);
            if (previous.Overlaps(original))
                taken = previous.GetEnd();
        }
    }
    else if (record.Contains(begin))
        taken = CutAtSubRecord(i, begin);
    else if (record.Overlaps(original))
        taken = record.GetEnd();
    if (taken && *taken < slice.GetEnd())
        slice.SetEnd(*taken);
}

void CmMergeTableReadCursor::ClipSequence(size_t i, slice_t& slice, const stamp_t& time, uint32_t mode)
{
    if (!slice.IsValid())
        return;
    const slice_t original = slice;
    std::vector<bool> beginMarks(m_cursors.size(), false);
    std::vector<bool> endMarks(m_cursors.size(), false);
    for (size_t j = 0; j < m_cursors.size(); ++j)
    {
        if (j == i)
            continue;
        if (j > i)
        {
            const std::optional<slice_t> later = LocateSequence(j, original.GetEnd(), 4);
            if (later && later->Overlaps(original) && later->GetEnd() > original.GetEnd())
            {
                slice_t raised = *later;
                if (RaiseBegin(j, original.GetEnd(), original, raised))
                    if (const std::optional<stamp_t> cut = FindCutBefore(i, raised.GetBegin(), original))
                        slice.SetEnd(*cut);
            }
            continue;
        }
        std::optional<slice_t> previous;
        const bool inside = original.Contains(time);
        const bool before = original.GetEnd() < time;
        const stamp_t searchAt = inside ? time : before ? original.GetEnd() : original.GetBegin();
        const std::optional<slice_t> earlier = LocateSequence(j, searchAt, 2);
        if (earlier)
        {
            if (Covers(*earlier, original))
            {
                slice = slice_t();
                return;
            }
            if (before && (mode == 0 || mode == 2) && earlier->GetEnd() >= original.GetEnd())
            {
                slice = slice_t();
                return;
            }
            if (!inside && !before && (mode == 0 || mode == 4) && earlier->GetBegin() <= original.GetBegin() &&
                earlier->GetBegin() >= time)
            {
                slice = slice_t();
                return;
            }
            if (before || !(mode == 1 && earlier->GetBegin() == time))
            {
                if (!before)
                    previous = earlier;
                // A raise that found no media after that stretch leaves the begin open for the
                // second pass.
                if (earlier->Overlaps(original) && RaiseBegin(i, earlier->GetEnd(), original, slice))
                    beginMarks[j] = true;
            }
        }
        if (before)
            continue;
        const stamp_t nextAt = inside ? (previous ? previous->GetEnd() : time) : slice.GetBegin();
        std::optional<slice_t> next = LocateSequence(j, nextAt, 4);
        // From its own end the search finds the stretch before again; the next one begins later.
        if (next && previous && *next == *previous)
            next = LocateSequence(j, nextAt, 3);
        if (next && (!previous || *next != *previous) && next->Overlaps(original))
        {
            EndCut(i, *next, original, slice);
            endMarks[j] = true;
            break;
        }
    }
    for (size_t j = 0; j < i; ++j)
    {
        if (!endMarks[j])
        {
            const std::optional<slice_t> next = LocateSequence(j, slice.GetBegin(), 3);
            if (next && next->Overlaps(original) && !CutEndBefore(i, next->GetBegin(), slice))
                slice = slice_t();
        }
        if (!beginMarks[j])
        {
            // A stretch that begins where this one was cut lies after it; the one before is wanted.
            std::optional<slice_t> previous = LocateSequence(j, slice.GetEnd(), 2);
            if (previous && !(previous->GetBegin() < slice.GetEnd()))
                previous = LocateSequence(j, slice.GetEnd(), 1);
            if (previous && previous->Overlaps(original) && previous->GetBegin() < slice.GetEnd())
                RaiseBegin(i, previous->GetEnd(), original, slice);
        }
    }
}

void CmMergeTableReadCursor::ClipMedia(size_t i, slice_t& media, slice_t& sequence, uint32_t mode, stamp_t& time)
{
    if (!media.IsValid())
        return;
    const slice_t original = media;
    slice_t bound = sequence;
    for (size_t j = 0; j < m_cursors.size() && media.IsValid(); ++j)
    {
        if (j == i)
            continue;
        if (j < i)
        {
            const std::optional<slice_t> earlier = LocateSequence(j, original.GetEnd(), 2);
            if (!earlier || !earlier->Overlaps(original))
                continue;
            if (Covers(*earlier, original))
            {
                media = slice_t();
                sequence = slice_t();
            }
            else if (earlier->GetBegin() > original.GetBegin())
            {
                const stamp_t cut = CutAtSubRecord(i, earlier->GetBegin());
                if (cut < media.GetEnd())
                {
                    media.SetEnd(cut);
                    sequence.SetEnd(cut);
                }
            }
            continue;
        }
        cursor_t* cursor = m_cursors[j];
        if (!cursor->MoveTo(Media(j), original.GetEnd(), 4))
            continue;
        const slice_t record = cursor->GetTimeSlice(Media(j));
        if (!record.Overlaps(original) || record.GetEnd() <= bound.GetEnd())
            continue;
        if (record.GetBegin() <= original.GetBegin())
        {
            media = slice_t();
            sequence = slice_t();
            if (mode == 1)
                time = record.GetBegin() - OneMillisecond;
            else if (mode == 3)
                time = bound.GetEnd();
            continue;
        }
        const stamp_t cut = CutAtSubRecord(i, record.GetBegin());
        if (cut >= media.GetEnd())
            continue;
        if (mode == 3 && cut <= time)
        {
            time = bound.GetEnd();
            media = slice_t();
            sequence = slice_t();
        }
        else
        {
            media.SetEnd(cut);
            sequence.SetEnd(cut);
            bound.SetEnd(record.GetEnd());
        }
    }
}

// Moving

bool CmMergeTableReadCursor::SelectCandidate(const std::vector<SmCandidate>& candidates, const stamp_t& time,
                                             uint32_t mode, uint32_t column)
{
    const SmCandidate* taken = nullptr;
    for (const SmCandidate& candidate : candidates)
    {
        if (candidate.m_slice.Contains(time))
        {
            taken = &candidate;
            break;
        }
    }
    if (taken == nullptr)
    {
        const SmCandidate* before = nullptr;
        const SmCandidate* after = nullptr;
        for (const SmCandidate& candidate : candidates)
        {
            const slice_t& slice = candidate.m_slice;
            if (!slice.IsValid())
                continue;
            if (mode <= 2 && slice.GetEnd() < time &&
                (before == nullptr || (time - slice.GetEnd()) < (time - before->m_slice.GetEnd())))
                before = &candidate;
            if ((mode == 0 || mode == 3 || mode == 4) && slice.GetBegin() > time &&
                (after == nullptr || (slice.GetBegin() - time) < (after->m_slice.GetBegin() - time)))
                after = &candidate;
        }
        if (mode == 1 || mode == 2)
            taken = before;
        else if (mode == 3 || mode == 4)
            taken = after;
        else if (mode == 0)
            taken = before != nullptr &&
                            (after == nullptr || (after->m_slice.GetBegin() - time) > (time - before->m_slice.GetEnd()))
                        ? before
                        : after;
    }
    if (taken == nullptr)
        return false;
    m_state.m_current = m_cursors[taken->m_cursor];
    Reset();
    TripleOf(column).m_current = taken->m_slice;
    return true;
}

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

bool CmMergeTableReadCursor::SyncCurrentCursor()
{
    cursor_t* cursor = m_state.m_current;
    const slice_t& sequence = m_state.m_sequence.m_current;
    const slice_t& media = m_state.m_media.m_current;
    if (cursor == nullptr || (!sequence.IsValid() && !media.IsValid()))
        return false;
    const stamp_t now = cursor->GetCurrentTimeStamp();
    if ((sequence.IsValid() && now == sequence.GetBegin()) || (media.IsValid() && now == media.GetBegin()))
        return true;
    const size_t i = static_cast<size_t>(std::find(m_cursors.begin(), m_cursors.end(), cursor) - m_cursors.begin());
    return cursor->MoveTo(Media(i), sequence.IsValid() ? sequence.GetBegin() : media.GetBegin(), 4);
}

bool CmMergeTableReadCursor::MoveFirst(uint32_t columnId)
{
    return Wrapped(QM_LOCATION, "Error moving merge table read cursor to first record!", 3,
                   [&] { return MoveToEnd(columnId, true); });
}

bool CmMergeTableReadCursor::MoveLast(uint32_t columnId)
{
    return Wrapped(QM_LOCATION, "Error moving merge table read cursor to last record!", 4,
                   [&] { return MoveToEnd(columnId, false); });
}

bool CmMergeTableReadCursor::MoveToEnd(uint32_t column, bool first)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const bool sequenceColumn = column == SequenceColumnId();
    std::optional<size_t> best;
    slice_t bestSlice;
    for (size_t i = 0; i < m_cursors.size(); ++i)
    {
        const uint32_t own = TableColumnId(column, m_cursors[i]);
        if (!(first ? m_cursors[i]->MoveFirst(own) : m_cursors[i]->MoveLast(own)))
            continue;
        slice_t slice = m_cursors[i]->GetTimeSlice(own);
        if (sequenceColumn && !TrimSequence(i, slice))
            continue;
        if (!slice.IsValid())
            continue;
        if (!best || (first ? slice.GetBegin() < bestSlice.GetBegin() : slice.GetEnd() > bestSlice.GetEnd()))
        {
            best = i;
            bestSlice = slice;
        }
    }
    if (!best)
        return false;
    m_state.m_current = m_cursors[*best];
    Reset();
    if (sequenceColumn)
    {
        ClipSequence(*best, bestSlice, first ? bestSlice.GetBegin() : bestSlice.GetEnd(), first ? 1 : 3);
        m_state.m_sequence.m_current = bestSlice;
    }
    else
    {
        // The media record's own trimmed sequence bounds it, as in every other move: its slice
        // alone would make a later table's longer record over the same stretch look like a
        // take-over and lose the first record.
        slice_t sequence = m_cursors[*best]->GetTimeSlice(Sequence(*best));
        if (!TrimSequence(*best, sequence) || !sequence.Overlaps(bestSlice))
            sequence = bestSlice;
        stamp_t scratch;
        ClipMedia(*best, bestSlice, sequence, first ? 1 : 3, scratch);
        m_state.m_media.m_current = bestSlice;
    }
    return SyncCurrentCursor();
}

bool CmMergeTableReadCursor::MovePrevious(uint32_t columnId)
{
    return Wrapped(QM_LOCATION, "Error moving merge table read cursor to previous record!", 5,
                   [&]
                   {
                       NmThread::CmCriticalSectionScope scope(m_lock, true);
                       return Seek(columnId, CurrentTimeStamp(), 1);
                   });
}

bool CmMergeTableReadCursor::MoveNext(uint32_t columnId)
{
    return Wrapped(QM_LOCATION, "Error moving merge table read cursor to next record!", 6,
                   [&]
                   {
                       NmThread::CmCriticalSectionScope scope(m_lock, true);
                       return Seek(columnId, CurrentTimeStamp(), 3);
                   });
}

bool CmMergeTableReadCursor::MoveTo(uint32_t columnId, const stamp_t& time, uint32_t mode)
{
    return Wrapped(QM_LOCATION, "Error moving merge table read cursor to time stamp!", 7,
                   [&]
                   {
                       NmThread::CmCriticalSectionScope scope(m_lock, true);
                       return Seek(columnId, time, mode);
                   });
}

void CmMergeTableReadCursor::Clip(size_t i, uint32_t column, slice_t& target, slice_t& sequence, slice_t& media,
                                  uint32_t mode, stamp_t& mediaTime, const stamp_t& sequenceTime)
{
    if (column == MediaColumnId())
    {
        ClipMedia(i, media, sequence, mode, mediaTime);
        target = media;
    }
    else
    {
        ClipSequence(i, sequence, sequenceTime, mode);
        target = sequence;
    }
}

// The nearest record of cursor i past `located` (a record hidden by another table) in one
// direction that the other table leaves shown; each round starts beyond the last, so it ends.
NmTimeStamp::CmTimeSlice CmMergeTableReadCursor::FirstShown(size_t i, uint32_t column, slice_t located, bool forward,
                                                            uint32_t mode, const stamp_t& time)
{
    slice_t sequence, media, target;
    while (LocateCandidate(i, located.GetBegin(), forward ? 3 : 1, column, sequence, media))
    {
        const slice_t next = column == MediaColumnId() ? media : sequence;
        // Clipped as a record found for the seek's own time.
        stamp_t scratch = time;
        Clip(i, column, target, sequence, media, mode, scratch, time);
        if (target.IsValid() || !next.IsValid() ||
            (forward ? !(located.GetBegin() < next.GetBegin()) : !(next.GetBegin() < located.GetBegin())))
            return target;
        located = next;
    }
    return slice_t();
}

// The last record of cursor i that another table leaves shown and that lies before `time` (it
// ends at or before it and does not begin at it), or an invalid slice.
NmTimeStamp::CmTimeSlice CmMergeTableReadCursor::LastShownBefore(size_t i, uint32_t column, const stamp_t& time)
{
    const auto before = [&](const slice_t& slice)
    { return slice.IsValid() && !(time < slice.GetEnd()) && slice.GetBegin() != time; };
    slice_t sequence, media, shown;
    if (!LocateCandidate(i, time, 2, column, sequence, media))
        return slice_t();
    const slice_t located = column == MediaColumnId() ? media : sequence;
    stamp_t scratch = time;
    Clip(i, column, shown, sequence, media, 1, scratch, scratch);
    if (!before(shown))
        shown = FirstShown(i, column, located, false, 1, time);
    return before(shown) ? shown : slice_t();
}

bool CmMergeTableReadCursor::Seek(uint32_t column, const stamp_t& time, uint32_t mode)
{
    if (column != MediaColumnId() && column != SequenceColumnId())
        throw CmClientTableReadCursorError(QM_LOCATION, "Error invalid column id!", 7);
    if (MoveWithinNeighbours(column, time, mode))
        return true;
    const bool mediaColumn = column == MediaColumnId();
    uint32_t search = mode == 1 ? 2 : mode == 3 ? 4 : mode;
    stamp_t u = time;
    std::vector<SmCandidate> candidates;
    for (size_t i = 0; i < m_cursors.size(); ++i)
    {
        slice_t sequence, media, target;
        const stamp_t carried = u;
        bool found = LocateCandidate(i, u, search, column, sequence, media);
        target = mediaColumn ? media : sequence;
        const slice_t sequence0 = sequence, media0 = media, target0 = target;
        stamp_t u0 = u;
        if (found)
            Clip(i, column, target, sequence, media, mode, u0, u);
        if (mode == 1)
        {
            if (target.IsValid() && ((!target.Contains(time) && target.GetBegin() > time) ||
                                     (target.Contains(time) && !EndsAtAlone(target, time))))
                target = slice_t();
            if (!target.IsValid())
            {
                const uint32_t retryMode = u0 != u ? 2 : 1;
                if (target0.Contains(u))
                    u = sequence0.GetBegin();
                if (LocateCandidate(i, u0, retryMode, column, sequence, media))
                {
                    u0 = u;
                    Clip(i, column, target, sequence, media, mode, u0, u);
                }
            }
            // The search time an earlier table moved may lie before this table's own nearest
            // record before the time: look from the time as well.
            if (carried != time && mediaColumn)
                candidates.push_back({i, LastShownBefore(i, column, time)});
        }
        else if (mode == 3)
        {
            if (target.Contains(u) && (!mediaColumn || media0.GetEnd() == sequence0.GetEnd()))
                u = mediaColumn ? sequence.GetEnd() : target.GetEnd();
            if (target.IsValid() && (target.Contains(time) || target.GetEnd() < time))
                target = slice_t();
            // A record hidden by another table does not end the search: a later one of this
            // table may show. Each round starts after the last one found, so it ends.
            stamp_t from = u0;
            while (!target.IsValid() && LocateCandidate(i, from, 3, column, sequence, media))
            {
                const slice_t located = mediaColumn ? media : sequence;
                const bool sameEnd = media.GetEnd() == sequence.GetEnd();
                u0 = u;
                Clip(i, column, target, sequence, media, mode, u0, u);
                if (mediaColumn && !target.IsValid() && sameEnd)
                    u = sequence0.GetEnd();
                if (!(from < located.GetBegin()))
                    break;
                from = located.GetBegin();
            }
        }
        else if (!target.IsValid() && found && target0.IsValid())
        {
            // The record found is hidden by another table: look on past it, in the direction
            // the search runs, both ways for the nearest.
            if (search != 2)
                candidates.push_back({i, FirstShown(i, column, target0, true, mode, time)});
            if (search == 0 || search == 2)
                candidates.push_back({i, FirstShown(i, column, target0, false, mode, time)});
        }
        else if (target.IsValid())
        {
            if (target.Contains(time))
            {
                if (mode == 4 && EndsAtAlone(target, time))
                {
                    // Playing on passes a record that only ends at the time, to the next one of
                    // this table as well as of the later ones.
                    u = target0.GetEnd();
                    target = slice_t();
                    if (LocateCandidate(i, target0.GetEnd(), 3, column, sequence, media))
                        Clip(i, column, target, sequence, media, mode, u, u);
                }
                else
                {
                    m_state.m_current = m_cursors[i];
                    Reset();
                    TripleOf(column).m_current = target;
                    return SyncCurrentCursor();
                }
            }
            else if (mode == 0 && !target0.Contains(time) && target.GetEnd() < time)
            {
                // The search carried over from an earlier table stops before the time; the
                // nearest record of this one may lie after it.
                candidates.push_back({i, FirstShown(i, column, slice_t(time, time), true, mode, time)});
            }
            else if (target0.Contains(time))
            {
                bool retry = false;
                if (mode == 0)
                {
                    // A record of a later table may begin just where this one was cut.
                    u = mediaColumn ? target.GetEnd() - OneMillisecond : target.GetEnd();
                    search = mediaColumn ? 3 : 4;
                    candidates.push_back({i, target});
                    retry = true;
                }
                else if (mode == 4)
                {
                    if (mediaColumn)
                    {
                        u = target0.GetEnd();
                        target = slice_t();
                        retry = true;
                    }
                    else
                        retry = target.GetEnd() < time;
                }
                // From just before that end: a record touching it begins there.
                if (retry && LocateCandidate(i, target0.GetEnd() - OneMillisecond, 3, column, sequence, media))
                    Clip(i, column, target, sequence, media, mode, u, u);
            }
        }
        candidates.push_back({i, target});
    }
    const bool taken = SelectCandidate(candidates, time, mode, column);
    const bool synced = SyncCurrentCursor();
    return taken && synced;
}

// Reading

NmTimeStamp::CmTimeSlice CmMergeTableReadCursor::GetTimeSlice(uint32_t columnId)
{
    return Wrapped(QM_LOCATION, "Error getting time slice of record at current merge table read cursor position!", 8,
                   [&]
                   {
                       NmThread::CmCriticalSectionScope scope(m_lock, true);
                       return TimeSliceOf(columnId);
                   });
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
    return Wrapped(QM_LOCATION, "Error getting number of sub records at current merge table read cursor position!", 9,
                   [&]
                   {
                       NmThread::CmCriticalSectionScope scope(m_lock, true);
                       return NumberOfSubRecords(columnId);
                   });
}

uint64_t CmMergeTableReadCursor::NumberOfSubRecords(uint32_t column)
{
    if (m_state.m_current == nullptr)
        throw CmClientTableReadCursorError(QM_LOCATION, "Error current cursor is NULL!", 9);
    if (column == SequenceColumnId())
        return m_state.m_current->GetNumberOfSubRecords(TableColumnId(column, m_state.m_current));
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
    m_state.m_current->GetRecords({TableColumnId(column, m_state.m_current)}, requests);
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
    Wrapped(QM_LOCATION, "Error getting records!", 10,
            [&]
            {
                NmThread::CmCriticalSectionScope scope(m_lock, true);
                Records(columnIds, requests);
            });
}

void CmMergeTableReadCursor::Records(const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& requests)
{
    cursor_t* start = m_state.m_current;
    if (start == nullptr)
        throw CmClientTableReadCursorError(QM_LOCATION, "Error current cursor is NULL!", 10);
    std::vector<uint32_t> own;
    for (uint32_t id : columnIds)
        own.push_back(TableColumnId(id, start));
    start->GetRecords(own, requests);
    const SmState saved = m_state;
    SmTriple workSequence = m_state.m_sequence;
    SmTriple workMedia = m_state.m_media;
    const stamp_t t0 = start->GetCurrentTimeStamp();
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
        if (request.m_previousSlice != nullptr && !workSequence.m_current.Overlaps(*request.m_previousSlice))
        {
            bool direct = false;
            if (mediaColumn && request.m_record != nullptr && !saved.m_media.m_previous.IsValid() &&
                request.m_previousSlice->IsValid())
            {
                stamp_t latest = stamp_t::FromTicks(0);
                for (size_t j = 0; j < m_cursors.size(); ++j)
                {
                    if (m_cursors[j] == start ||
                        !m_cursors[j]->MoveTo(Sequence(j), request.m_record->GetBeginTime(), 2))
                        continue;
                    latest = std::max(latest, m_cursors[j]->GetTimeSlice(Sequence(j)).GetEnd());
                }
                if (latest < request.m_previousSlice->GetBegin())
                {
                    work.m_previous = *request.m_previousSlice;
                    direct = true;
                }
            }
            if (!direct)
            {
                const stamp_t from = !mediaColumn && current.GetBegin() < current.GetEnd() ? t0 - OneMillisecond : t0;
                if (Seek(column, from, 1))
                {
                    *request.m_previousSlice = TripleOf(column).m_current;
                    if (m_state.m_current == start)
                        work.m_previous = *request.m_previousSlice;
                }
                else
                    *request.m_previousSlice = slice_t();
                m_state = live;
            }
        }
        if (request.m_nextSlice != nullptr && (!workSequence.m_current.Overlaps(*request.m_nextSlice) ||
                                               request.m_nextSlice->GetEnd() > workSequence.m_current.GetEnd()))
        {
            bool direct = false;
            if (mediaColumn && request.m_record != nullptr && !saved.m_media.m_next.IsValid() &&
                request.m_nextSlice->IsValid())
            {
                stamp_t earliest = stamp_t::FromTicks(~uint64_t(0));
                for (size_t j = 0; j < m_cursors.size(); ++j)
                {
                    if (m_cursors[j] == start ||
                        !m_cursors[j]->MoveTo(Sequence(j), request.m_record->GetBeginTime(), 4))
                        continue;
                    earliest = std::min(earliest, m_cursors[j]->GetCurrentTimeStamp());
                }
                if (request.m_nextSlice->GetEnd() < earliest)
                {
                    work.m_next = *request.m_nextSlice;
                    direct = true;
                }
            }
            if (!direct)
            {
                if (Seek(column, t0, 3))
                {
                    *request.m_nextSlice = TripleOf(column).m_current;
                    if (m_state.m_current == start)
                        work.m_next = *request.m_nextSlice;
                }
                else
                    *request.m_nextSlice = slice_t();
                m_state = live;
            }
        }
        m_state.m_current = start;
        m_state.m_sequence = workSequence;
        m_state.m_media = workMedia;
        if (!SyncCurrentCursor())
            start->MoveTo(TableColumnId(MediaColumnId(), start), t0, 4);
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
