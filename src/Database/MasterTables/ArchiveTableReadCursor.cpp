/*
 * Reads columns across a master table's archives and its live table as if they were one table.
 * Each column holds a cursor into one table at a time: a move asks the browse support for the
 * table's name, switches the cursor if the table differs, moves inside it and then updates the
 * position. All columns share one current time, so moving one column can cost the others their
 * positions, which are found again on reading. Columns whose tables are not in time order go
 * through a merged search instead. Column ids are handed out by Open and end with Close, and the
 * moves run under the live table's lock.
 */
#include "Database/MasterTables/ArchiveTableReadCursor.h"

#include "Database/MasterTables/ArchiveTableBrowseSupport.h"
#include "Database/ColumnStore/ReadCursor.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/ITable.h"
#include "Database/Tables/TableReadCursor.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <stdexcept>
#include <utility>

namespace NmDatabase
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;
using Guard = NmThread::CmCriticalSectionScope;

// Whether `time` lies in `slice` and not only at its end, where the next record may begin. A
// column standing on a record that ends at the current time may have to go on to the record
// beginning there; it finds out when it is read.
bool Holds(const CmTimeSlice& slice, const CmTimeStamp& time)
{
    // A slice from 10 to 20 holds 10 and 15 but not 20. An empty slice from 10 to 10 does hold 10;
    // without the last test a record of no length would hold no time at all.
    return slice.Contains(time) && (time < slice.GetEnd() || slice.IsEmpty());
}

// A neighbour not looked up yet; copied rather than made at every step.
const CmTimeSlice NoSlice;
} // namespace

// The initialiser of m_lock reads the parameter that m_liveCursor's initialiser moves from, so
// m_lock has to be declared first in the class. It also tests for null, which lets a missing live
// cursor reach the body and be refused there with a logic_error.
CmArchiveTableReadCursor::CmArchiveTableReadCursor(const std::shared_ptr<Signatures::CmCertificate>* certificate,
                                                   ImArchiveTableBrowseSupport* browseSupport,
                                                   std::shared_ptr<ImTableOpener> opener,
                                                   NmInterface::ImTable* liveTable,
                                                   std::shared_ptr<CmTableReadCursor> liveCursor)
    : m_lock(liveCursor != nullptr ? liveCursor->GetTableLock() : nullptr)
    , m_certificate(certificate)
    , m_browseSupport(browseSupport)
    , m_liveTable(liveTable)
    , m_opener(std::move(opener))
    , m_liveCursor(std::move(liveCursor))
{
    if (m_liveCursor == nullptr)
        throw std::logic_error("Table Read Cursor was null");
}

CmArchiveTableReadCursor::~CmArchiveTableReadCursor()
{
    m_opener->Clear();
}

void CmArchiveTableReadCursor::CheckStateIsOpenActive() const
{
    // Tested before m_open, so a cursor that is both deactivated and closed reports code 0 and not
    // 1.
    if (!m_active)
        throw CmTableReadCursorError(QM_LOCATION, "Archive table read cursor has been deactivated!", 0);
    if (!m_open)
        throw CmTableReadCursorError(QM_LOCATION, "Archive table read cursor is not open!", 1);
}

CmArchiveTableReadCursor::state_t& CmArchiveTableReadCursor::GetArchiveColumnById(uint32_t columnId)
{
    // An id is the index into m_byId. Before Open and after Close the vector is empty, so any id
    // is refused with code 8.
    if (columnId < m_byId.size())
        return *m_byId[columnId];
    throw CmTableReadCursorError(QM_LOCATION, "Error getting column id for archive table column of table read cursor!",
                                 8);
}

// Runs a move and puts the shared current time back when the move answers false. Only the time is
// restored: the column itself may by then stand on another table or have lost its position.
template <class Move> bool CmArchiveTableReadCursor::KeepTimeOnFailure(const Move& move)
{
    // A move into a neighbouring table may pass a record on its way before it fails.
    const CmTimeStamp current = m_currentTime;
    const bool moved = move();
    if (!moved)
        m_currentTime = current;
    return moved;
}

NmTimeStamp::CmTimeStamp CmArchiveTableReadCursor::GetCurrentTimeStamp()
{
    const Guard guard(*m_lock, true);
    return m_currentTime;
}

uint32_t CmArchiveTableReadCursor::GetColumnId(const NmCommon::cistring_t& columnName)
{
    const Guard guard(*m_lock, true);
    return Wrapped("Error getting column id for archive table column of table read cursor!", 8,
                   [&]
                   {
                       const auto found = m_columns.find(columnName);
                       if (found == m_columns.end())
                           throw CmTableReadCursorError(
                               QM_LOCATION, "Specified column name '" + columnName.str() + "' does not exist!", 3);
                       return found->second.m_id;
                   });
}

bool CmArchiveTableReadCursor::MoveFirst(uint32_t columnId)
{
    const Guard guard(*m_lock, true);
    return KeepTimeOnFailure([&] { return MoveFirstInternal(GetArchiveColumnById(columnId)); });
}

bool CmArchiveTableReadCursor::MoveLast(uint32_t columnId)
{
    const Guard guard(*m_lock, true);
    return KeepTimeOnFailure([&] { return MoveLastInternal(GetArchiveColumnById(columnId)); });
}

bool CmArchiveTableReadCursor::MovePrevious(uint32_t columnId)
{
    const Guard guard(*m_lock, true);
    return KeepTimeOnFailure([&] { return StepInternal(GetArchiveColumnById(columnId), false); });
}

bool CmArchiveTableReadCursor::MoveNext(uint32_t columnId)
{
    const Guard guard(*m_lock, true);
    return KeepTimeOnFailure([&] { return StepInternal(GetArchiveColumnById(columnId), true); });
}

bool CmArchiveTableReadCursor::MoveTo(uint32_t columnId, const NmTimeStamp::CmTimeStamp& time, uint32_t mode)
{
    const Guard guard(*m_lock, true);
    return KeepTimeOnFailure([&] { return MoveToInternal(GetArchiveColumnById(columnId), time, mode); });
}

uint32_t CmArchiveTableReadCursor::GetColumnType(uint32_t columnId)
{
    const Guard guard(*m_lock, true);
    state_t& state = GetArchiveColumnById(columnId);
    return Wrapped("Error getting type of specified column!", 18,
                   [&] { return state.m_cursor.m_column->GetColumnType(); });
}

void CmArchiveTableReadCursor::GetColumnNamesOfType(uint32_t columnType, std::list<std::string>& names)
{
    // Answered by the live cursor alone, without taking the lock here, so the archives have no
    // part in the result.
    m_liveCursor->GetColumnNamesOfType(columnType, names);
}

void CmArchiveTableReadCursor::Deactivate()
{
    const Guard guard(*m_lock, true);
    if (m_active)
    {
        // A deletion deactivates its table's cursors while the master table is still there,
        // and a deactivated cursor reads nothing more: every table goes back now, the columns
        // keeping only their names and ids. A table given back may close this cursor on the
        // way, so the handles are taken out of the columns first.
        std::vector<SmCachedCursor> handles;
        if (m_open)
            for (auto& [name, state] : m_columns)
            {
                if (state.m_cursor.m_cursor != nullptr)
                    state.m_cursor.m_cursor->Deactivate();
                handles.push_back(std::exchange(state.m_cursor, SmCachedCursor()));
                state.m_table = NmCommon::cistring_t();
                state.m_positioned = false;
            }
        // The flag falls before any handle goes back, so a Deactivate that comes in again from
        // ReturnCursor skips this block. m_open is left as it is, and a later Close still empties
        // the column maps.
        m_active = false;
        for (const SmCachedCursor& handle : handles)
            m_opener->ReturnCursor(handle);
        m_opener->Clear();
    }
    // Passed on at each call, also when this cursor was already inactive.
    m_liveCursor->Deactivate();
}

bool CmArchiveTableReadCursor::IsOpen()
{
    const Guard guard(*m_lock, true);
    return m_open;
}

bool CmArchiveTableReadCursor::IsActive()
{
    const Guard guard(*m_lock, true);
    return m_active;
}

// m_byId points into m_columns, so both are emptied together and the pointers go first. The
// cursors must be handed back before that, as the states hold the handles.
void CmArchiveTableReadCursor::ReleaseColumns()
{
    for (auto& [name, state] : m_columns)
        m_opener->ReturnCursor(state.m_cursor);
    m_byId.clear();
    m_columns.clear();
}

std::list<NmInterface::ImTableColumn*> CmArchiveTableReadCursor::Close()
{
    const Guard guard(*m_lock, true);
    // A second Close finds the columns gone and skips this, but still clears the opener and closes
    // the live cursor, whose list is the result.
    if (m_open)
    {
        ReleaseColumns();
        m_open = false;
    }
    // Its table closes a cursor on its last close and on deletion, while the master table is
    // still there; a client may drop the cursor long after both are gone.
    m_opener->Clear();
    return m_liveCursor->Close();
}

void CmArchiveTableReadCursor::Open(const columns_t& columns)
{
    const Guard guard(*m_lock, true);
    try
    {
        m_liveCursor->Open(columns);
        m_liveName = m_liveTable->GetName();
        const std::string& live = LiveName();
        uint32_t id = 0;
        for (const auto& [name, column] : columns)
        {
            state_t state;
            // Ids count from 0 in the order of `columns`, in step with the push_back below;
            // GetArchiveColumnById depends on id and index being equal.
            state.m_id = id++;
            state.m_name = name.str();
            state.m_key = name;
            state.m_liveColumn = column;
            // Each column starts with a cursor into the live table; the first move switches it to
            // an archive if need be.
            state.m_cursor = m_opener->GetCursor(live, state.m_name);
            state.m_table = NmCommon::cistring_t(live);
            const uint32_t type = state.m_cursor.m_column->GetColumnType();
            // For types 2 and 3 neighbouring records can form one run that goes on from table to
            // table. The flag turns on the joining of such runs after a move.
            state.m_sequence = type == 2 || type == 3;
            // The pointer is to the copy inside m_columns and not to the local state, so that
            // container must not move its elements when later columns are added.
            m_byId.push_back(&m_columns.emplace(name, state).first->second);
        }
        m_open = true;
    }
    catch (const NmError::CmError& error)
    {
        // Undoes a half-finished Open: the columns entered so far give their cursors back, then
        // the live cursor is closed. A CmError from that close is dropped, so that the caller gets
        // the first error, wrapped with code 5.
        ReleaseColumns();
        m_open = false;
        try
        {
            m_liveCursor->Close();
        }
        catch (const NmError::CmError&)
        {
        }
        throw CmTableReadCursorError(QM_LOCATION, "Error opening archive table read cursor!", 5, error);
    }
}

bool CmArchiveTableReadCursor::IsOnLiveTable(const state_t& state) const
{
    // Compares the table objects and not their names.
    return state.m_cursor.m_table.get() == m_liveTable;
}

std::string CmArchiveTableReadCursor::SelectFirstTable(state_t& state)
{
    const std::string& live = LiveName();
    std::string name = m_browseSupport->GetFirstArchiveOfColumn(live, state.m_key);
    // Archives lie before the live table in time, so the live table is asked only when no archive
    // holds the column. An empty name means the column has no record in either.
    if (name.empty() && m_liveCursor->GetNumberOfRecordsOfColumn(state.m_key) != 0)
        name = live;
    return name;
}

std::string CmArchiveTableReadCursor::SelectLastTable(state_t& state)
{
    const std::string& live = LiveName();
    // The reverse of SelectFirstTable: a live record is later than the archived ones, so the
    // archives are asked only when the live table has none.
    if (m_liveCursor->GetNumberOfRecordsOfColumn(state.m_key) != 0)
        return live;
    return m_browseSupport->GetLastArchiveOfColumn(live, state.m_key);
}

// Names the table a move to a time has to look in, empty when there is none. The modes are 0 for
// the nearest record, 1 for the one before, 2 for at or before, 3 for the one after and 4 for at
// or after. Modes up to 2 compare with the first live record, where the archives border; 3 and 4
// compare with the last, beyond which nothing follows.
std::string CmArchiveTableReadCursor::SelectMoveToTable(state_t& state, CmTimeStamp time, uint32_t mode)
{
    const std::string& live = LiveName();
    const NmCommon::cistring_t& column = state.m_key;
    const CmTimeSlice liveSlice =
        mode <= 2 ? m_liveCursor->GetFirstTimeSliceOfColumn(column) : m_liveCursor->GetLastTimeSliceOfColumn(column);
    const bool inLive = liveSlice.IsValid();
    std::string name;
    switch (mode)
    {
    case 0:
        name = m_browseSupport->GetNearestArchiveOfColumn(live, column, time, liveSlice);
        return !name.empty() || !inLive ? name : live;
    case 1:
        // With a first live record from 100 to 110, time 110 finds its predecessor in the live
        // table. Time 105 lies inside that record, so the one before it has to come from an
        // archive.
        if (inLive && time > liveSlice.GetBegin() && !(time < liveSlice.GetEnd()))
            return live;
        return m_browseSupport->GetPreviousArchiveOfColumn(live, column, state.m_sequence, time);
    case 2:
        // Unlike mode 1, the begin itself is enough here: at time 100 the record from 100 to 110
        // already qualifies.
        if (inLive && !(time < liveSlice.GetBegin()))
            return live;
        return m_browseSupport->GetArchiveOfColumnAtOrBefore(live, column, time);
    case 3:
        // Archives are asked first because they are earlier. With a last live record from 200 to
        // 210, time 199 leads on to the live table; at 200 nothing begins later, and the name
        // stays empty.
        name = m_browseSupport->GetNextArchiveOfColumn(live, column, state.m_sequence, time);
        return !name.empty() || !(inLive && time < liveSlice.GetBegin()) ? name : live;
    case 4:
        name = m_browseSupport->GetArchiveOfColumnAtOrAfter(live, column, time);
        // The second test is for a last record of no length: for 200 to 200 and time 200 the first
        // test fails, yet the record is at the time.
        if (name.empty() && inLive && (time < liveSlice.GetEnd() || !(time > liveSlice.GetBegin())))
            return live;
        return name;
    default: return std::string();
    }
}

void CmArchiveTableReadCursor::SwitchTable(state_t& state, const std::string& tableName)
{
    // A column already on the table keeps its cursor and its position. Names are compared without
    // regard to case.
    if (NmCommon::CompareNoCase(tableName.c_str(), state.m_table.c_str()) == 0)
        return;
    // The new cursor is fetched before the old one goes back, so if this throws, the column is
    // still whole on its former table.
    const SmCachedCursor fresh = m_opener->GetCursor(tableName, state.m_name);
    m_opener->ReturnCursor(state.m_cursor);
    state.m_cursor = fresh;
    state.m_table = NmCommon::cistring_t(tableName);
    // The stored slice came from the former table and says nothing about where the new cursor
    // stands.
    state.m_positioned = false;
}

CmTimeSlice CmArchiveTableReadCursor::SliceOf(const SmCachedCursor& cursor)
{
    CmTimeSlice slice;
    cursor.m_cursor->GetTimeSlice(slice);
    return slice;
}

bool CmArchiveTableReadCursor::IsAtTableEdge(const SmCachedCursor& cursor)
{
    // A run can cross into a neighbouring table only at the first or last record, so elsewhere the
    // callers skip the search through the archives.
    return cursor.m_cursor->IsFirstRecord() || cursor.m_cursor->IsLastRecord();
}

CmTimeSlice CmArchiveTableReadCursor::SequenceSliceOf(const SmCachedCursor& cursor, const std::string& column,
                                                      const CmTimeSlice& liveSlice, uint64_t liveMetaData)
{
    // The run is looked up by the begin of the cursor's record together with that record's
    // metadata.
    return m_browseSupport->GetSequenceTimeSlice(LiveName(), column, SliceOf(cursor).GetBegin(),
                                                 cursor.m_cursor->GetMetaData(), liveSlice, liveMetaData);
}

CmTimeSlice CmArchiveTableReadCursor::SequenceSliceOf(state_t& state)
{
    const NmCommon::cistring_t& column = state.m_key;
    // The first live record is passed along so that a run can be joined from the last archive into
    // the live table.
    return SequenceSliceOf(state.m_cursor, state.m_name, m_liveCursor->GetFirstTimeSliceOfColumn(column),
                           m_liveCursor->GetFirstMetaDataOfColumn(column));
}

void CmArchiveTableReadCursor::UpdatePosition(state_t& state)
{
    UpdatePosition(state, SliceOf(state.m_cursor));
}

void CmArchiveTableReadCursor::UpdatePosition(state_t& state, const CmTimeSlice& slice)
{
    m_currentTime = slice.GetBegin();
    // The current time has moved already, but while the stored slice still holds it, the slice and
    // its looked-up neighbours remain usable and are kept.
    if (state.m_positioned && Holds(state.m_currentSlice, m_currentTime))
        return;
    state.m_positioned = true;
    state.m_currentSlice = slice;
    // The neighbours belonged to the record just left and have to be looked up again.
    state.m_previousSlice = NoSlice;
    state.m_nextSlice = NoSlice;
}

void CmArchiveTableReadCursor::ClearOtherColumnPositions(const state_t* state)
{
    // Contains counts the end, so a column on a record from 10 to 20 keeps its position at time
    // 20; EnsurePositioned settles that case on reading. With a null `state` no column is spared.
    for (state_t* other : m_byId)
        if (other != state && other->m_positioned && !other->m_currentSlice.Contains(m_currentTime))
            other->m_positioned = false;
}

// Brings a column to the record at `time` before it is read, and answers false when there is none.
// The shared current time is the same afterwards.
bool CmArchiveTableReadCursor::EnsurePositioned(state_t& state, CmTimeStamp time)
{
    // The time lies before the first record the live table has, so the record sought can only be
    // in an archive; dropping the position forces the search below.
    if (IsOnLiveTable(state) && time < state.m_cursor.m_column->GetFirstTimeSlice().GetBegin())
        state.m_positioned = false;
    if (state.m_positioned && Holds(state.m_currentSlice, time))
        return true;
    // A column can stand off the time after MoveLastInternal has set the current time back to the
    // begin of a run in an earlier table. The cursor is still on the right record, so its slice is
    // read again without a search.
    if (state.m_positioned && !state.m_currentSlice.Contains(time))
    {
        state.m_currentSlice = SliceOf(state.m_cursor);
        state.m_previousSlice = NoSlice;
        state.m_nextSlice = NoSlice;
        return true;
    }
    // The search moves the shared time to the begin of the record it finds: for time 15 and a
    // record from 10 to 20 that is 10. Reading one column must not move the others, so 15 is put
    // back below.
    const CmTimeStamp current = m_currentTime;
    state.m_positioned = MoveToInternal(state, time, 0);
    if (state.m_positioned)
    {
        state.m_currentSlice = SliceOf(state.m_cursor);
        state.m_previousSlice = NoSlice;
        state.m_nextSlice = NoSlice;
    }
    m_currentTime = current;
    // Runs after the time is restored and spares no column, not even this one. The nearest record
    // need not contain the time: for time 25 and a record from 10 to 20 the position is dropped
    // here, and the answer is false.
    ClearOtherColumnPositions(nullptr);
    return state.m_positioned;
}

bool CmArchiveTableReadCursor::MoveFirstInternal(state_t& state)
{
    return Wrapped("Error moving table read cursor to first record of column!", 10,
                   [&]
                   {
                       // Tables that overlap in time cannot be walked one after the other, so the
                       // first record is chosen across them.
                       if (!InTimeOrder(state))
                           return MoveMerged(state, ChooseMergedEdge(state, true));
                       const std::string name = SelectFirstTable(state);
                       if (!name.empty())
                       {
                           SwitchTable(state, name);
                           // The name was chosen before the cursor moved, so the table may still
                           // give no record; the column is then left without a position.
                           if (state.m_cursor.m_cursor->MoveFirst())
                           {
                               UpdatePosition(state);
                               ClearOtherColumnPositions(&state);
                               return true;
                           }
                       }
                       state.m_positioned = false;
                       return false;
                   });
}

bool CmArchiveTableReadCursor::MoveLastInternal(state_t& state)
{
    return Wrapped("Error moving archive table read cursor to last record of column!", 11,
                   [&]
                   {
                       if (!InTimeOrder(state))
                           return MoveMerged(state, ChooseMergedEdge(state, false));
                       const std::string name = SelectLastTable(state);
                       if (name.empty())
                       {
                           state.m_positioned = false;
                           return false;
                       }
                       SwitchTable(state, name);
                       if (!state.m_cursor.m_cursor->MoveLast())
                       {
                           state.m_positioned = false;
                           return false;
                       }
                       UpdatePosition(state);
                       // A table of one record may hold only the end of a run that began in an
                       // archive before: the run's begin is the current time.
                       if (state.m_sequence && state.m_cursor.m_column->GetNumberOfRecords(false) == 1)
                       {
                           const bool live = IsOnLiveTable(state);
                           // On the live table the only record is also its first, so it serves as
                           // the live end of the join; for an archive a default slice and 0 are
                           // passed. If the record runs from 50 to 60 and its run began at 30, the
                           // current time becomes 30 while the cursor stays on the record.
                           const CmTimeSlice run = SequenceSliceOf(state.m_cursor, state.m_name,
                                                                   live ? SliceOf(state.m_cursor) : CmTimeSlice(),
                                                                   live ? state.m_cursor.m_cursor->GetMetaData() : 0);
                           if (run.IsValid())
                               m_currentTime = run.GetBegin();
                       }
                       ClearOtherColumnPositions(&state);
                       return true;
                   });
}

bool CmArchiveTableReadCursor::StepInternal(state_t& state, bool next)
{
    return Wrapped(next ? "Error moving archive table read cursor to next record of column!"
                        : "Error moving archive table read cursor to previous record of column!",
                   13,
                   [&]
                   {
                       if (!InTimeOrder(state))
                           return StepMerged(state, next);
                       // No value means the step could not be made inside this table. The search
                       // across tables then takes over from the current time, with mode 3 forward
                       // and mode 1 back.
                       const std::optional<bool> stepped = StepInTable(state, next);
                       return stepped ? *stepped : MoveToInternal(state, m_currentTime, next ? 3 : 1);
                   });
}

// Steps inside the column's current table. An empty answer is not a failure: it tells the caller
// to look in the other tables, either because this one has ended or because the column has no
// position to step from.
std::optional<bool> CmArchiveTableReadCursor::StepInTable(state_t& state, bool next)
{
    if (!state.m_positioned ||
        (IsOnLiveTable(state) && m_currentTime < state.m_cursor.m_column->GetFirstTimeSlice().GetBegin()))
        return std::nullopt;
    // One hold of the column's lock for the step and the slice it reached.
    CmTimeSlice slice;
    if (!state.m_cursor.m_cursor->MoveAndGetTimeSlice(
            [next](CmReadCursor& cursor) { return next ? cursor.MoveNextHeld() : cursor.MovePrevious(); }, slice))
        return std::nullopt; // The end of this table: on into the neighbouring one.
    UpdatePosition(state, slice);
    if (state.m_sequence)
        SequenceAdjustAfterMove(state);
    ClearOtherColumnPositions(&state);
    return true;
}

void CmArchiveTableReadCursor::SequenceAdjustAfterMove(state_t& state)
{
    // A record in the middle of a table cannot be the rest of a run from another table.
    if (!IsAtTableEdge(state.m_cursor))
        return;
    const CmTimeSlice run = SequenceSliceOf(state);
    if (run.IsValid() && run.GetBegin() != m_currentTime)
    {
        // Stepping onto a record from 50 to 60 whose run began at 30 sets the current time to 30.
        // The cursor's record does not hold that time, so the position is dropped and found again
        // at the next read or move.
        state.m_positioned = false;
        m_currentTime = run.GetBegin();
    }
}

bool CmArchiveTableReadCursor::MoveToInternal(state_t& state, CmTimeStamp time, uint32_t mode)
{
    return Wrapped("Error moving archive table read cursor to record of time stamp!", 13,
                   [&]
                   {
                       // Out of time order, one search over the tables gives the result directly,
                       // and the loop below is not used.
                       if (!InTimeOrder(state))
                           return MoveMerged(state, ChooseMerged(state, time, mode, nullptr));
                       // A run that goes on across tables is passed table by table, each round from an
                       // earlier (mode 1) or later (mode 3) time than the last, so that a run over any
                       // number of archives costs no stack.
                       for (;;)
                       {
                           const std::string name = SelectMoveToTable(state, time, mode);
                           if (name.empty())
                               return false;
                           SwitchTable(state, name);
                           // The mode is cast unchanged, so the numbers of movemode_t must agree
                           // with those SelectMoveToTable switches on.
                           if (!state.m_cursor.m_cursor->MoveTo(time, static_cast<movemode_t>(mode)))
                               return false;
                           UpdatePosition(state);
                           bool stepOn = false;
                           if (state.m_sequence && IsAtTableEdge(state.m_cursor))
                           {
                               const CmTimeSlice run = SequenceSliceOf(state);
                               if (run.IsValid() && mode == 1)
                               {
                                   // Mode 1 needs a run that is over by `time`. For time 50, a
                                   // record from 30 to 40 does not do if its run goes on to 60 in
                                   // the next table: the run still holds 50, so the search steps
                                   // further back. For time 60 the run qualifies, and the current
                                   // time becomes 30.
                                   stepOn = !(time > run.GetBegin() && !(time < run.GetEnd()));
                                   if (!stepOn)
                                       m_currentTime = run.GetBegin();
                               }
                               else if (run.IsValid() && mode == 3)
                                   stepOn = !(time < run.GetBegin());
                           }
                           // In mode 3 the test is on the begin: for time 30, a record from 40 to
                           // 50 whose run began at 20 is a continuation and not the next run, so
                           // it is passed over.
                           if (!stepOn)
                           {
                               ClearOtherColumnPositions(&state);
                               return true;
                           }
                           // Tries the neighbouring record of the same table first; another table
                           // is chosen only when this one has ended.
                           const std::optional<bool> stepped = StepInTable(state, mode == 3);
                           if (stepped)
                               return *stepped;
                           // Each round has to get strictly earlier in mode 1 or later in mode 3.
                           // Without this check, tables that keep giving the same record would
                           // hold the loop for ever; an integrity error ends it instead.
                           if (!(mode == 1 ? m_currentTime < time : time < m_currentTime))
                               throw NmError::CmIntegrityError(QM_LOCATION,
                                                               "Archive tables give no record past the time stamp!", 1);
                           // The begin of the record just passed becomes the new starting point,
                           // so the next round selects the table beyond it.
                           time = m_currentTime;
                       }
                   });
}
} // namespace NmDatabase
