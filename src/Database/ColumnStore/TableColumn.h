#pragma once

#include "Database/ColumnStore/ReadCursor.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/ColumnStore/TableColumnState.h"
#include "Database/ColumnStore/WriteCursor.h"
#include "Database/Records/ColumnSummary.h"
#include "Database/Core/ITableColumn.h"

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace NmDatabase
{
class CmColumnBank;

namespace NmInterface
{
class ImTable;
}

// A run of consecutive records that a removal keeps: its first and last record with the block
// each lies in. An invalid first record stands for one not met yet.
struct SmKeptStretch
{
    uint32_t m_firstBlock = 0;
    NmTimeStamp::CmTimeSlice m_firstRecord;
    uint32_t m_lastBlock = 0;
    NmTimeStamp::CmTimeSlice m_lastRecord;
};

// The meta data of a column's first and last committed record, each with whether there is one.
struct SmFirstAndLastMetaData
{
    uint64_t m_lastMetaData = 0;
    bool m_hasLast = false;
    uint64_t m_firstMetaData = 0;
    bool m_hasFirst = false;
};

// A column's state while its directory changes hands in a table split: its suspended cursors
// and how often it was open.
struct SmColumnHandover
{
    std::map<CmReadCursor*, NmTimeStamp::CmTimeStamp> m_readers;
    std::set<CmWriteCursor*> m_writers;
    uint64_t m_openCount = 0;
};

// One column of a table: the object through which the table reads and writes the records of one
// column directory (a column bank). It owns what exists only while the column is in use (the
// index images, the secondary indexes and blocks in use, its runs, its read cursors and its one
// write cursor) and guards it with one re-entrant lock. Each first open of a column checks its
// index files and, when they were not closed cleanly, rebuilds them from what is valid on disk.
// An unexpected failure while the files change is latched as the column's fatal error: until
// HandleFatalError ran, the column and its cursors refuse work, and a last close deletes
// "pindex.idx" so that the next open repairs. Failures are CmTableColumnError with the cause
// inside.
class CmTableColumn : public NmInterface::ImTableColumn
{
public:
    using suspended_readers_t = std::map<CmReadCursor*, NmTimeStamp::CmTimeStamp>;
    using suspended_writers_t = std::set<CmWriteCursor*>;

    // Reads nothing from disk.
    CmTableColumn(NmInterface::ImTable* table, ImTableColumnStorage& storage, ImTimeSpaceAllocator& allocator,
                  const SmServerParameters* settings, CmColumnBank* columnBank,
                  const NmTimeStamp::CmTimeSpan& keepSpan);
    CmTableColumn(const CmTableColumn&) = delete;
    CmTableColumn& operator=(const CmTableColumn&) = delete;
    // Closes as often as the column is open.
    virtual ~CmTableColumn();

    NmTimeStamp::CmTimeSlice GetAdjustedLastTimeSlice() override;
    NmTimeStamp::CmTimeSlice AdjustTimeSlice(const NmTimeStamp::CmTimeSlice& slice, bool includeBuffered) override;
    NmTimeStamp::CmTimeSlice GetFirstCommittedTimeSlice() override;
    NmTimeStamp::CmTimeSlice GetLastCommittedTimeSlice() override;
    NmTimeStamp::CmTimeSlice GetFirstTimeSliceAny() override;
    NmTimeStamp::CmTimeSlice GetLastTimeSliceAny() override;
    NmTimeStamp::CmTimeSlice GetNextCommittedTimeSlice(const NmTimeStamp::CmTimeSlice& slice) override;
    NmTimeStamp::CmTimeSlice GetPreviousCommittedTimeSlice(const NmTimeStamp::CmTimeSlice& slice) override;
    void ReportRecordBeforeLatest(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                                  const NmTimeStamp::CmTimeStamp& latestBegin,
                                  const NmTimeStamp::CmTimeStamp& latestEnd) override;
    void ReportRecordMatchingLatest(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                                    const NmTimeStamp::CmTimeStamp& latestBegin,
                                    const NmTimeStamp::CmTimeStamp& latestEnd) override;
    void ReportWriteWarning(const std::string& text) override;
    bool IsWritable() override;
    std::string GetPath() override;
    void GetEncryption(SmTableEncryption& encryption) override;
    uint32_t GetColumnType() override { return m_columnType; }
    void CloseReadCursor(CmReadCursor* cursor) override;
    NmThread::CmCriticalSection& GetCriticalSection() override { return m_state.m_lock; }
    uint32_t GetSigningAlgorithm() override;
    uint64_t GetNumberOfRecords(bool includeBuffered) override;
    NmTimeStamp::CmTimeSlice GetFirstTimeSlice() override;
    uint64_t GetChangeCount() override;
    NmTimeStamp::CmTimeSlice GetLastTimeSlice() override;
    CmReadCursor* OpenReadCursor(bool includeBuffered) override;
    void GetRecordHashes(std::list<std::list<Signatures::SmTimeRangeEntry>>& hashes) override;
    bool HasOpenEndedRecords() override { return m_columnType == 2 || m_columnType == 3; }
    bool IsActive() override;

    // Begin of the first and end of the last committed record. Code 14 around any failure.
    NmTimeStamp::CmTimeSlice GetTimeSlice();
    // Adds to `files`, under the column's directory, "block" N ".blk" of every block whose time
    // touches `slice`; the directory's entry exists afterwards in any case. Code 15 around any
    // failure.
    void GetDataFiles(const NmTimeStamp::CmTimeSlice& slice, std::map<std::string, std::list<NmFile::CmFile>>& files);
    // What the column bank keeps of the first and last record, also while the column is closed.
    SmColumnSummary GetColumnSummary();
    // The same read from the committed records, stored in the column bank on the way.
    SmColumnSummary ComputeColumnSummary();
    SmFirstAndLastMetaData GetFirstAndLastMetaData();
    // Widens the column bank's time range over the committed records and stores their first and
    // last record information there.
    void SynchronizeColumnBankInformation();
    // Stores the first and last record information of all records, buffered ones included.
    void RefreshFirstAndLastRecordInformation();
    void SetBeginOfLastRecord(const NmTimeStamp::CmTimeStamp& begin);
    void SetEndOfFirstRecord(const NmTimeStamp::CmTimeStamp& end);
    void SetMetaDataOfFirstRecord(uint64_t metaData);
    void SetMetaDataOfLastRecord(uint64_t metaData);
    // From the column bank when asked or closed, else from the committed runs.
    bool IsEmpty(bool askColumnBank);
    bool IsColumnBankEmpty();
    bool HasRecords();
    bool HasBufferedRecords();

    // The first open repairs the index files when they need it and reads the first and last
    // record; later opens only count. Code 10 around any failure.
    void Open(SmRepairInfo& info);
    void Open();
    // The last close closes the cursors and writes the index files.
    void Close();
    // Lets the files go for good; every later state-checked call throws code 0.
    void Deactivate();
    bool IsOpen();
    bool HasFatalError();
    CmWriteCursor* OpenWriteCursor_Internal(uint32_t writeMode);
    CmWriteCursor* OpenWriteCursor() { return OpenWriteCursor_Internal(m_columnType); }
    CmWriteCursor* OpenPlainWriteCursor() { return OpenWriteCursor_Internal(0); }
    void CloseWriteCursor(CmWriteCursor* cursor);
    void OpenCompoundTable();
    void CloseCompoundTable();
    CmColumnBank* GetColumnBank();
    std::string GetName();
    CmTableColumnSlices& GetTimeSlices();
    std::string GetTableName();
    std::string GetLastSignature() const { return m_lastSignature; }
    void SetLastSignature(const std::string& signature) { m_lastSignature = signature; }
    void TakeRecordHashes(const NmTimeStamp::CmTimeSpan& minimumSpan, uint64_t keep,
                          std::list<std::list<Signatures::SmTimeRangeEntry>>& hashes);

    // Whether the primary or the compound index file of the closed column was not closed
    // cleanly (missing, still "OPEN" or unreadable). Code 3 while the column is open.
    bool NeedsRepair();
    // The same test on a column directory without a table column.
    static bool NeedsRepair(ImTimeSpaceAllocator& allocator, ImTableColumnStorage& storage,
                            const SmServerParameters& settings);
    // Rebuilds the index files of the closed column when they need it, or always with `force`;
    // with `thorough` every secondary index is rebuilt from the blocks, and blocks that overlap
    // others in time are deleted. The caller holds the column's lock. Code 9 around any failure,
    // after the column bank's space and time accounting was cleared.
    void Repair(SmRepairInfo& info, bool force, bool thorough);
    // Clears a latched fatal error: the cursors are suspended, the column is repaired and opened
    // again as often as it was open, and the cursors are put back on their records (events 2007
    // and 2009). On failure the latched error stays, event 2008 is posted and code 21 thrown.
    void HandleFatalError();
    // Records added from now on form buffered runs until a commit or a clear. Code 16 around any
    // failure.
    void BeginBufferingRecords();
    // Marks the buffered runs that reach past `limit`, and everything after them, as committed;
    // returns the first record of the oldest run that changed, invalid when none did. Buffering
    // stops in every case. Code 17 around any failure.
    NmTimeStamp::CmTimeSlice CommitRecords(const NmTimeStamp::CmTimeStamp& limit);
    // Removes the buffered records, with `keepRecent` only those up to the latest end less
    // `keep`. Code 25 around any failure.
    void ClearBuffer(const NmTimeStamp::CmTimeSpan& keep, bool keepRecent);
    void ClearBufferIfOpen(const NmTimeStamp::CmTimeSpan& keep, bool keepRecent);
    // Removes buffered records that ended before `limit`: whole blocks where the buffered records
    // end the column, up to the limit otherwise. Code 0 on a deactivated column; code 19 from the
    // cuts.
    void RemoveOutdatedBufferedRecords(const NmTimeStamp::CmTimeStamp& limit);
    // The same, returning the limit lowered to the begin of the block that holds it, so that the
    // table's other columns cut where this one did. CmTableError code 13 around any failure.
    NmTimeStamp::CmTimeStamp RemoveOutdatedBufferedRecordsOnMaster(const NmTimeStamp::CmTimeStamp& limit);
    // The same on an open column only, with nothing returned.
    void RemoveOutdatedBufferedRecordsOnNonMaster(const NmTimeStamp::CmTimeStamp& limit);
    NmTimeStamp::CmTimeSlice GetBufferedTimeSliceContaining(const NmTimeStamp::CmTimeStamp& stamp);
    // The last record of the last run as stored; invalid without a run.
    NmTimeStamp::CmTimeSlice GetLastRecordTimeSlice();
    // The last record's end, or the current time for a column without records.
    NmTimeStamp::CmTimeStamp GetLatestEndTime();
    void SetKeepSpan(const NmTimeStamp::CmTimeSpan& keepSpan) { m_storageData.m_timeSlices.SetKeepSpan(keepSpan); }
    void SwapTimeSlices(CmTableColumnSlices& other);
    // Stretches the first record back to the expansion's begin and the last record on to its end
    // where the expansion reaches past them, in the indexes, the block files and the runs; an
    // empty column gets one record with no data over the expansion. Code 18 around any failure.
    void ExpandTimeSlice(const NmTimeStamp::CmTimeSlice& expansion);
    // Ends an open-ended last record: type 2 with a zero-length record just after it, type 3 by
    // extending it to the end of `slice`. False when there was nothing to end.
    bool CloseOpenEndedRecord(const NmTimeStamp::CmTimeSlice& slice);
    // The type-2 ending of CloseOpenEndedRecord, on an open column only.
    void AppendClosingRecord();
    void AddZeroLengthRecord(const NmTimeStamp::CmTimeStamp& stamp, uint64_t metaData);
    // A zero-length record at `stamp` through `cursor`, unless the column already ends open or
    // later than `stamp`.
    void AppendMarkerRecord(const NmTimeStamp::CmTimeStamp& stamp, CmWriteCursor& cursor);
    // The commit sequence from `stamp` on: its records there go; then a last record that ended
    // after `stamp` becomes open-ended again, else a zero-length record marks `stamp`.
    void TruncateAndMarkFrom(const NmTimeStamp::CmTimeStamp& stamp);
    // Ends the open-ended last record of a commit sequence (type 3) at the end of `target`, or
    // of the record itself for an invalid target, through `cursor` or, when null, a cursor of its
    // own.
    void ExtendOpenEndedRecord(const NmTimeStamp::CmTimeSlice& target, CmWriteCursor* cursor);
    // Empties the column: its block and index files go, empty index files are written and the
    // cursors reopen on the empty column. Code 19 around any failure, which is latched.
    void RemoveAllRecords();
    // Removes the records of the selected kinds (buffered, committed; for types 2 and 3 zero-length
    // ones only with `removeZeroLength`) that lie wholly inside [begin, end]: their bytes leave
    // the block files, their elements the indexes, their counts the runs. For types 2 and 3 a
    // kept zero-length last record inside the slice moves to its end, and a first record that
    // straddles the end is cut to begin there. A slice that ends before it begins changes
    // nothing. Both index files stay "OPEN" for the whole pass, so a crash means repair. Code 19
    // around any failure, which is latched.
    // The bounds are copies: callers pass times of the runs the cut edits.
    void RemoveRecordsInTimeSlice(NmTimeStamp::CmTimeStamp begin, NmTimeStamp::CmTimeStamp end, bool removeBuffered,
                                  bool removeCommitted, bool removeZeroLength);
    void RemoveRecordsInTimeSlice(const NmTimeStamp::CmTimeSlice& slice, bool removeBuffered, bool removeCommitted,
                                  bool removeZeroLength)
    {
        RemoveRecordsInTimeSlice(slice.GetBegin(), slice.GetEnd(), removeBuffered, removeCommitted, removeZeroLength);
    }
    // Deletes the block and index files of a column directory; "config.xml" stays, counted.
    static void DeleteColumnFiles(const std::string& path, ImTimeSpaceAllocator& allocator);
    // Suspends the cursors and lets every file go as the last close does, the index files written,
    // so that the column's directory can be renamed under it. The caller holds the column's lock
    // until FinishHandover. Code 12 around any failure, which is latched.
    void PrepareForHandover(SmColumnHandover& handover);
    // Opens the column again, as often as it was open, from what its directory holds now, and
    // puts the cursors back. Code 10 around a failed open.
    void FinishHandover(SmColumnHandover& handover);
    // Before a split: an open-ended last record is ended at the end of `slice`, so that the
    // archive keeps it closed; true when there was one, and the table that goes on with the
    // column is to start with a continuation record.
    bool PrepareSplit(const NmTimeStamp::CmTimeSlice& slice) { return CloseOpenEndedRecord(slice); }
    // A zero-length record at `stamp` with `metaData`, carrying the column's last state over.
    void AddContinuationRecord(const NmTimeStamp::CmTimeStamp& stamp, uint64_t metaData);

    // Remembers and closes every open cursor; ResumeCursors reopens them and puts each read
    // cursor back on its record when that record survived.
    void SuspendCursors(suspended_readers_t& readers, suspended_writers_t& writers);
    void ResumeCursors(suspended_readers_t& readers, suspended_writers_t& writers);

private:
    void CheckState() const;
    // What the last close lets go of besides the cursors.
    void ReleaseFiles();
    void RecordFatalError(const std::string& location, const char* message, const NmError::CmError& error);
    // A failed first open lets go of what its reads kept.
    void DropImagesIfClosed();
    // Reads the first and last record's time from the indexes.
    void Load();
    void PostColumnEvent(uint32_t eventId, uint32_t severity, const std::string& text);
    // The repair itself, attempted again after overlapping blocks were deleted. "Operation was
    // cancelled!" when the record was cancelled, also after a rebuild that completed.
    void DoRepair(SmRepairInfo& info, bool thorough);
    NmTimeStamp::CmTimeStamp TableEnd();
    // One record with no data through a write cursor of the column's own mode, closed again.
    void AddEmptyRecord(const NmTimeStamp::CmTimeSlice& slice, uint64_t metaData, bool open, bool keepMetaData);
    void AddClosingRecord();
    using moves_t = std::map<uint32_t, std::list<SmBlockMove>>;
    // The cut itself over a column with records, the index files open for writing.
    void CutRecords(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end, bool removeBuffered,
                    bool removeCommitted, bool removeZeroLength);
    // Moves the offsets of the records a compaction moved in their secondary elements.
    void FixMovedRecordOffsets(const NmTimeStamp::CmTimeSlice& moved, const moves_t& moves);
    // Types 2 and 3: the kept zero-length last record inside the slice goes to its end, a first
    // record straddling the end begins there.
    void TrimBoundaryRecords(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                             bool removeZeroLength);
    // The first and last record's time and meta data through a read cursor; invalid slices for
    // none.
    SmColumnSummary ReadFirstAndLastRecord(bool includeBuffered);
    // Buffered records do not outlive the last writer or the last close; a failure is latched.
    void DropBufferedRecords();
    // Index and block objects of the column's own files, outside its maps.
    CmSecondaryTable TemporarySecondary(uint32_t number);
    CmBlock TemporaryBlock(uint32_t number);

    NmInterface::ImTable* m_table;
    CmColumnBank* m_columnBank;
    uint32_t m_columnType;
    SmColumnStorageData m_storageData;
    SmTableColumnState m_state;
    std::list<std::unique_ptr<CmReadCursor>> m_readCursors;
    std::list<std::unique_ptr<CmWriteCursor>> m_writeCursors;
    std::string m_lastSignature;
};
} // namespace NmDatabase
