#pragma once

#include "Database/MasterTables/TableOpener.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/IServerTableReadCursor.h"
#include "Database/Security/Certificate.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NmThread
{
class CmCriticalSection;
}

namespace NmDatabase
{
class CmTableReadCursor;
class ImArchiveTableBrowseSupport;

namespace NmInterface
{
class ImTable;
}

// Reads a master table's archive tables and its live table as one table: every column moves to
// its first or last record, steps across table boundaries and finds records by time, all columns
// sharing one current time. A column that no longer stands at the current time is put back there
// only when it is read. In sequence columns the records at table edges that carry the same meta
// data count as one record spanning the tables. Column cursors come from the table opener (the
// open table cache), tables are chosen through the browse support.
//
// When the tables do not hold a column one after the other (an archive moved in from elsewhere,
// a clock set back), the column walks every table's records in the order of their begins, each
// move taking the nearest record over all tables; its runs are then not joined across tables.
//
// Every operation but GetColumnNamesOfType runs under the live table's re-entrant lock, which
// the live cursor shares: the table closes and deactivates its cursors under that lock, so a
// lock of the cursor's own would invert that order. The browse support's lock and the archive
// tables' locks are taken inside it. Failures are CmTableReadCursorError wrapping the cause.
//
// Clients may keep a cursor after its tables and master table are gone. The table closes its
// cursors while both are still there, and a closed cursor holds nothing of theirs: Close gives
// every archive table back, and the lock is shared with the live cursor.
class CmArchiveTableReadCursor : public ImServerTableReadCursor
{
public:
    using columns_t = std::map<NmCommon::cistring_t, NmInterface::ImTableColumn*>;

    // `certificate` is the database's certificate holder, read once for every signature so that a
    // certificate applied meanwhile never changes one under way. std::logic_error "Table Read
    // Cursor was null" without a live cursor. Only the opener and the live cursor, with the
    // live table's lock it shares, are owned.
    CmArchiveTableReadCursor(const std::shared_ptr<Signatures::CmCertificate>* certificate,
                             ImArchiveTableBrowseSupport* browseSupport, std::shared_ptr<ImTableOpener> opener,
                             NmInterface::ImTable* liveTable, std::shared_ptr<CmTableReadCursor> liveCursor);
    CmArchiveTableReadCursor(const CmArchiveTableReadCursor&) = delete;
    CmArchiveTableReadCursor& operator=(const CmArchiveTableReadCursor&) = delete;
    ~CmArchiveTableReadCursor() override;

    // On failure GetRecords deletes every request's record and leaves it null. Open opens the
    // live cursor over the columns, then puts every column on the live table; ids follow the
    // collection's order.
    QM_SERVER_TABLE_READ_CURSOR_OVERRIDES

private:
    struct SmArchiveColumnState
    {
        uint32_t m_id = 0;
        bool m_positioned = false;
        SmCachedCursor m_cursor;
        // The name the cursor's table was asked for by.
        NmCommon::cistring_t m_table;
        NmTimeStamp::CmTimeSlice m_currentSlice;
        NmTimeStamp::CmTimeSlice m_previousSlice;
        NmTimeStamp::CmTimeSlice m_nextSlice;
        bool m_sequence = false;
        std::string m_name;
        NmCommon::cistring_t m_key; // m_name, as the live cursor and the browse support take it
        // The live table's column, as given to Open: the live cursor reads it while it is open.
        NmInterface::ImTableColumn* m_liveColumn = nullptr;
        // The last answer of the time-order test, kept while the archive index and the live
        // column's first record stay as they were then.
        bool m_orderKnown = false;
        bool m_inOrder = false;
        uint64_t m_orderIndexChanges = 0;
        NmTimeStamp::CmTimeSlice m_orderLiveFirst;
        uint64_t m_orderLiveChanges = 0; // the live column's change count (ImTableColumn)
    };
    using state_t = SmArchiveColumnState;

    void CheckStateIsOpenActive() const;
    state_t& GetArchiveColumnById(uint32_t columnId);
    // A failed move leaves the current time as it was.
    template <class Move> bool KeepTimeOnFailure(const Move& move);
    template <class Work> auto Wrapped(const char* message, uint32_t code, const Work& work) -> decltype(work());

    // Tables.
    bool IsOnLiveTable(const state_t& state) const;
    // The live table's name, read as the cursor opens: the live table keeps it.
    const std::string& LiveName() const { return m_liveName; }
    std::string SelectFirstTable(state_t& state);
    std::string SelectLastTable(state_t& state);
    std::string SelectMoveToTable(state_t& state, NmTimeStamp::CmTimeStamp time, uint32_t mode);
    void SwitchTable(state_t& state, const std::string& tableName);

    // Positions.
    static NmTimeStamp::CmTimeSlice SliceOf(const SmCachedCursor& cursor);
    static bool IsAtTableEdge(const SmCachedCursor& cursor);
    NmTimeStamp::CmTimeSlice SequenceSliceOf(const SmCachedCursor& cursor, const std::string& column,
                                             const NmTimeStamp::CmTimeSlice& liveSlice, uint64_t liveMetaData);
    NmTimeStamp::CmTimeSlice SequenceSliceOf(state_t& state);
    void UpdatePosition(state_t& state);
    // `slice` is the record the column's cursor stands on.
    void UpdatePosition(state_t& state, const NmTimeStamp::CmTimeSlice& slice);
    void ClearOtherColumnPositions(const state_t* state);
    bool EnsurePositioned(state_t& state, NmTimeStamp::CmTimeStamp time);

    // Moves.
    bool MoveFirstInternal(state_t& state);
    bool MoveLastInternal(state_t& state);
    bool StepInternal(state_t& state, bool next);
    // The step within the column's table; none when the move must go on from the current time
    // into the neighbouring table.
    std::optional<bool> StepInTable(state_t& state, bool next);
    // The time is taken by value: callers pass the current time, which the move changes.
    bool MoveToInternal(state_t& state, NmTimeStamp::CmTimeStamp time, uint32_t mode);
    void SequenceAdjustAfterMove(state_t& state);

    // Reads.
    NmTimeStamp::CmTimeSlice AdjustToSequence(state_t& state, const NmTimeStamp::CmTimeSlice& slice);
    void GetRecordsInternal(const std::vector<state_t*>& states, std::vector<SmRecordRequest>& requests);
    void GetEmptyRecord(state_t& state, const NmTimeStamp::CmTimeStamp& time, SmRecordRequest& request);
    NmTimeStamp::CmTimeSlice GetNeighbourRecordSlice(state_t& state, bool next);
    // `base` is the begin of the record the column stands on, else the current time.
    NmTimeStamp::CmTimeSlice GetNeighbourSliceAcrossTables(state_t& state, bool next, NmTimeStamp::CmTimeStamp base);
    NmTimeStamp::CmTimeStamp ProbeTime(state_t& state, bool next, NmTimeStamp::CmTimeStamp base);

    // Tables out of time order.
    enum class EmMergedMove
    {
        First,
        Last,
        To,
    };
    // The record a move reaches over every table, and how to reach it in its table.
    struct SmMergedChoice
    {
        std::string m_table;
        NmTimeStamp::CmTimeSlice m_record;
        EmMergedMove m_move = EmMergedMove::To;
        NmTimeStamp::CmTimeStamp m_time;
        uint32_t m_mode = 0;
    };
    bool InTimeOrder(state_t& state);
    // Each table's first and last records of the column, archives in time order, then the live table.
    std::vector<SmMergedChoice> TablesOf(state_t& state);
    bool JoinsRuns(state_t& state) { return state.m_sequence && InTimeOrder(state); }
    // Beside the move modes: the record with the latest begin before the time, where a step back
    // goes.
    static constexpr uint32_t BeginBefore = 5;
    // By move mode, or BeginBefore; `excluded` names a table left out.
    std::optional<SmMergedChoice> ChooseMerged(state_t& state, NmTimeStamp::CmTimeStamp time, uint32_t rule,
                                               const std::string* excluded);
    std::optional<SmMergedChoice> ChooseMergedEdge(state_t& state, bool first);
    bool MoveMerged(state_t& state, const std::optional<SmMergedChoice>& choice);
    bool StepMerged(state_t& state, bool next);

    void ReleaseColumns();

    std::shared_ptr<NmThread::CmCriticalSection> m_lock;
    const std::shared_ptr<Signatures::CmCertificate>* m_certificate;
    ImArchiveTableBrowseSupport* m_browseSupport;
    NmInterface::ImTable* m_liveTable;
    std::string m_liveName;
    std::shared_ptr<ImTableOpener> m_opener;
    std::shared_ptr<CmTableReadCursor> m_liveCursor;
    bool m_active = true;
    bool m_open = false;
    NmTimeStamp::CmTimeStamp m_currentTime;
    std::map<NmCommon::cistring_t, state_t> m_columns;
    // The states of m_columns by id.
    std::vector<state_t*> m_byId;
};

// Checks the state, then runs `work`; any error of either comes out wrapped.
template <class Work>
auto CmArchiveTableReadCursor::Wrapped(const char* message, uint32_t code, const Work& work) -> decltype(work())
{
    try
    {
        CheckStateIsOpenActive();
        return work();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableReadCursorError(QM_LOCATION, message, code, error);
    }
}
} // namespace NmDatabase
