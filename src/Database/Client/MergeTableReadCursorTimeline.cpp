// The merged timeline of the merge table read cursor: which stored records show and how much of
// them, found record by record from the inner cursors. Whether a record shows, and where it is
// cut, depends on the record alone, never on the seek that met it, so every seek and every walk
// sees one timeline. Each search loop moves strictly away from where it started, so it ends on
// any stored data.
#include "Database/Client/MergeTableReadCursor.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

// The least step of time: "before t" is "at or before t less one tick".
const NmTimeStamp::CmTimeSpan OneTick = NmTimeStamp::CmTimeSpan::FromTicks(1);

bool Inside(const CmTimeSlice& outer, const CmTimeSlice& inner)
{
    return outer.GetBegin() <= inner.GetBegin() && inner.GetEnd() <= outer.GetEnd();
}
} // namespace

size_t CmMergeTableReadCursor::LocatedSlot(size_t i, uint32_t column, uint64_t ticks, uint32_t mode) const
{
    size_t slot = static_cast<size_t>((ticks ^ (ticks >> 17) ^ (uint64_t(column) << 7) ^ (uint64_t(mode) << 3) ^ i) *
                                          0x9E3779B97F4A7C15ull >>
                                      (64 - LocatedBits));
    for (; m_located[slot].m_operation == m_operation; slot = (slot + 1) % LocatedSlots)
    {
        const SmLocated& known = m_located[slot];
        if (known.m_ticks == ticks && known.m_cursor == i && known.m_column == column && known.m_mode == mode)
            break;
    }
    return slot;
}

CmMergeTableReadCursor::SmKnown CmMergeTableReadCursor::KnownLocated(size_t i, uint32_t column, const stamp_t& time,
                                                                     uint32_t mode)
{
    const SmKnown known = Peek(i, column, time, mode);
    if (known.m_known)
        Spare(i, column, time, mode, known.m_found);
    return known;
}

void CmMergeTableReadCursor::Spare(size_t i, uint32_t column, const stamp_t& time, uint32_t mode, const slice_t* found)
{
    // A move that finds the record beginning at the cursor's time leaves nothing to make, as it
    // would not be made when the cursor is read (Settled).
    const SmCursorTime& now = m_cursorTimes[i];
    Pend(i, found == nullptr || now.m_operation != m_operation || !(now.m_time == found->GetBegin()), column, time,
         mode, found != nullptr ? &found->GetBegin() : nullptr);
}

// Field by field, for the reason Landed gives.
void CmMergeTableReadCursor::Pend(size_t i, bool due, uint32_t column, const stamp_t& time, uint32_t mode,
                                  const stamp_t* landsAt)
{
    SmPendingMove& pending = m_pending[i];
    pending.m_due = due;
    pending.m_column = column;
    pending.m_time = time;
    pending.m_mode = mode;
    if (landsAt != nullptr)
        pending.m_landsAt.emplace(*landsAt);
    else
        pending.m_landsAt.reset();
}

void CmMergeTableReadCursor::Keep(size_t slot, size_t i, uint32_t column, uint64_t ticks, uint32_t mode, bool found,
                                  const slice_t& slice)
{
    if (m_locatedCount >= MaxLocated)
        ForgetLocated();
    else
    {
        SmLocated& located = m_located[slot];
        located.m_operation = m_operation;
        located.m_ticks = ticks;
        located.m_cursor = i;
        located.m_column = column;
        located.m_mode = mode;
        if (found)
            located.m_found.emplace(slice.GetBegin(), slice.GetEnd());
        else
            located.m_found.reset();
        ++m_locatedCount;
    }
}

void CmMergeTableReadCursor::LearnRun(size_t i, const slice_t& previous, const slice_t& record, const slice_t& next,
                                      const stamp_t& time)
{
    SmRun& run = m_runs[i];
    run.m_operation = 0;
    if (!record.IsValid() || !record.Contains(time) || (previous.IsValid() && record.GetBegin() < previous.GetEnd()) ||
        (next.IsValid() && next.GetBegin() < record.GetEnd()))
        return;
    run.m_count = 0;
    for (const slice_t* slice : {&previous, &record, &next})
        if (slice->IsValid())
            run.m_slices[run.m_count++] = *slice;
    run.m_operation = m_operation;
}

// By the seek modes' meanings: the run's last record does not answer for a time at or after its
// end, nor its first for one before its begin.
const NmTimeStamp::CmTimeSlice* CmMergeTableReadCursor::RunAnswer(size_t i, uint32_t column, const stamp_t& time,
                                                                  uint32_t mode)
{
    const SmRun& run = m_runs[i];
    if (run.m_operation != m_operation || mode < 2 || mode > 4 || time < run.m_slices[0].GetBegin() ||
        column != Media(i))
        return nullptr;
    size_t k = 0;
    while (k + 1 < run.m_count && !(time < run.m_slices[k + 1].GetBegin()))
        ++k;
    const bool more = k + 1 < run.m_count;
    const slice_t& at = run.m_slices[k];
    switch (mode)
    {
    case 2:
        if (more || time < at.GetEnd())
            return &at;
        return nullptr;
    case 3:
        if (more)
            return &run.m_slices[k + 1];
        return nullptr;
    case 4:
        if (time == at.GetBegin() || time < at.GetEnd())
            return &at;
        if (more)
            return &run.m_slices[k + 1];
        return nullptr;
    default: return nullptr;
    }
}

bool CmMergeTableReadCursor::KnownMediaEdge(size_t i, const stamp_t& time, bool end)
{
    const auto edge = [&](const slice_t& slice)
    { return slice.GetBegin() < slice.GetEnd() && (end ? slice.GetEnd() : slice.GetBegin()) == time; };
    if (const SmRun& run = m_runs[i]; run.m_operation == m_operation)
        for (size_t k = 0; k < run.m_count; ++k)
            if (edge(run.m_slices[k]))
                return true;
    const SmGap& gap = GapOf(i, Media(i));
    return gap.m_operation == m_operation && gap.m_column == Media(i) &&
           ((gap.m_nextKnown && gap.m_next && edge(*gap.m_next)) ||
            (gap.m_beforeKnown && gap.m_before && edge(*gap.m_before)));
}

std::optional<NmTimeStamp::CmTimeSlice> CmMergeTableReadCursor::Located(size_t i, uint32_t column, const stamp_t& time,
                                                                        uint32_t mode)
{
    // Searches repeat, within an operation and while the tables stay unchanged across them: the
    // answer is kept, and the move made only when the cursor is read next (Settled).
    if (const SmKnown known = Peek(i, column, time, mode); known.m_known)
    {
        Spare(i, column, time, mode, known.m_found);
        return known.m_found != nullptr ? std::optional<slice_t>(*known.m_found) : std::nullopt;
    }
    const size_t slot = LocatedSlot(i, column, time.GetTicks(), mode);
    // A cursor whose move failed must not be read: the server's cursor would answer for another
    // record, or throw. The slice stays in hand rather than in an optional's copies, which would
    // be read back before their stores reach the cache.
    bool moved = false;
    slice_t slice;
    m_pending[i].m_due = false;
    try
    {
        moved = m_cursors[i]->MoveTo(column, time, mode);
        if (moved)
            slice = m_cursors[i]->GetTimeSlice(column);
    }
    catch (...)
    {
        Unplaced(i);
        throw;
    }
    Keep(slot, i, column, time.GetTicks(), mode, moved, slice);
    Landed(i, column, moved ? &slice.GetBegin() : nullptr);
    LearnGap(i, column, time, mode, moved, slice);
    // Mode 4 takes no step from a record that holds the time or begins at it, nor does mode 2:
    // both stay on the record that the search for the time lands on.
    if (mode == 4 && moved && !(time < slice.GetBegin()))
        if (const size_t also = LocatedSlot(i, column, time.GetTicks(), 2);
            m_located[also].m_operation != m_operation && m_locatedCount < MaxLocated)
            Keep(also, i, column, time.GetTicks(), 2, true, slice);
    return moved ? std::optional<slice_t>(slice) : std::nullopt;
}

bool CmMergeTableReadCursor::HoldsNone(size_t i, uint32_t column, const stamp_t& time)
{
    const SmKnown at = Peek(i, column, time, 4);
    return at.m_known && (at.m_found == nullptr || time < at.m_found->GetBegin());
}

// The facts of a run or a gap agree with every search: they are asked first, as they cost no
// probe of the kept searches.
CmMergeTableReadCursor::SmKnown CmMergeTableReadCursor::Peek(size_t i, uint32_t column, const stamp_t& time,
                                                             uint32_t mode)
{
    if (const slice_t* inRun = RunAnswer(i, column, time, mode))
        return {true, inRun};
    if (const SmKnown inGap = GapAnswer(i, column, time, mode); inGap.m_known)
        return inGap;
    if (const SmLocated& known = m_located[LocatedSlot(i, column, time.GetTicks(), mode)];
        known.m_operation == m_operation)
        return {true, known.m_found ? &*known.m_found : nullptr};
    return {};
}

// By the seek modes' meanings, with records of a column beginning one after another.
void CmMergeTableReadCursor::LearnGap(size_t i, uint32_t column, const stamp_t& time, uint32_t mode, bool found,
                                      const slice_t& slice)
{
    switch (mode)
    {
    case 2:
        // Nothing at or before the time, or the last record there ends by it without beginning
        // at it: no record holds a time just after it.
        if (found && !(slice.GetEnd() <= time && slice.GetBegin() < time))
            return;
        break;
    case 3:
    case 4:
        // A record holding the time or beginning at it says nothing of what follows.
        if (found && !(time < slice.GetBegin()))
            return;
        break;
    default: return;
    }
    SmGap& gap = GapOf(i, column);
    if (gap.m_operation != m_operation || gap.m_column != column || gap.m_from != time)
    {
        gap.m_operation = m_operation;
        gap.m_column = column;
        gap.m_from = time;
        gap.m_clear = false;
        gap.m_nextKnown = false;
        gap.m_beforeKnown = false;
    }
    std::optional<slice_t>& fact = mode == 2 ? gap.m_before : gap.m_next;
    (mode == 2 ? gap.m_beforeKnown : gap.m_nextKnown) = true;
    if (found)
        fact.emplace(slice.GetBegin(), slice.GetEnd());
    else
        fact.reset();
    gap.m_clear = gap.m_clear || mode != 3;
}

CmMergeTableReadCursor::SmKnown CmMergeTableReadCursor::GapAnswer(size_t i, uint32_t column, const stamp_t& time,
                                                                  uint32_t mode)
{
    const SmGap& gap = GapOf(i, column);
    if (gap.m_operation != m_operation || gap.m_column != column || time < gap.m_from)
        return {};
    const bool before = gap.m_clear && gap.m_beforeKnown;
    if (gap.m_nextKnown && gap.m_next && !(time < gap.m_next->GetBegin()))
    {
        // At the next record's begin it is the record there; beyond it nothing is known.
        if (!(time == gap.m_next->GetBegin()))
            return {};
        if (mode == 2 || mode == 4)
            return Known(gap.m_next);
        if (mode == 1 && before)
            return Known(gap.m_before);
        return {};
    }
    switch (mode)
    {
    case 1:
    case 2:
        // Past the time itself only while no record is known to begin up to the next one.
        if (before && (gap.m_nextKnown || time == gap.m_from))
            return Known(gap.m_before);
        return {};
    case 3:
        if (gap.m_nextKnown)
            return Known(gap.m_next);
        return {};
    case 4:
        if (gap.m_clear && gap.m_nextKnown)
            return Known(gap.m_next);
        return {};
    default: return {};
    }
}

// The first media record of cursor i that does not lie wholly at or before `bound`: the one
// reaching past it from before, else the first beginning after it.
std::optional<NmTimeStamp::CmTimeSlice> CmMergeTableReadCursor::FirstMediaPast(size_t i, const stamp_t& bound)
{
    const std::optional<slice_t> last = Located(i, Media(i), bound, 2);
    if (last && bound < last->GetEnd())
        return last;
    return Located(i, Media(i), last ? last->GetBegin() : bound, 3);
}

// The stretch of a stored sequence: trimmed to its media, none when it holds no media record.
std::optional<CmMergeTableReadCursor::SmStretch> CmMergeTableReadCursor::StretchOf(size_t i, const slice_t& stored)
{
    slice_t trimmed = stored;
    if (!TrimSequence(i, trimmed))
        return std::nullopt;
    const std::optional<slice_t> first = Located(i, Media(i), trimmed.GetBegin(), 4);
    if (!first || !Inside(stored, *first))
        return std::nullopt;
    return SmStretch{stored, trimmed};
}

// The last stretch of cursor i whose trimmed begin is at or before the time.
std::optional<CmMergeTableReadCursor::SmStretch> CmMergeTableReadCursor::StretchAtOrBefore(size_t i,
                                                                                           const stamp_t& time)
{
    std::optional<slice_t> stored = Located(i, Sequence(i), time, 2);
    while (stored)
    {
        const std::optional<SmStretch> stretch = StretchOf(i, *stored);
        if (stretch && stretch->m_trimmed.GetBegin() <= time)
            return stretch;
        const std::optional<slice_t> previous = Located(i, Sequence(i), stored->GetBegin(), 1);
        if (!previous || !(previous->GetBegin() < stored->GetBegin()))
            break;
        stored = previous;
    }
    return std::nullopt;
}

// The first stretch of cursor i whose trimmed begin is after the time; the sequence that begins
// at or before it can be one when its media begins later.
std::optional<CmMergeTableReadCursor::SmStretch> CmMergeTableReadCursor::StretchAfter(size_t i, const stamp_t& time)
{
    // One that holds no part of the time ends by then, and so does the media it holds.
    if (!HoldsNone(i, Sequence(i), time))
        if (const std::optional<slice_t> around = Located(i, Sequence(i), time, 2))
            if (const std::optional<SmStretch> stretch = StretchOf(i, *around);
                stretch && time < stretch->m_trimmed.GetBegin())
                return stretch;
    std::optional<slice_t> stored = Located(i, Sequence(i), time, 3);
    while (stored)
    {
        if (const std::optional<SmStretch> stretch = StretchOf(i, *stored))
            return stretch;
        const std::optional<slice_t> next = Located(i, Sequence(i), stored->GetBegin(), 3);
        if (!next || !(stored->GetBegin() < next->GetBegin()))
            break;
        stored = next;
    }
    return std::nullopt;
}

// A stretch of the first table lying strictly inside one media record of the second is skipped.
// A record of the second that begins in the stretch and reaches past its end takes over at its
// begin: the first table keeps its records that begin before that, the last of them cut at the
// end of its last sub-record before it; a record of the second beginning with the stretch
// leaves nothing of it.
CmMergeTableReadCursor::SmShownStretch CmMergeTableReadCursor::ShowStretch(const SmStretch& stretch)
{
    SmShownStretch shown{stretch, true, stretch.m_trimmed, std::nullopt};
    if (m_cursors.size() < 2)
        return shown;
    const slice_t& trimmed = stretch.m_trimmed;
    if (const std::optional<slice_t> around = Located(1, Media(1), trimmed.GetBegin(), 4))
        if (around->GetBegin() < trimmed.GetBegin() && trimmed.GetEnd() < around->GetEnd())
        {
            shown.m_kept = false;
            return shown;
        }
    const std::optional<slice_t> later = Located(1, Media(1), trimmed.GetEnd(), 2);
    if (!later || later->GetBegin() < trimmed.GetBegin() || !(trimmed.GetEnd() < later->GetEnd()))
        return shown;
    shown.m_handOver = later;
    const stamp_t handOver = later->GetBegin();
    const std::optional<slice_t> last = Located(0, Media(0), handOver - OneTick, 2);
    if (!(trimmed.GetBegin() < handOver) || !last || last->GetBegin() < trimmed.GetBegin())
    {
        shown.m_kept = false;
        return shown;
    }
    stamp_t end = last->GetEnd();
    if (handOver < end)
        end = std::min(end, CutAtSubRecord(0, handOver));
    shown.m_shown = slice_t(trimmed.GetBegin(), end);
    return shown;
}

std::optional<CmMergeTableReadCursor::SmShownStretch> CmMergeTableReadCursor::KeptAtOrBefore(const stamp_t& time)
{
    std::optional<SmStretch> stretch = StretchAtOrBefore(0, time);
    while (stretch)
    {
        const SmShownStretch shown = ShowStretch(*stretch);
        if (shown.m_kept)
            return shown;
        const stamp_t begin = stretch->m_trimmed.GetBegin();
        stretch = StretchAtOrBefore(0, begin - OneTick);
        if (stretch && !(stretch->m_trimmed.GetBegin() < begin))
            break;
    }
    return std::nullopt;
}

std::optional<CmMergeTableReadCursor::SmShownStretch> CmMergeTableReadCursor::KeptAfter(const stamp_t& time)
{
    std::optional<SmStretch> stretch = StretchAfter(0, time);
    while (stretch)
    {
        const SmShownStretch shown = ShowStretch(*stretch);
        if (shown.m_kept)
            return shown;
        const stamp_t begin = stretch->m_trimmed.GetBegin();
        stretch = StretchAfter(0, begin);
        if (stretch && !(begin < stretch->m_trimmed.GetBegin()))
            break;
    }
    return std::nullopt;
}

// The first table's media shows inside its kept stretches up to the hand-over. The second's
// shows except inside a kept stretch of the first, and is cut at the end of its last
// sub-record before such a stretch begins.
CmMergeTableReadCursor::SmShownMedia CmMergeTableReadCursor::ShowMedia(size_t i, const slice_t& record)
{
    SmShownMedia hidden{std::nullopt, record.GetBegin() - OneTick, record.GetEnd()};
    if (i == 0)
    {
        const std::optional<slice_t> stored = Located(0, Sequence(0), record.GetBegin(), 2);
        if (!stored || !Inside(*stored, record))
            return hidden;
        const std::optional<SmStretch> stretch = StretchOf(0, *stored);
        if (!stretch)
            return hidden;
        const SmShownStretch shown = ShowStretch(*stretch);
        const slice_t& trimmed = stretch->m_trimmed;
        if (!shown.m_kept)
            return {std::nullopt, trimmed.GetBegin() - OneTick, trimmed.GetEnd()};
        if (shown.m_handOver && !(record.GetBegin() < shown.m_handOver->GetBegin()))
            return {std::nullopt, shown.m_handOver->GetBegin() - OneTick, trimmed.GetEnd()};
        if (shown.m_handOver && shown.m_handOver->GetBegin() < record.GetEnd())
            return {slice_t(record.GetBegin(), shown.m_shown.GetEnd()), {}, {}};
        return {record, {}, {}};
    }
    // A stretch of the first table that neither holds the record's begin nor begins there ends
    // by then: it can cover only a record of no length ending there. One search of mode 4 tells,
    // unless the last stretch at or before the begin is found at no cost anyway.
    const stamp_t& begin = record.GetBegin();
    bool coverable = true;
    if (!Peek(0, Sequence(0), begin, 2).m_known)
    {
        const std::optional<slice_t> at = Located(0, Sequence(0), begin, 4);
        coverable = (at && !(begin < at->GetBegin())) || !(begin < record.GetEnd());
    }
    if (coverable)
        if (const std::optional<SmStretch> before = StretchAtOrBefore(0, begin))
        {
            const slice_t& trimmed = before->m_trimmed;
            if (begin <= trimmed.GetEnd() && record.GetEnd() <= trimmed.GetEnd() && ShowStretch(*before).m_kept)
                return {std::nullopt, trimmed.GetBegin() - OneTick, trimmed.GetEnd()};
        }
    slice_t shown = record;
    for (std::optional<SmStretch> next = StretchAfter(0, record.GetBegin());
         next && next->m_trimmed.GetBegin() < record.GetEnd();)
    {
        const stamp_t begin = next->m_trimmed.GetBegin();
        if (ShowStretch(*next).m_kept)
        {
            shown.SetEnd(std::min(record.GetEnd(), CutAtSubRecord(i, begin)));
            break;
        }
        next = StretchAfter(0, begin);
        if (next && !(begin < next->m_trimmed.GetBegin()))
            break;
    }
    return {shown, {}, {}};
}

// The last media record of cursor i that shows and begins at or before the time.
std::optional<CmMergeTableReadCursor::SmMerged> CmMergeTableReadCursor::LastShownMedia(size_t i, const stamp_t& time)
{
    SmKnownMedia& known = m_knownMedia[i + 1];
    if (const auto answer = known.Last(time))
        return *answer;
    std::optional<slice_t> record = Located(i, Media(i), time, 2);
    while (record)
    {
        const SmShownMedia shown = ShowMedia(i, *record);
        if (shown.m_shown)
        {
            const SmMerged found{i, *record, *shown.m_shown};
            known.LearnLast(time, found);
            return found;
        }
        const std::optional<slice_t> earlier = Located(i, Media(i), shown.m_before, 2);
        if (!earlier || !(earlier->GetBegin() < record->GetBegin()))
            break;
        record = earlier;
    }
    return std::nullopt;
}

// The first media record of cursor i that shows and begins after the time.
std::optional<CmMergeTableReadCursor::SmMerged> CmMergeTableReadCursor::FirstShownMedia(size_t i, const stamp_t& time)
{
    SmKnownMedia& known = m_knownMedia[i + 1];
    if (const auto answer = known.First(time))
        return *answer;
    std::optional<slice_t> record = Located(i, Media(i), time, 3);
    while (record)
    {
        const SmShownMedia shown = ShowMedia(i, *record);
        if (shown.m_shown)
        {
            const SmMerged found{i, *record, *shown.m_shown};
            known.LearnFirst(time, found);
            return found;
        }
        const std::optional<slice_t> later = FirstMediaPast(i, shown.m_after);
        if (!later || !(record->GetBegin() < later->GetBegin()))
            break;
        record = later;
    }
    return std::nullopt;
}

// The merged sequence of a shown media record of the second table: the run of its shown records
// in the same stretch between the kept stretches of the first table around it, ending with a
// record cut short.
CmMergeTableReadCursor::SmMerged CmMergeTableReadCursor::PieceOf(const SmMerged& media)
{
    const slice_t& record = media.m_record;
    const std::optional<slice_t> stored = Located(1, Sequence(1), record.GetBegin(), 2);
    const std::optional<SmStretch> stretch = stored && Inside(*stored, record) ? StretchOf(1, *stored) : std::nullopt;
    if (!stretch)
        return media;
    const slice_t& own = stretch->m_trimmed;
    stamp_t begin = own.GetBegin();
    if (const std::optional<SmShownStretch> before = KeptAtOrBefore(record.GetBegin());
        before && !(before->m_stretch.m_trimmed.GetEnd() < own.GetBegin()))
        if (const std::optional<slice_t> first = FirstMediaPast(1, before->m_stretch.m_trimmed.GetEnd()))
            begin = std::min(std::max(begin, first->GetBegin()), record.GetBegin());
    slice_t last;
    stamp_t end;
    const std::optional<SmShownStretch> after = KeptAfter(record.GetBegin());
    if (after && after->m_stretch.m_trimmed.GetBegin() <= own.GetEnd())
    {
        const stamp_t cut = after->m_stretch.m_trimmed.GetBegin();
        last = Located(1, Media(1), cut - OneTick, 2).value_or(record);
        end = cut < last.GetEnd() ? std::min(last.GetEnd(), CutAtSubRecord(1, cut)) : last.GetEnd();
    }
    else
    {
        // The stretch's last record; one that only touches its end from outside is the next's.
        last = Located(1, Media(1), own.GetEnd(), 2).value_or(record);
        if (own.GetEnd() < last.GetEnd())
            last = Located(1, Media(1), last.GetBegin(), 1).value_or(record);
        end = own.GetEnd();
    }
    return SmMerged{1, last, slice_t(begin, std::max(end, media.m_shown.GetEnd()))};
}

std::optional<CmMergeTableReadCursor::SmMerged> CmMergeTableReadCursor::LastShownSequence(size_t i, const stamp_t& time)
{
    if (i == 0)
    {
        const std::optional<SmShownStretch> kept = KeptAtOrBefore(time);
        if (!kept)
            return std::nullopt;
        return SmMerged{0, kept->m_stretch.m_stored, kept->m_shown};
    }
    const std::optional<SmMerged> media = LastShownMedia(1, time);
    if (!media)
        return std::nullopt;
    return PieceOf(*media);
}

std::optional<CmMergeTableReadCursor::SmMerged> CmMergeTableReadCursor::FirstShownSequence(size_t i,
                                                                                           const stamp_t& time)
{
    if (i == 0)
    {
        const std::optional<SmShownStretch> kept = KeptAfter(time);
        if (!kept)
            return std::nullopt;
        return SmMerged{0, kept->m_stretch.m_stored, kept->m_shown};
    }
    std::optional<SmMerged> media = FirstShownMedia(1, time);
    while (media)
    {
        const SmMerged piece = PieceOf(*media);
        if (time < piece.m_shown.GetBegin())
            return piece;
        // The shown record lies in a sequence that began earlier: the next one begins after it.
        const std::optional<SmMerged> next = FirstShownMedia(1, piece.m_record.GetBegin());
        if (!next || !(media->m_record.GetBegin() < next->m_record.GetBegin()))
            break;
        media = next;
    }
    return std::nullopt;
}

// A count rather than an optional index: an optional returned through memory is read back before
// its stores reach the cache.
size_t CmMergeTableReadCursor::SmKnownMedia::CountAtOrBefore(uint64_t ticks) const
{
    // A walk forwards asks at or after the latest record found.
    if (!m_entries.empty() && m_entries.back().m_merged.m_shown.GetBegin().GetTicks() <= ticks)
        return m_entries.size();
    const auto after = std::upper_bound(m_entries.begin(), m_entries.end(), ticks,
                                        [](uint64_t time, const SmEntry& entry)
                                        { return time < entry.m_merged.m_shown.GetBegin().GetTicks(); });
    return static_cast<size_t>(after - m_entries.begin());
}

CmMergeTableReadCursor::SmKnownMedia::SmEntry& CmMergeTableReadCursor::SmKnownMedia::Enter(const SmMerged& media)
{
    const uint64_t begin = media.m_shown.GetBegin().GetTicks();
    if (const size_t count = CountAtOrBefore(begin);
        count > 0 && m_entries[count - 1].m_merged.m_shown.GetBegin().GetTicks() == begin)
        return m_entries[count - 1];
    if (m_entries.size() >= MaxRecords)
        m_entries.clear();
    const auto at = m_entries.begin() + static_cast<std::ptrdiff_t>(CountAtOrBefore(begin));
    return *m_entries.insert(at, SmEntry{media, begin});
}

// The record that begins last at or before a time is the answer for every time from its begin
// up to where the next record begins.
std::optional<std::optional<CmMergeTableReadCursor::SmMerged>> CmMergeTableReadCursor::SmKnownMedia::Last(
    const stamp_t& time) const
{
    const size_t count = CountAtOrBefore(time.GetTicks());
    if (count > 0 && time.GetTicks() <= m_entries[count - 1].m_emptyUntil)
        return m_entries[count - 1].m_merged;
    return std::nullopt;
}

std::optional<std::optional<CmMergeTableReadCursor::SmMerged>> CmMergeTableReadCursor::SmKnownMedia::First(
    const stamp_t& time) const
{
    const size_t count = CountAtOrBefore(time.GetTicks());
    if (count == 0 || m_entries[count - 1].m_emptyUntil < time.GetTicks())
        return std::nullopt;
    const uint64_t until = m_entries[count - 1].m_emptyUntil;
    if (until == ~uint64_t(0))
        return std::optional<SmMerged>();
    if (count < m_entries.size() && m_entries[count].m_merged.m_shown.GetBegin().GetTicks() - 1 <= until)
        return m_entries[count].m_merged;
    return std::nullopt;
}

void CmMergeTableReadCursor::SmKnownMedia::LearnLast(const stamp_t& time, const std::optional<SmMerged>& found)
{
    if (!found)
        return;
    SmEntry& entry = Enter(*found);
    entry.m_emptyUntil = std::max(entry.m_emptyUntil, time.GetTicks());
}

// Nothing begins between the time and the record found; when the time lies in a known empty
// stretch, that stretch reaches up to the record found. The record found is also the one that
// begins last at or before its own begin: of records beginning together, both searches take
// the first table's.
void CmMergeTableReadCursor::SmKnownMedia::LearnFirst(const stamp_t& time, const std::optional<SmMerged>& found)
{
    if (const size_t count = CountAtOrBefore(time.GetTicks());
        count > 0 && time.GetTicks() <= m_entries[count - 1].m_emptyUntil)
        m_entries[count - 1].m_emptyUntil = std::max(m_entries[count - 1].m_emptyUntil,
                                                     found ? found->m_shown.GetBegin().GetTicks() - 1 : ~uint64_t(0));
    if (found)
        Enter(*found);
}

// Of the records of both tables, the one that begins last at or before the time. A table's
// shown media record begins at or before its stored record at the time, and after the time at
// or after its first stored record: the table whose stored record is nearer is asked first, and
// the other only when it can still have a nearer record (of two beginning together the first
// table's wins).
std::optional<CmMergeTableReadCursor::SmMerged> CmMergeTableReadCursor::LastShown(uint32_t column, const stamp_t& time)
{
    const bool media = column == MediaColumnId();
    if (media)
        if (const auto known = m_knownMedia[0].Last(time))
            return *known;
    if (media && m_cursors.size() == 2)
    {
        stamp_t bounds[2];
        const bool bounded[2] = {MediaBound(0, time, 2, bounds[0]), MediaBound(1, time, 2, bounds[1])};
        const size_t first = bounded[1] && (!bounded[0] || bounds[0] < bounds[1]) ? 1 : 0;
        const size_t other = 1 - first;
        std::optional<SmMerged> best = bounded[first] ? LastShownMedia(first, time) : std::nullopt;
        const bool otherNearer = bounded[other] && (!best || (other == 0 ? !(bounds[other] < best->m_shown.GetBegin())
                                                                         : best->m_shown.GetBegin() < bounds[other]));
        if (otherNearer)
            if (const std::optional<SmMerged> found = LastShownMedia(other, time);
                found && (!best || (other == 0 ? !(found->m_shown.GetBegin() < best->m_shown.GetBegin())
                                               : best->m_shown.GetBegin() < found->m_shown.GetBegin())))
                best = found;
        m_knownMedia[0].LearnLast(time, best);
        return best;
    }
    std::optional<SmMerged> best;
    for (size_t i = 0; i < m_cursors.size(); ++i)
    {
        const std::optional<SmMerged> found = media ? LastShownMedia(i, time) : LastShownSequence(i, time);
        if (found && (!best || best->m_shown.GetBegin() < found->m_shown.GetBegin()))
            best = found;
    }
    if (media)
        m_knownMedia[0].LearnLast(time, best);
    return best;
}

// Whether a stored media record of the second table shows whole, where one search of the first
// table's sequences tells: the first one holding its begin or beginning after it begins at or
// after its end. Then none holds the begin, so none covers the record, and no stretch, which
// begins at or after its sequence, cuts it. False also where that cannot tell, and for a record
// of no length or one whose cover is known another way: ShowMedia decides those, without this
// search.
bool CmMergeTableReadCursor::SecondShownWhole(const slice_t& record)
{
    const stamp_t& begin = record.GetBegin();
    if (!(begin < record.GetEnd()) || Peek(0, Sequence(0), begin, 2).m_known)
        return false;
    const std::optional<slice_t> at = Located(0, Sequence(0), begin, 4);
    if (at && at->GetBegin() < record.GetEnd())
        return false;
    // While answers outlive an operation, the stretch after is trimmed here, as the general
    // search does: what its trimming asks is known from this read, and the searches kept can be
    // given up before the next. Without that the next read knows it from its own searches.
    if (at && !m_changeCounts.empty())
        StretchOf(0, *at);
    return true;
}

// A step on where each table's first stored media record after the time is known: a table's
// shown records after the time begin at or after its first one, so the first table's first
// shown one is the merged next when it begins by the second table's first; the second table's
// first is when it begins before the first table's and shows whole. False where the general
// search must tell.
bool CmMergeTableReadCursor::FirstShownAtOnce(const stamp_t& time, SmMerged& found)
{
    // Copied: the answers point into what is known, which later searches change.
    const SmKnown first = Peek(0, Media(0), time, 3);
    if (!first.m_known)
        return false;
    const bool ours = first.m_found != nullptr;
    const stamp_t ourBegin = ours ? first.m_found->GetBegin() : stamp_t();
    const SmKnown second = Peek(1, Media(1), time, 3);
    if (!second.m_known)
        return false;
    const bool theirs = second.m_found != nullptr;
    const slice_t other = theirs ? *second.m_found : slice_t();
    if (theirs && (!ours || other.GetBegin() < ourBegin))
    {
        if (!SecondShownWhole(other))
            return false;
        found.m_cursor = 1;
        found.m_record = other;
        found.m_shown = other;
        return true;
    }
    if (!ours)
        return false;
    const std::optional<SmMerged> own = FirstShownMedia(0, time);
    if (!own || (theirs && other.GetBegin() < own->m_shown.GetBegin()))
        return false;
    found = *own;
    return true;
}

// Of the records of both tables, the one that begins first after the time; the table asked
// first as for LastShown.
std::optional<CmMergeTableReadCursor::SmMerged> CmMergeTableReadCursor::FirstShown(uint32_t column, const stamp_t& time)
{
    const bool media = column == MediaColumnId();
    if (media)
        if (const auto known = m_knownMedia[0].First(time))
            return *known;
    if (media && m_cursors.size() == 2)
    {
        if (SmMerged next; FirstShownAtOnce(time, next))
            return next;
        stamp_t bounds[2];
        const bool bounded[2] = {MediaBound(0, time, 3, bounds[0]), MediaBound(1, time, 3, bounds[1])};
        const size_t first = bounded[1] && (!bounded[0] || bounds[1] < bounds[0]) ? 1 : 0;
        const size_t other = 1 - first;
        std::optional<SmMerged> best = bounded[first] ? FirstShownMedia(first, time) : std::nullopt;
        const bool otherNearer = bounded[other] && (!best || (other == 0 ? !(best->m_shown.GetBegin() < bounds[other])
                                                                         : bounds[other] < best->m_shown.GetBegin()));
        if (otherNearer)
            if (const std::optional<SmMerged> found = FirstShownMedia(other, time);
                found && (!best || (other == 0 ? !(best->m_shown.GetBegin() < found->m_shown.GetBegin())
                                               : found->m_shown.GetBegin() < best->m_shown.GetBegin())))
                best = found;
        m_knownMedia[0].LearnFirst(time, best);
        return best;
    }
    std::optional<SmMerged> best;
    for (size_t i = 0; i < m_cursors.size(); ++i)
    {
        const std::optional<SmMerged> found = media ? FirstShownMedia(i, time) : FirstShownSequence(i, time);
        if (found && (!best || found->m_shown.GetBegin() < best->m_shown.GetBegin()))
            best = found;
    }
    if (media)
        m_knownMedia[0].LearnFirst(time, best);
    return best;
}

// Where cursor i's shown media record for LastShown (mode 2) or FirstShown (mode 3) can begin at
// the latest, respectively the earliest: its answer when known, else its stored record's begin;
// false when it has none.
bool CmMergeTableReadCursor::MediaBound(size_t i, const stamp_t& time, uint32_t mode, stamp_t& bound)
{
    const SmKnownMedia& known = m_knownMedia[i + 1];
    if (const auto answer = mode == 2 ? known.Last(time) : known.First(time))
    {
        if (*answer)
            bound = (*answer)->m_shown.GetBegin();
        return answer->has_value();
    }
    const std::optional<slice_t> record = Located(i, Media(i), time, mode);
    if (record)
        bound = record->GetBegin();
    return record.has_value();
}

// The record of the merged timeline that a move finds, by the seek modes' meanings.
std::optional<CmMergeTableReadCursor::SmMerged> CmMergeTableReadCursor::Find(uint32_t column, const stamp_t& time,
                                                                             uint32_t mode)
{
    switch (mode)
    {
    case 0:
    {
        const std::optional<SmMerged> before = LastShown(column, time);
        if (before && time <= before->m_shown.GetEnd())
            return before;
        const std::optional<SmMerged> after = FirstShown(column, time);
        // Halfway between two records the later one is taken.
        if (before && (!after || time - before->m_shown.GetEnd() < after->m_shown.GetBegin() - time))
            return before;
        return after;
    }
    case 1:
    {
        // The last record that ends at or before the time and does not begin at it.
        const std::optional<SmMerged> before = LastShown(column, time - OneTick);
        if (before && time < before->m_shown.GetEnd())
            return LastShown(column, before->m_shown.GetBegin() - OneTick);
        return before;
    }
    case 2: return LastShown(column, time);
    case 3: return FirstShown(column, time);
    case 4:
    {
        const std::optional<SmMerged> at = LastShown(column, time);
        if (at && (at->m_shown.GetBegin() == time || time < at->m_shown.GetEnd()))
            return at;
        return FirstShown(column, time);
    }
    default: return std::nullopt;
    }
}
} // namespace NmDatabase
