#pragma once

#include "Database/Client/DeletableTableReadCursor.h"
#include "Database/Core/ITableChangeCount.h"

#include "Primitives/Thread/CriticalSection.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NmDatabase
{
// Reads two tables as one timeline of sequences and media records: the first table wins
// wherever it has a sequence, the second fills the gaps. A hand-over happens at the begin of a
// media record of the table taking over; the table giving up is cut at the end of its last
// sub-record before that. Sequences are trimmed to the media they hold before any comparison.
// The inner cursors stay their owner's, and only this cursor moves them.
class CmMergeTableReadCursor : public NmInterface::ImDeletableTableReadCursor
{
public:
    // More than two cursors: std::logic_error.
    explicit CmMergeTableReadCursor(const std::vector<NmInterface::ImTableReadCursor*>& cursors);
    CmMergeTableReadCursor(const CmMergeTableReadCursor&) = delete;
    CmMergeTableReadCursor& operator=(const CmMergeTableReadCursor&) = delete;
    ~CmMergeTableReadCursor() override;

    QM_TABLE_READ_CURSOR_OVERRIDES

    // Lets a test start the trim stamps of one inner cursor near their wrap.
    void PresetTrimCounter(size_t cursor, uint16_t counter) { m_trimCaches.at(cursor).m_counter = counter; }

private:
    using slice_t = NmTimeStamp::CmTimeSlice;
    using stamp_t = NmTimeStamp::CmTimeStamp;
    using cursor_t = NmInterface::ImTableReadCursor;

    struct SmTriple
    {
        slice_t m_previous;
        slice_t m_current;
        slice_t m_next;
    };

    struct SmState
    {
        cursor_t* m_current = nullptr;
        SmTriple m_sequence;
        SmTriple m_media;
    };

    struct SmTrimEntry
    {
        uint16_t m_stamp = 0;
        slice_t m_incoming;
        slice_t m_trimmed;
    };

    struct SmTrimCache
    {
        uint16_t m_counter = 0;
        std::array<SmTrimEntry, 32> m_entries;
        // The entries used last, the latest first.
        std::array<uint8_t, 2> m_recent{};
        // The used entries by the begin of their incoming slices. Those never overlap, as storing
        // one drops the entries it overlaps: ordered by begin they are ordered by end too.
        std::array<uint8_t, 32> m_order{};
        uint8_t m_used = 0;
        void Used(size_t entry)
        {
            if (m_recent[0] != entry)
                m_recent = {static_cast<uint8_t>(entry), m_recent[0]};
        }
        // The place in the order of the first used entry whose incoming slice does not end before
        // the time.
        size_t FirstEndingFrom(const stamp_t& time) const;
        // Takes the places [from, to) out of the order, respectively puts an entry in at `at`.
        void Unorder(size_t from, size_t to);
        void Order(size_t at, size_t entry);
    };

    // A sequence of one table, as stored and trimmed to the media it holds.
    struct SmStretch
    {
        slice_t m_stored;
        slice_t m_trimmed;
    };

    // How a stretch of the first table shows: kept when some of its media shows, from its begin
    // to the end of its last shown record; the later table's record that takes over at its end.
    struct SmShownStretch
    {
        SmStretch m_stretch;
        bool m_kept = false;
        slice_t m_shown;
        std::optional<slice_t> m_handOver;
    };

    // How one media record shows: the part shown, or hidden, with where the search goes on: at
    // or before `m_before` for an earlier record, past `m_after` for a later one.
    struct SmShownMedia
    {
        std::optional<slice_t> m_shown;
        stamp_t m_before;
        stamp_t m_after;
    };

    // A record of the merged timeline: the table it comes from, its stored record and the part
    // shown. For the sequence column the record is the stretch's last media record.
    struct SmMerged
    {
        size_t m_cursor = 0;
        slice_t m_record;
        slice_t m_shown;
    };

    // One search of an inner cursor, as an operation asked it and what it found.
    struct SmLocated
    {
        // The operation that asked it; another's entry is an empty slot.
        uint64_t m_operation = 0;
        uint64_t m_ticks = 0;
        size_t m_cursor = 0;
        uint32_t m_column = 0;
        uint32_t m_mode = 0;
        std::optional<slice_t> m_found;
    };

    // A move an inner cursor was spared: made once something reads where the cursor stands.
    // A successful move takes the cursor's time to the begin of the record it finds: `m_landsAt`.
    struct SmPendingMove
    {
        bool m_due = false;
        uint32_t m_column = 0;
        stamp_t m_time;
        uint32_t m_mode = 0;
        std::optional<stamp_t> m_landsAt;
    };

    // A neighbour GetRecords found and reported: where a step right after it goes.
    struct SmReported
    {
        uint32_t m_column = 0;
        uint64_t m_ticks = 0;
        uint32_t m_mode = 0;
        std::optional<SmMerged> m_found;
    };

    // Shown media records of one timeline (the merged one, or one table's), found while the
    // tables stayed unchanged, in time order; each with the last time up to which no other
    // record of that timeline begins after it (its own begin when nothing more is known).
    struct SmKnownMedia
    {
        static constexpr size_t MaxRecords = 64;
        struct SmEntry
        {
            SmMerged m_merged;
            uint64_t m_emptyUntil = 0;
        };
        std::vector<SmEntry> m_entries;

        // The record that begins last at or before the time, or first after it: the outer
        // optional empty when that is not known.
        std::optional<std::optional<SmMerged>> Last(const stamp_t& time) const;
        std::optional<std::optional<SmMerged>> First(const stamp_t& time) const;
        // What a search found for Last, respectively First.
        void LearnLast(const stamp_t& time, const std::optional<SmMerged>& found);
        void LearnFirst(const stamp_t& time, const std::optional<SmMerged>& found);

    private:
        // How many records begin at or before the time.
        size_t CountAtOrBefore(uint64_t ticks) const;
        SmEntry& Enter(const SmMerged& media);
    };

    // Media records of one table in a row, none between them: the record a read found with the
    // neighbours it reported; known while the searches are (`m_operation`).
    struct SmRun
    {
        uint64_t m_operation = 0;
        size_t m_count = 0;
        std::array<slice_t, 3> m_slices;
    };

    // What searches of one column of an inner cursor showed around a time `m_from`: no record
    // begins after it and before `m_next` (none when no record begins after it); with
    // `m_clear`, no record holds a time in between either, and `m_before` is the last record
    // beginning before it. A column's records never share a begin, as its writer refuses them.
    struct SmGap
    {
        uint64_t m_operation = 0;
        uint32_t m_column = 0;
        stamp_t m_from;
        bool m_clear = false;
        bool m_nextKnown = false;
        bool m_beforeKnown = false;
        std::optional<slice_t> m_next;
        std::optional<slice_t> m_before;
    };

    // Where a cursor's moves took its time: the begin of the record the last one found; with
    // `m_standing`, the cursor still stands on that record of `m_column`. Only moves change a
    // cursor's time, and this cursor makes all of them: with `m_timeKnown` the time holds across
    // operations and table changes too, until a move lands where it is not known.
    struct SmCursorTime
    {
        uint64_t m_operation = 0;
        stamp_t m_time;
        uint32_t m_column = 0;
        bool m_standing = false;
        bool m_timeKnown = false;
    };

    // A search's answer where it is known: the record found, none for none. It points into what
    // is known, so it is read before that changes.
    struct SmKnown
    {
        bool m_known = false;
        const slice_t* m_found = nullptr;
    };
    static SmKnown Known(const std::optional<slice_t>& found) { return {true, found ? &*found : nullptr}; }

    static constexpr uint32_t Unset = 0xFFFFFFFF;
    // Slots of the open-addressed table of searches; half stays free so probes end soon.
    static constexpr unsigned LocatedBits = 8;
    static constexpr size_t LocatedSlots = size_t(1) << LocatedBits;
    static constexpr size_t MaxLocated = LocatedSlots / 2;

    // The searches known stay known while every inner table reports that it did not change;
    // without that report each operation starts with none. The neighbours the operation before
    // reported stay known for this one only.
    void BeginOperation();
    // Runs one operation of the slots under the lock; an error forgets what is known.
    template <class Function> auto Operation(Function function);
    // Whether every inner cursor reports its table's changes and none changed since last asked.
    bool TablesUnchanged();
    void ForgetLocated()
    {
        ++m_operation;
        m_locatedCount = 0;
    }
    void ForgetKnown()
    {
        ForgetLocated();
        for (SmKnownMedia& known : m_knownMedia)
            known.m_entries.clear();
    }
    // Find, or the answer a GetRecords just before found for the same search.
    std::optional<SmMerged> FindOrReported(uint32_t column, const stamp_t& time, uint32_t mode, bool& carried);
    // The answer the operation before found for that search, when it did.
    const SmReported* CarriedAnswer(uint32_t column, const stamp_t& time, uint32_t mode) const;
    // Seek, with the answer kept for the operation after.
    bool SeekReporting(uint32_t column, const stamp_t& time, uint32_t mode);
    // The neighbour a read reports as SeekReporting finds it, without the seek, where its move and
    // check would change no answer; false where they might.
    bool NeighbourAtOnce(uint32_t column, const stamp_t& time, uint32_t mode, std::optional<SmMerged>& found);
    // Whether MoveWithinNeighbours may answer a seek of the media column from the position.
    bool MayMoveWithinMedia(const stamp_t& time, uint32_t mode) const
    {
        const SmTriple& triple = m_state.m_media;
        const slice_t& current = triple.m_current;
        return current.IsValid() && (triple.m_previous.IsValid() || triple.m_next.IsValid() ||
                                     (mode == 1 && current.GetEnd() == time && current.GetBegin() != time));
    }
    // After a seek of mode 3 from the current media record: that record, reported as the one
    // before the record found.
    void ReportStepFrom(uint32_t column, const stamp_t& time, uint32_t mode, const std::optional<SmMerged>& found);
    // A new neighbour reported for that search, its answer still to be given.
    SmReported& Report(uint32_t column, uint64_t ticks, uint32_t mode);
    size_t IndexOf(const cursor_t* cursor) const
    {
        size_t i = 0;
        while (i < m_cursors.size() && m_cursors[i] != cursor)
            ++i;
        return i;
    }
    // Cursor i for a move of its own: a spared move no longer matters.
    cursor_t& Moving(size_t i);
    // Nothing is known of where cursor i stands.
    void Unplaced(size_t i)
    {
        m_cursorTimes[i].m_operation = 0;
        m_cursorTimes[i].m_timeKnown = false;
    }
    // Cursor i standing where every move asked of it would have left it.
    cursor_t& Settled(size_t i);

    uint32_t ColumnIdOf(const NmCommon::cistring_t& columnName);
    uint32_t TableColumnId(uint32_t mergedId, cursor_t* cursor);
    // The merged id of the first column of `type`, found and entered when `id` is still unset.
    uint32_t ColumnIdOfType(uint32_t type, const uint32_t& id, const char* message);
    uint32_t MediaColumnId() { return m_mediaColumnId != Unset ? m_mediaColumnId : FindMediaColumnId(); }
    uint32_t SequenceColumnId() { return m_sequenceColumnId != Unset ? m_sequenceColumnId : FindSequenceColumnId(); }
    uint32_t FindMediaColumnId();
    uint32_t FindSequenceColumnId();
    // Cursor i's own ids of the merged media and sequence columns, looked up once.
    uint32_t Media(size_t i)
    {
        uint32_t& own = m_ownMedia[i];
        if (own == Unset)
            own = TableColumnId(MediaColumnId(), m_cursors[i]);
        return own;
    }
    uint32_t Sequence(size_t i)
    {
        uint32_t& own = m_ownSequence[i];
        if (own == Unset)
            own = TableColumnId(SequenceColumnId(), m_cursors[i]);
        return own;
    }
    SmTriple& TripleOf(uint32_t column) { return column == MediaColumnId() ? m_state.m_media : m_state.m_sequence; }
    void Reset();
    stamp_t CurrentTimeStamp();

    static uint16_t NextStamp(SmTrimCache& cache);
    bool TrimSequence(size_t i, slice_t& slice);
    stamp_t CutAtSubRecord(size_t i, const stamp_t& time);

    // The merged timeline (MergeTableReadCursorTimeline.cpp).
    size_t LocatedSlot(size_t i, uint32_t column, uint64_t ticks, uint32_t mode) const;
    // The known answer of a search (Peek), the search then due as a spared move; none when it
    // is not known.
    SmKnown KnownLocated(size_t i, uint32_t column, const stamp_t& time, uint32_t mode);
    // The search, whose answer is known, becomes due as a spared move.
    void Spare(size_t i, uint32_t column, const stamp_t& time, uint32_t mode, const slice_t* found);
    // Cursor i's spared move becomes this search, landing at the begin of the record it finds
    // (null when not known).
    void Pend(size_t i, bool due, uint32_t column, const stamp_t& time, uint32_t mode, const stamp_t* landsAt);
    void Keep(size_t slot, size_t i, uint32_t column, uint64_t ticks, uint32_t mode, bool found, const slice_t& slice);
    // The run of cursor i's media records that a read at `time` reported.
    void LearnRun(size_t i, const slice_t& previous, const slice_t& record, const slice_t& next, const stamp_t& time);
    // Modes 2, 3 and 4 from the run, where it holds every record the answer depends on; null
    // where it does not.
    const slice_t* RunAnswer(size_t i, uint32_t column, const stamp_t& time, uint32_t mode);
    // Whether a media record of cursor i of some length that this operation's reads or searches
    // found ends (`end`), else begins, at the time.
    bool KnownMediaEdge(size_t i, const stamp_t& time, bool end);
    SmGap& GapOf(size_t i, uint32_t column) { return m_gaps[2 * i + (column == m_ownMedia[i] ? 0 : 1)]; }
    // What a search found, as facts about the records around its time.
    void LearnGap(size_t i, uint32_t column, const stamp_t& time, uint32_t mode, bool found, const slice_t& slice);
    // Modes 1 to 4 from the facts, where they decide the answer; not known where they do not.
    SmKnown GapAnswer(size_t i, uint32_t column, const stamp_t& time, uint32_t mode);
    // The answer known for a search, found without sparing its move; none when not known.
    SmKnown Peek(size_t i, uint32_t column, const stamp_t& time, uint32_t mode);
    // Whether what is known shows that no record of the column holds the time or begins at it.
    bool HoldsNone(size_t i, uint32_t column, const stamp_t& time);
    // After a move of cursor i on `column` that found a record beginning at `found`, or none
    // (null).
    void Landed(size_t i, uint32_t column, const stamp_t* found);
    std::optional<slice_t> Located(size_t i, uint32_t column, const stamp_t& time, uint32_t mode);
    std::optional<slice_t> FirstMediaPast(size_t i, const stamp_t& bound);
    std::optional<SmStretch> StretchOf(size_t i, const slice_t& stored);
    std::optional<SmStretch> StretchAtOrBefore(size_t i, const stamp_t& time);
    std::optional<SmStretch> StretchAfter(size_t i, const stamp_t& time);
    SmShownStretch ShowStretch(const SmStretch& stretch);
    std::optional<SmShownStretch> KeptAtOrBefore(const stamp_t& time);
    std::optional<SmShownStretch> KeptAfter(const stamp_t& time);
    SmShownMedia ShowMedia(size_t i, const slice_t& record);
    std::optional<SmMerged> LastShownMedia(size_t i, const stamp_t& time);
    std::optional<SmMerged> FirstShownMedia(size_t i, const stamp_t& time);
    SmMerged PieceOf(const SmMerged& media);
    std::optional<SmMerged> LastShownSequence(size_t i, const stamp_t& time);
    std::optional<SmMerged> FirstShownSequence(size_t i, const stamp_t& time);
    bool MediaBound(size_t i, const stamp_t& time, uint32_t mode, stamp_t& bound);
    std::optional<SmMerged> LastShown(uint32_t column, const stamp_t& time);
    std::optional<SmMerged> FirstShown(uint32_t column, const stamp_t& time);
    // Whether the second table's stored record shows whole, where one search tells; false where not.
    bool SecondShownWhole(const slice_t& record);
    // The merged media record after the time, where the tables' first records after it decide it.
    bool FirstShownAtOnce(const stamp_t& time, SmMerged& found);
    std::optional<SmMerged> Find(uint32_t column, const stamp_t& time, uint32_t mode);

    bool MoveWithinNeighbours(uint32_t column, const stamp_t& time, uint32_t mode);
    // `foundNow`: the current media record was found by this operation's searches.
    bool SyncCurrentCursor(bool foundNow = false);
    stamp_t Now(size_t i);
    bool Take(uint32_t column, const std::optional<SmMerged>& found, bool foundNow = false);
    bool MoveToEnd(uint32_t column, bool first);
    bool Seek(uint32_t column, const stamp_t& time, uint32_t mode);
    bool SeekAround(uint32_t column, const stamp_t& time);
    slice_t TimeSliceOf(uint32_t column);
    uint64_t NumberOfSubRecords(uint32_t column);
    void Records(const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& requests);

    std::vector<cursor_t*> m_cursors;
    SmState m_state;
    NmThread::CmCriticalSection m_lock;
    uint32_t m_sequenceColumnId = Unset;
    uint32_t m_mediaColumnId = Unset;
    std::map<uint32_t, std::string> m_columnNames;
    std::vector<std::map<cursor_t*, uint32_t>> m_columnMap;
    std::vector<SmTrimCache> m_trimCaches;
    std::vector<uint32_t> m_ownMedia;
    std::vector<uint32_t> m_ownSequence;
    // The start cursor's ids of the columns a read asks for.
    std::vector<uint32_t> m_ownIds;
    // The searches of the running operation, and per inner cursor the move it was spared.
    std::array<SmLocated, LocatedSlots> m_located{};
    uint64_t m_operation = 1;
    size_t m_locatedCount = 0;
    std::vector<SmPendingMove> m_pending;
    std::vector<SmRun> m_runs;
    // Per inner cursor one for its media column, then one for its sequence column.
    std::vector<SmGap> m_gaps;
    // Per inner cursor where its moves left it, known while the searches are.
    std::vector<SmCursorTime> m_cursorTimes;
    // Per inner cursor whether the last check for a next neighbour of another table's read
    // failed on it; a hint for the order of the searches only, never an answer.
    std::vector<uint8_t> m_nextCheckFailed;
    // The neighbours found by this operation, and those of the one before.
    std::vector<SmReported> m_reported;
    std::vector<SmReported> m_carried;
    bool m_reporting = false;
    // The shown media records found, of the merged timeline and then of each table, kept and
    // forgotten with the searches.
    std::vector<SmKnownMedia> m_knownMedia;
    // Per inner cursor its table's change count, where every one gives it, and the counts
    // last seen.
    std::vector<NmInterface::ImTableChangeCount*> m_changeCounts;
    std::vector<uint64_t> m_seenChanges;
    bool m_changesSeen = false;
};

// Makes a CmMergeTableReadCursor.
class DefaultMergeCursorFactory : public ImMergeTableReadCursorFactory
{
public:
    std::unique_ptr<NmInterface::ImDeletableTableReadCursor> Create(
        const std::vector<NmInterface::ImTableReadCursor*>& cursors) override;

    // The program's one instance.
    static DefaultMergeCursorFactory& Instance();
};
} // namespace NmDatabase
