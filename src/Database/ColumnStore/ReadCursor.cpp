/*
 * Moves a cursor over the records of one table column and reads the record it stands on. Methods
 * run under the column's lock: public ones take it, those named Held or Unlocked expect the caller
 * to hold it. Open must come first and places the cursor on the last record; later moves end in
 * SeekVisible or in a step to a neighbour, skipping buffered records unless the cursor includes
 * them. m_valid tells whether the cursor stands on a record. Errors of the layers below are stored
 * in the column's shared state as a fatal error, which then blocks its cursors.
 */
#include "Database/ColumnStore/ReadCursor.h"

#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/ColumnStore/RecordPrefetch.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/Record.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
// Shared by the moves that take the lock and those whose caller holds it.
constexpr const char* MoveNextFailed = "Error moving read cursor to next record of table column!";
constexpr const char* MoveNextFatal = "Fatal error occurred while moving read cursor to next record of table column!";
constexpr const char* MoveToFailed = "Error moving read cursor to time stamp of record!";
constexpr const char* MoveToFatal =
    "Fatal error occurred while moving read cursor to time stamp of record in table column!";
constexpr const char* GetRecordFailed = "Error getting record!";
constexpr const char* GetRecordFatal = "Fatal error occurred while getting record of read cursor!";

// Callers drop the cursor's position for this one error, a secondary table error with code 2;
// other errors leave m_valid as it was.
bool IsUnopenableIndex(const NmError::CmError& error)
{
    const auto* index = dynamic_cast<const CmSecondaryTableError*>(&error);
    return index != nullptr && index->GetErrorCode() == 2;
}
} // namespace

CmReadCursor::CmReadCursor(SmTableColumnState& state, NmInterface::ImTableColumn& column, SmColumnStorageData& storage)
    : m_state(state)
    , m_column(column)
    , m_data(storage, column)
{
}

// Ends the opens still counted and lets the files go with the last one. The m_active test matters
// after Deactivate, which has released the files but put the count back: without it they would be
// released twice.
CmReadCursor::~CmReadCursor()
{
    for (; m_openCount > 0; --m_openCount)
    {
        NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
        if (m_openCount == 1 && m_active)
        {
            try
            {
                m_valid = m_data.Release(m_valid);
            }
            catch (const NmError::CmError&)
            {
                // The files are let go either way; a destructor has nobody to tell.
            }
        }
    }
}

// Takes the lock before the work and holds it until an error has been recorded and rethrown, so
// the shared fatal error is written under the lock. Methods already holding the lock may call this
// too, which relies on a lock that its owner can take again.
template <class Work>
auto CmReadCursor::Translated(const NmError::SmSourcePlace& place, const char* message, uint32_t code,
                              const char* fatal, const Work& work) -> decltype(work())
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return TranslatedHeld(place, message, code, fatal, work);
}

// Runs the work and gives its errors the caller's message and code, with the cause inside.
// Exceptions outside the CmError family pass through untouched. A null `fatal` means that a
// failure is reported but not stored in the column.
template <class Work>
auto CmReadCursor::TranslatedHeld(const NmError::SmSourcePlace& place, const char* message, uint32_t code,
                                  const char* fatal, const Work& work) -> decltype(work())
{
    try
    {
        return work();
    }
    catch (const CmReadCursorError& error)
    {
        // Cursor errors, such as a failed state check or an error an inner call has translated
        // already, are wrapped without becoming fatal. This handler must stand first for that.
        // When MoveLast fails inside Open, it records the cause and throws code 11; Open then just
        // wraps that in code 5.
        throw CmReadCursorError(NmError::MakeLocation(place), message, code, error);
    }
    catch (const NmError::CmError& error)
    {
        if (IsUnopenableIndex(error))
            m_valid = false;
        // The first fatal error stays: a later one does not replace it, so the original cause
        // remains visible.
        if (fatal != nullptr && !m_state.m_fatalError)
        {
            m_state.NoteChange();
            m_state.m_fatalError = std::make_unique<NmError::CmError>(NmError::MakeLocation(place), fatal, error);
        }
        throw CmReadCursorError(NmError::MakeLocation(place), message, code, error);
    }
}

// The order decides which error is seen: deactivated (0), then fatal (4), then not opened (2). It
// reads the shared fatal error, so the caller must hold the lock.
void CmReadCursor::CheckStateValid() const
{
    if (!m_active)
        throw CmReadCursorError(QM_LOCATION, "Read cursor has been deactivated!", 0);
    if (m_state.m_fatalError)
        throw CmReadCursorError(QM_LOCATION,
                                "Previously occurred fatal error must be dealt with before operating on read cursor!",
                                4, *m_state.m_fatalError);
    if (m_openCount == 0)
        throw CmReadCursorError(QM_LOCATION, "Read cursor has not been opened!", 2);
}

// An open cursor can still stand on no record, for example in an empty column, so the position is
// checked on top of the state.
void CmReadCursor::CheckPositioned(const char* message, uint32_t code) const
{
    CheckStateValid();
    if (!m_valid)
        throw CmReadCursorError(QM_LOCATION, message, code);
}

// Guards steps in both directions, since each starts from the current record. A cursor that has
// lost its position needs MoveFirst, MoveLast or MoveTo before it can step again.
void CmReadCursor::CheckStateValidForMove() const
{
    CheckPositioned("Cannot move to previous record of invalid read cursor!", 1);
}

// The first open takes the files and goes to the last record; further ones are only counted. An
// empty column is no error: MoveLast returns false and the cursor is open without a position.
void CmReadCursor::Open(bool includeBuffered)
{
    Translated(QM_PLACE, "Error opening read cursor!", 5, "Fatal error occurred while opening a read cursor!",
               [&]
               {
                   if (!m_active)
                       throw CmReadCursorError(QM_LOCATION, "Read cursor has been deactivated!", 0);
                   if (m_state.m_fatalError)
                       throw CmReadCursorError(
                           QM_LOCATION,
                           "Previously occurred fatal error must be dealt with before opening a read cursor!", 4,
                           *m_state.m_fatalError);
                   // A nested open keeps the current position and the first open's choice about
                   // buffered records; its own argument is ignored.
                   if (m_openCount > 0)
                   {
                       ++m_openCount;
                       return;
                   }
                   m_data.OpenReadOnly();
                   // Must be set before MoveLast, whose state check refuses a count of 0.
                   m_openCount = 1;
                   m_valid = false;
                   m_includeBuffered = includeBuffered;
                   try
                   {
                       MoveLast();
                   }
                   catch (...)
                   {
                       // Takes the count back to 0 and releases the files, so a failed open leaves
                       // nothing to close.
                       Close(false);
                       throw;
                   }
               });
}

// Lets the files go with the last open only. With reopenLater the close is remembered for Reopen:
// two opens closed that way leave an open count of 0 and 2 pending reopens. A close without an
// open does nothing and leaves no pending reopen either.
void CmReadCursor::Close(bool reopenLater)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (m_openCount == 0)
        return;
    // The count goes down even when letting the files go fails.
    const bool last = m_openCount == 1 && m_active;
    --m_openCount;
    m_pendingReopens += reopenLater ? 1 : 0;
    // Release is given the present validity and answers the one to keep.
    if (last)
        m_valid = m_data.Release(m_valid);
}

// Releases the files at once but leaves the cursor's users their opens: with 2 opens the count
// drops to 0 and is put back to 2, so their later Close calls still count down properly.
void CmReadCursor::Deactivate()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (!m_active)
        return;
    const uint64_t opens = m_openCount;
    while (m_openCount > 0)
        Close(false);
    m_openCount = opens;
    // Set after the closes, because Close releases the files only while the cursor is active.
    m_active = false;
}

bool CmReadCursor::IsActive()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_active;
}

bool CmReadCursor::IsValid()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_valid;
}

// Repeats the opens that were closed with reopenLater, using the earlier choice about buffered
// records. The first one opens the files and puts the cursor on the last record, not where it
// stood before.
void CmReadCursor::Reopen()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    while (m_pendingReopens > 0)
    {
        try
        {
            Open(m_includeBuffered);
        }
        catch (const CmReadCursorError&)
        {
            // A failed reopen is not thrown: the cursor turns inactive, which IsActive shows and
            // later operations report with code 0. The pending reopens become the open count, so
            // that the users' closes still match.
            m_active = false;
            m_openCount = m_pendingReopens;
            m_pendingReopens = 0;
            return;
        }
        --m_pendingReopens;
    }
}

// A cursor without a position answers false, whereas one that is closed or deactivated throws.
bool CmReadCursor::IsLastRecord()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    CheckStateValid();
    return m_valid && m_data.IsAtLastRecord(m_includeBuffered);
}

bool CmReadCursor::IsFirstRecord()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    CheckStateValid();
    return m_valid && m_data.IsAtFirstRecord(m_includeBuffered);
}

// Looks at the neighbouring record without moving the cursor. An invalid slice means there is none
// on that side.
NmTimeStamp::CmTimeSlice CmReadCursor::NeighbourSlice(bool next)
{
    CheckPositioned("Read cursor is invalid!", 1);
    if (m_data.IsEmpty())
        return NmTimeStamp::CmTimeSlice();
    const NmTimeStamp::CmTimeSlice slice =
        next ? m_data.GetNextElementTimeSlice() : m_data.GetPreviousElementTimeSlice();
    if (!slice.IsValid() || m_includeBuffered)
        return slice;
    // The neighbour may be buffered, which this cursor must not show, so the column is asked for
    // the committed slice in the same direction.
    const NmTimeStamp::CmTimeSlice committed =
        next ? m_column.GetNextCommittedTimeSlice(slice) : m_column.GetPreviousCommittedTimeSlice(slice);
    return committed.IsValid() ? m_data.AdjustSlice(committed, false) : committed;
}

// The result is assigned after the work succeeded, so an error leaves the caller's slice as it
// was. The same holds for the next, first and last slices.
void CmReadCursor::GetPreviousTimeSlice(NmTimeStamp::CmTimeSlice& slice)
{
    slice = Translated(QM_PLACE, "Error getting time slice of previous record!", 6,
                       "Fatal error occurred while getting time slice of previous record!",
                       [&] { return NeighbourSlice(false); });
}

void CmReadCursor::GetNextTimeSlice(NmTimeStamp::CmTimeSlice& slice)
{
    slice = Translated(QM_PLACE, "Error getting time slice of next record!", 6,
                       "Fatal error occurred while getting time slice of next record!",
                       [&] { return NeighbourSlice(true); });
}

void CmReadCursor::GetFirstTimeSlice(NmTimeStamp::CmTimeSlice& slice)
{
    // Needs an open cursor but no position, as the column answers rather than the current record.
    // The null fatal text keeps a failure here from blocking the column.
    slice = Translated(QM_PLACE, "Error getting time slice of first record!", 6, nullptr,
                       [&]
                       {
                           CheckStateValid();
                           return m_includeBuffered ? m_column.GetFirstTimeSliceAny()
                                                    : m_column.GetFirstCommittedTimeSlice();
                       });
}

void CmReadCursor::GetLastTimeSlice(NmTimeStamp::CmTimeSlice& slice)
{
    slice =
        Translated(QM_PLACE, "Error getting time slice of last record!", 6, nullptr,
                   [&]
                   {
                       CheckStateValid();
                       return m_includeBuffered ? m_column.GetLastTimeSliceAny() : m_column.GetLastCommittedTimeSlice();
                   });
}

void CmReadCursor::GetTimeSlice(NmTimeStamp::CmTimeSlice& slice)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    slice = TimeSliceHeld();
}

NmTimeStamp::CmTimeSlice CmReadCursor::TimeSliceHeld() const
{
    CheckPositioned("Cannot get time slice of invalid read cursor!", 6);
    return m_data.AdjustSlice(m_data.GetTimeSliceAt(), m_includeBuffered);
}

// True when a record covers the time; only then is its read added to the plan, if one was passed.
bool CmReadCursor::PlaceAtHeld(const NmTimeStamp::CmTimeStamp& time, bool& placed, CmRecordPrefetch* prefetch)
{
    if (PlaceHeld(time, placed) == nullptr)
        return false;
    if (prefetch != nullptr)
        PlanRecordReadHeld(*prefetch);
    return true;
}

// Finds the record covering a time, or null. With `placed` false it seeks; with true it trusts the
// cursor's position and only tests the current record, which saves the seek on a repeated call.
// The pointer refers to the cursor's data, so use it under the same hold and before the next move.
const SmSecondaryTableElement* CmReadCursor::PlaceHeld(const NmTimeStamp::CmTimeStamp& time, bool& placed)
{
    SmNearest at;
    if (placed)
    {
        // An earlier placement found no record at all.
        if (!m_valid)
            return nullptr;
        // TimeSliceHeld, with its position check made just above.
        CheckStateValid();
        at.element = &m_data.Current();
        at.slice = m_data.AdjustSlice(at.element->GetTimeSlice(), m_includeBuffered);
    }
    else
    {
        const bool moved =
            TranslatedHeld(QM_PLACE, MoveToFailed, 14, MoveToFatal, [&] { return MoveToUnlocked(time, Nearest, &at); });
        // A nearest move succeeds exactly when it leaves the cursor on a record, the one of
        // `at`, with the state it checked first unchanged.
        placed = true;
        if (!moved)
            return nullptr;
    }
    // The nearest record need not cover the time: with records 10..20 and 30..40, time 25 lands on
    // one of them but lies in neither.
    return at.slice.Contains(time) ? at.element : nullptr;
}

uint64_t CmReadCursor::GetMetaData()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    CheckPositioned("Error getting meta data of record of invalid read cursor!", 8);
    return m_data.GetMetaDataAt();
}

// Moves the cursor as a side effect, and answers 0 when there is no first record.
uint64_t CmReadCursor::GetMetaDataOfFirstRecord()
{
    return MoveFirst() ? GetMetaData() : 0;
}

uint32_t CmReadCursor::GetNumberOfSubRecords()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    CheckPositioned("Error getting number of sub records in record of invalid read cursor!", 9);
    return m_data.GetNumberOfSubRecordsAt();
}

// Holds the lock across both calls, so no other thread can move the cursor between the move and
// the count. If the move finds no record, the position check of the second call throws code 9.
uint32_t CmReadCursor::MoveToAndGetNumberOfSubRecords(const NmTimeStamp::CmTimeStamp& time, movemode_t mode)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    MoveTo(time, mode);
    return GetNumberOfSubRecords();
}

uint64_t CmReadCursor::GetFileSize()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return FileSizeHeld();
}

uint64_t CmReadCursor::FileSizeHeld() const
{
    CheckPositioned("Cannot get file size of invalid read cursor!", 1);
    return m_data.GetRecordSize();
}

void CmReadCursor::GetRecord(CmRecord& record)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    ReadRecordHeld(record, nullptr);
}

void CmReadCursor::ReadRecordHeld(CmRecord& record, const CmRecordPrefetch* prefetched)
{
    TranslatedHeld(QM_PLACE, GetRecordFailed, 15, GetRecordFatal,
                   [&]
                   {
                       CheckPositioned("Read cursor is invalid!", 1);
                       m_data.GetRecord(record, prefetched);
                       FinishRecordHeld(record);
                   });
}

// Leaves out the position check, which the placement has covered. False means the data was not
// read but its read was put in the plan; the record is then not finished.
bool CmReadCursor::ReadPlacedRecordHeld(const SmSecondaryTableElement& element, CmRecord& record,
                                        CmRecordPrefetch& plan)
{
    return TranslatedHeld(QM_PLACE, GetRecordFailed, 15, GetRecordFatal,
                          [&]
                          {
                              if (!m_data.GetRecordOrPlan(element, record, plan))
                                  return false;
                              FinishRecordHeld(record);
                              return true;
                          });
}

// Each successful read passes through here once. Running it twice would decrypt data that is
// already plain.
void CmReadCursor::FinishRecordHeld(CmRecord& record)
{
    record.SetTimeSlice(m_data.AdjustSlice(record.GetTimeSlice(), m_includeBuffered));
    DecryptRecordIfEncrypted(record);
}

void CmReadCursor::PlanRecordRead(CmRecordPrefetch& prefetch)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    PlanRecordReadHeld(prefetch);
}

void CmReadCursor::PlanRecordReadHeld(CmRecordPrefetch& prefetch) const
{
    // The same conditions as CheckPositioned, but silent: planning is optional, and the read
    // itself reports a bad state.
    if (m_active && !m_state.m_fatalError && m_openCount > 0 && m_valid)
        m_data.PlanRecordRead(prefetch);
}

// The record passed in may have been deleted and replaced, so the caller must go on with the
// returned pointer.
CmRecord* CmReadCursor::GetRecordReusing(CmRecord* record)
{
    GetRecordReplacing(record);
    return record;
}

void CmReadCursor::GetRecordReplacing(CmRecord*& record)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    GetRecordReplacingHeld(record, nullptr);
}

void CmReadCursor::GetRecordReplacing(CmRecord*& record, const CmRecordPrefetch* prefetched)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    GetRecordReplacingHeld(record, prefetched);
}

void CmReadCursor::GetRecordReplacingHeld(CmRecord*& record, const CmRecordPrefetch* prefetched)
{
    const uint64_t size = FileSizeHeld();
    // A null record or one too small is replaced. A capacity of 100 serves a record of 80 bytes,
    // but for 120 a new one is made.
    if (record != nullptr && record->GetMaximumDataSize() >= size)
    {
        ReadRecordHeld(*record, prefetched);
        return;
    }
    // The caller's record stays its own until the read succeeded.
    auto replacement = std::make_unique<CmRecord>(size, 0);
    ReadRecordHeld(*replacement, prefetched);
    // The old record is deleted here, so it must have been allocated with new; the caller owns the
    // new one from now on.
    delete record;
    record = replacement.release();
}

// Places the cursor and reads in one hold of the lock. Uncovered means no record holds the time;
// Planned means the read still has to be done from the plan. In both cases `placed` is true
// afterwards, so a repeated call skips the seek.
CmReadCursor::EmPlacedRead CmReadCursor::PlaceAndReadHeld(const NmTimeStamp::CmTimeStamp& time, bool& placed,
                                                          CmRecord*& record, CmRecordPrefetch& plan)
{
    const SmSecondaryTableElement* covering = PlaceHeld(time, placed);
    if (covering == nullptr)
        return EmPlacedRead::Uncovered;
    // Covered means positioned with the state checked, under this same hold: the read's checks
    // (FileSizeHeld, ReadRecordHeld) would find the same. The element the placement found, the
    // current one, serves the size and the read.
    const SmSecondaryTableElement element = *covering;
    // The record's size is the distance between its offsets: 100 to 180 gives 80 bytes.
    const uint64_t size = element.m_endOffset - element.m_startOffset;
    if (record != nullptr && record->GetMaximumDataSize() >= size)
        return ReadPlacedRecordHeld(element, *record, plan) ? EmPlacedRead::Read : EmPlacedRead::Planned;
    // The caller's record stays its own unless the read was made.
    auto replacement = std::make_unique<CmRecord>(size, 0);
    if (!ReadPlacedRecordHeld(element, *replacement, plan))
        return EmPlacedRead::Planned;
    delete record;
    record = replacement.release();
    return EmPlacedRead::Read;
}

void CmReadCursor::DecryptRecordIfEncrypted(CmRecord& record)
{
    SmTableEncryption encryption;
    m_column.GetEncryption(encryption);
    // Algorithm 0 means the column is not encrypted, and an empty record has nothing to decrypt.
    if (encryption.m_encryptionAlgorithm == 0 || record.GetSize() == 0)
        return;
    CmRecord decrypted(0, 0);
    record.DecryptRecord(encryption.m_password, decrypted, encryption.m_encryptionAlgorithm,
                         encryption.m_sizeToEncrypt);
    // Swapped in after decryption succeeded, so an error does not get as far as replacing the
    // record.
    record.Swap(decrypted);
}

// Callers pass the column's first or last slice. An invalid one means there is no such record,
// which clears the position and returns false instead of throwing.
bool CmReadCursor::MoveToSlice(const NmTimeStamp::CmTimeSlice& slice)
{
    if (!slice.IsValid())
    {
        m_valid = false;
        return false;
    }
    return MoveToUnlocked(slice.GetBegin(), Nearest);
}

bool CmReadCursor::MoveFirst()
{
    return Translated(QM_PLACE, "Error moving read cursor to first record of table column!", 10,
                      "Fatal error occurred while moving read cursor to first record of table column!",
                      [&]
                      {
                          CheckStateValid();
                          return MoveToSlice(m_includeBuffered ? m_column.GetFirstTimeSliceAny()
                                                               : m_column.GetFirstCommittedTimeSlice());
                      });
}

bool CmReadCursor::MoveLast()
{
    return Translated(QM_PLACE, "Error moving read cursor to last record of table column!", 11,
                      "Fatal error occurred while moving read cursor to last record of table column!",
                      [&]
                      {
                          CheckStateValid();
                          return MoveToSlice(m_includeBuffered ? m_column.GetLastTimeSliceAny()
                                                               : m_column.GetLastCommittedTimeSlice());
                      });
}

// Steps to the next record the cursor may show. Take A committed, B and C buffered, D committed:
// from A the step lands on B and then jumps to D. Without D it goes back to A and returns false.
bool CmReadCursor::MoveNextUnlocked(bool includeBuffered)
{
    CheckStateValidForMove();
    if (m_data.IsEmpty())
    {
        m_valid = false;
        return false;
    }
    // At the end of the column m_valid is left alone, so false here does not mean the position is
    // lost.
    if (!m_data.MoveNext())
        return false;
    const NmTimeStamp::CmTimeSlice slice = m_data.GetTimeSliceAt();
    if (!includeBuffered && m_data.IsBuffered(slice))
    {
        const NmTimeStamp::CmTimeSlice next = m_column.GetNextCommittedTimeSlice(slice);
        if (!next.IsValid())
        {
            // Undoes the step. It passes true so that the way back takes the plain neighbour and
            // does not start another search for committed records.
            MovePreviousUnlocked(true);
            return false;
        }
        return MoveToUnlocked(next.GetBegin(), Nearest);
    }
    m_valid = true;
    return true;
}

// Mirrors MoveNextUnlocked: a buffered record is skipped towards the previous committed one, and
// with none there the step is undone.
bool CmReadCursor::MovePreviousUnlocked(bool includeBuffered)
{
    CheckStateValidForMove();
    if (m_data.IsEmpty())
    {
        m_valid = false;
        return false;
    }
    if (!m_data.MovePrevious())
        return false;
    const NmTimeStamp::CmTimeSlice slice = m_data.GetTimeSliceAt();
    if (!includeBuffered && m_data.IsBuffered(slice))
    {
        const NmTimeStamp::CmTimeSlice previous = m_column.GetPreviousCommittedTimeSlice(slice);
        if (!previous.IsValid())
        {
            MoveNextUnlocked(true);
            return false;
        }
        return MoveToUnlocked(previous.GetBegin(), Nearest);
    }
    m_valid = true;
    return true;
}

bool CmReadCursor::MoveNext()
{
    return Translated(QM_PLACE, MoveNextFailed, 13, MoveNextFatal, [&] { return MoveNextUnlocked(m_includeBuffered); });
}

bool CmReadCursor::MoveNextHeld()
{
    return TranslatedHeld(QM_PLACE, MoveNextFailed, 13, MoveNextFatal,
                          [&] { return MoveNextUnlocked(m_includeBuffered); });
}

// Follows the rules of TranslatedHeld but has its own handlers, because the fatal text depends on
// whether a secondary index caused the error.
bool CmReadCursor::MovePrevious()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        return MovePreviousUnlocked(m_includeBuffered);
    }
    catch (const CmReadCursorError& error)
    {
        throw CmReadCursorError(QM_LOCATION, "Error moving read cursor to previous record of table column!", 12, error);
    }
    catch (const NmError::CmError& error)
    {
        const bool index = dynamic_cast<const CmSecondaryTableError*>(&error) != nullptr;
        if (IsUnopenableIndex(error))
            m_valid = false;
        if (!m_state.m_fatalError)
        {
            m_state.NoteChange();
            m_state.m_fatalError = std::make_unique<NmError::CmError>(
                QM_LOCATION,
                index ? "Fatal error occurred while moving to read cursor previous record of table column!"
                      : "Fatal error occurred while moving read cursor to previous record of table column!",
                error);
        }
        throw CmReadCursorError(QM_LOCATION, "Error moving read cursor to previous record of table column!", 12, error);
    }
}

// Finds the record for a time and, if that one is buffered and the cursor hides such records, the
// closer committed neighbour instead. Returns null and clears the position when there is nothing
// to show.
const SmSecondaryTableElement* CmReadCursor::SeekVisible(const NmTimeStamp::CmTimeStamp& time)
{
    // Validity changes only once the answer is known: an error leaves it as it was.
    const SmSecondaryTableElement* element = m_data.Seek(time);
    if (element == nullptr)
    {
        m_valid = false;
        return nullptr;
    }
    const NmTimeStamp::CmTimeSlice found = element->GetTimeSlice();
    if (m_includeBuffered || !m_data.IsBuffered(found))
    {
        m_valid = true;
        return element;
    }
    const NmTimeStamp::CmTimeSlice previous = m_column.GetPreviousCommittedTimeSlice(found);
    const NmTimeStamp::CmTimeSlice next = m_column.GetNextCommittedTimeSlice(found);
    // The column holds buffered records but no committed one around this place.
    if (!previous.IsValid() && !next.IsValid())
    {
        m_valid = false;
        return nullptr;
    }
    NmTimeStamp::CmTimeStamp target;
    if (!previous.IsValid())
        target = next.GetBegin();
    else if (!next.IsValid())
        target = previous.GetBegin();
    else
    {
        // Distances from the end of the previous record and to the begin of the next. For 10..20
        // and 50..60, time 30 gives 10 and 20 and picks the previous; time 35 gives 15 and 15, and
        // a tie goes to the next. The signed cast makes time 15 a distance of -5 instead of a huge
        // number.
        const int64_t before = static_cast<int64_t>(time.GetTicks() - previous.GetEnd().GetTicks());
        const int64_t after = static_cast<int64_t>(next.GetBegin().GetTicks() - time.GetTicks());
        target = before < after ? previous.GetBegin() : next.GetBegin();
    }
    // A committed record's begin finds that record; seeking on from whatever else it finds
    // would circle for good.
    element = m_data.Seek(target);
    if (element != nullptr && m_data.IsBuffered(element->GetTimeSlice()))
        throw NmError::CmIntegrityError(
            QM_LOCATION, "Time slice of committed record leads to a buffered record in table column!", 1);
    m_valid = element != nullptr;
    return element;
}

// Seeks the nearest record first, then takes at most one step, as the mode asks. If there is no
// record to step to, the result is false while m_valid stays set.
bool CmReadCursor::MoveToUnlocked(const NmTimeStamp::CmTimeStamp& time, movemode_t mode, SmNearest* nearest)
{
    CheckStateValid();
    const SmSecondaryTableElement* element = SeekVisible(time);
    if (element == nullptr)
        return false;
    const NmTimeStamp::CmTimeSlice slice = m_data.AdjustSlice(element->GetTimeSlice(), m_includeBuffered);
    // Filled before the step, so it describes the cursor's final place only in Nearest mode.
    if (nearest != nullptr)
        *nearest = {slice, element};
    switch (mode)
    {
    case Before:
        // Wants a record that has ended by the time. For 10..20, time 15 steps back but 20 stays,
        // since the end is not part of the slice. The test for the begin covers slices of zero
        // length: for 10..10, time 10 still steps back.
        if (time == slice.GetBegin() || time < slice.GetEnd())
            return MovePreviousUnlocked(m_includeBuffered);
        break;
    case AtOrBefore:
        // A record that holds the time is good enough; only one beginning later is left, such as
        // 10..20 for time 5.
        if (time < slice.GetBegin())
            return MovePreviousUnlocked(m_includeBuffered);
        break;
    case After:
        // Wants a record beginning later than the time: for 10..20, time 10 already steps on,
        // while time 5 stays.
        if (!(time < slice.GetBegin()))
            return MoveNextUnlocked(m_includeBuffered);
        break;
    case AtOrAfter:
        // Steps on once the record has ended: for 10..20, time 15 stays and 20 moves. A
        // zero-length record beginning exactly at the time is kept.
        if (!(time == slice.GetBegin()) && !(time < slice.GetEnd()))
            return MoveNextUnlocked(m_includeBuffered);
        break;
    default: break;
    }
    return m_valid;
}

bool CmReadCursor::MoveTo(const NmTimeStamp::CmTimeStamp& time, movemode_t mode)
{
    return Translated(QM_PLACE, MoveToFailed, 14, MoveToFatal, [&] { return MoveToUnlocked(time, mode); });
}

// The same move for callers that hold the lock, with the same messages and code as MoveTo.
bool CmReadCursor::MoveToHeld(const NmTimeStamp::CmTimeStamp& time, movemode_t mode)
{
    return TranslatedHeld(QM_PLACE, MoveToFailed, 14, MoveToFatal, [&] { return MoveToUnlocked(time, mode); });
}

// One hold of the lock ties the slice to this move. If no record was found, GetTimeSlice throws
// code 6 and the caller's slice stays unchanged.
void CmReadCursor::MoveToAndGetTimeSlice(NmTimeStamp::CmTimeSlice& slice, const NmTimeStamp::CmTimeStamp& time,
                                         movemode_t mode)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    MoveTo(time, mode);
    GetTimeSlice(slice);
}
} // namespace NmDatabase
