/*
 * Stands in for the database behind the server, driven and observed through a script that the test
 * shares with it. An operation of the facade or of the read cursor passes its name to the script,
 * which logs it and throws if a failure is set for that name; otherwise the operation goes on to a
 * fixed answer or one taken from the public fields. Failures can be set and cleared while other
 * threads call, because the script locks itself. The public fields have no lock, so a test should
 * fill them before such threads start.
 */
#pragma once

#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/ColumnStore/RepairQueue.h"
#include "Database/Records/BankStatus.h"
#include "Database/Records/IDatabaseFacade.h"
#include "Database/Records/Record.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Database/Core/IServerTableReadCursor.h"
#include "Database/Core/Sticker.h"
#include "Database/Core/ITableWriteCursor.h"

#include "Primitives/Common/Error.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A database for tests of the server and the client: every operation records its name, gives an
// empty result and throws the error scripted for it. The script outlives the facade, so a test
// also sees the facade's destruction ("~") and the calls of the background threads.
namespace NmTestSupport
{
// Holds the log of calls and the failures, both keyed by the plain operation name and both under
// one mutex. Names are not checked: a failure set for a name that no operation records simply
// never happens, so spell it as the operation's QM_SCRIPTED line does.
class CmDatabaseScript
{
public:
    // The operation throws a copy of `error`, of its own class, from now on.
    template <class Error> void Fail(const std::string& operation, const Error& error)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lambda keeps its own copy with the type Error, so the throw has that type and a
        // catch for it matches, although std::function hides the type in the map. The type is the
        // one the caller's expression has: an error passed through a reference to its base class
        // is thrown as the base. A second Fail for the same name replaces the first.
        m_failures[operation] = [error] { throw error; };
    }

    // Later calls of the operation pass again. The log is not cleared, and a name without a
    // failure is no error.
    void Succeed(const std::string& operation)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failures.erase(operation);
    }

    // The one way into the log. It returns normally when no failure is set, so the code after it
    // in an operation runs on success only.
    void Record(const std::string& operation)
    {
        // A copy of the failure is taken under the lock and called after it is released. Otherwise
        // a Succeed or Fail on another thread could destroy the function while it runs.
        std::function<void()> failure;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Logged before the failure is looked up, so a call that throws is counted like one
            // that succeeds.
            m_calls.push_back(operation);
            const auto found = m_failures.find(operation);
            if (found != m_failures.end())
                failure = found->second;
        }
        if (failure)
            failure();
    }

    // Gives a copy, as a reference would let the caller read the vector while a background thread
    // appends to it. Calls made after the copy are not in it.
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    // Counts exact names: "MoveFirst" does not find the cursor's "Cursor.MoveFirst".
    size_t Count(const std::string& operation) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<size_t>(std::count(m_calls.begin(), m_calls.end(), operation));
    }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<std::string, std::function<void()>> m_failures;
};

// Turns the operation's name into text, so QM_SCRIPTED(OpenTable) records "OpenTable" and a name
// with a dot, as the cursor uses, stays one string. It expects a member m_script in the class
// around it and is undefined at the end so that it does not reach the files that include this
// header.
#define QM_SCRIPTED(name) m_script->Record(#name)

// Most operations ignore their arguments and give an empty answer after recording. Where an
// operation also keeps arguments, the place of its QM_SCRIPTED line decides whether they are kept
// when the scripted failure is thrown: assignments above it survive, those below do not happen.
class CmScriptedDatabaseFacade : public NmDatabase::IDatabaseFacade
{
public:
    explicit CmScriptedDatabaseFacade(std::shared_ptr<CmDatabaseScript> script)
        : m_script(std::move(script))
    {
        // A failure set for "Construct" leaves the constructor, so no facade exists and no "~" is
        // recorded for it.
        QM_SCRIPTED(Construct);
    }
    // Do not set a failure for "~": an exception leaving a destructor ends the process. The
    // facade's own share keeps the script alive during this call.
    ~CmScriptedDatabaseFacade() override { m_script->Record("~"); }

    void RaiseEvent(table_t&, uint32_t eventId, uint32_t, const std::string& text) override
    {
        // Kept before the recording, so the event is in m_raised even if RaiseEvent is scripted to
        // fail.
        m_raised.emplace_back(eventId, text);
        QM_SCRIPTED(RaiseEvent);
    }
    table_ptr_t CreateTable(const std::string&, const NmFile::CmDirectory&, const std::string&, const std::string&,
                            uint32_t, const std::string&) override
    {
        QM_SCRIPTED(CreateTable);
        // The same table is given for creating and for opening, whatever name is asked for.
        return m_table;
    }
    table_ptr_t CreateTableExclusively(const std::string&, const NmFile::CmDirectory&, const std::string&,
                                       const std::string&, uint32_t, const std::string&) override
    {
        QM_SCRIPTED(CreateTableExclusively);
        return m_table;
    }
    table_ptr_t OpenTable(const std::string&) override
    {
        QM_SCRIPTED(OpenTable);
        return m_table;
    }
    write_cursor_t OpenTableWriteCursor(table_t&) override
    {
        QM_SCRIPTED(OpenTableWriteCursor);
        return m_writeCursor;
    }
    read_cursor_ptr_t OpenTableReadCursor(table_t&) override
    {
        QM_SCRIPTED(OpenTableReadCursor);
        return m_readCursor;
    }
    uint64_t OpenTableDumpReader(const std::string&) override
    {
        QM_SCRIPTED(OpenTableDumpReader);
        // Dump readers and writers share this one id, so a test cannot tell the two apart by it.
        return m_dumpId;
    }
    void CloseTable(const table_ptr_t&) override { QM_SCRIPTED(CloseTable); }
    void CheckBanks() override { QM_SCRIPTED(CheckBanks); }
    void CloseTableReadCursor(table_t&, read_cursor_ptr_t) override { QM_SCRIPTED(CloseTableReadCursor); }
    void CloseTableWriteCursor(table_t&, write_cursor_t, bool) override { QM_SCRIPTED(CloseTableWriteCursor); }
    void CloseTableDumpReader(const std::string&, uint64_t) override { QM_SCRIPTED(CloseTableDumpReader); }
    void DropTableDumpWriter(const std::string&, uint64_t) override { QM_SCRIPTED(DropTableDumpWriter); }
    void CloseTableDumpWriter(const std::string&, uint64_t, bool, const std::string&) override
    {
        QM_SCRIPTED(CloseTableDumpWriter);
    }
    uint64_t GetNumberOfChunksInTableDump(const std::string&, uint64_t) override
    {
        QM_SCRIPTED(GetNumberOfChunksInTableDump);
        // Fixed at 0 and independent of m_chunksLeft, which only GetNextChunkOfTableDump uses.
        return 0;
    }
    bool GetNextChunkOfTableDump(const std::string&, uint64_t, NmDatabase::CmChunk&) override
    {
        QM_SCRIPTED(GetNextChunkOfTableDump);
        // With m_chunksLeft at 2 the answers are true, true and then false. The check before the
        // decrement keeps the unsigned counter from wrapping round at 0. A scripted failure throws
        // earlier and uses up no chunk, and the caller's chunk object is never filled.
        if (m_chunksLeft == 0)
            return false;
        --m_chunksLeft;
        return true;
    }
    void PutNextChunkOfTableDump(const std::string&, uint64_t, NmDatabase::CmChunk&) override
    {
        QM_SCRIPTED(PutNextChunkOfTableDump);
    }
    std::vector<std::string> ListBanks() override
    {
        QM_SCRIPTED(ListBanks);
        return {};
    }
    bool HasTables(const std::string&) override
    {
        QM_SCRIPTED(HasTables);
        // A fixed answer: the script can make the operation throw but not answer true. A test that
        // needs another answer can override the operation in a class of its own.
        return false;
    }
    bool BankHasData(const std::string&) override
    {
        QM_SCRIPTED(BankHasData);
        return false;
    }
    void AddBank(const NmDatabase::SmAddBankParameters&) override { QM_SCRIPTED(AddBank); }
    void RemoveBank(const std::string&, bool) override { QM_SCRIPTED(RemoveBank); }
    uint8_t VerifyDirectoryAsBank(const std::string&, bool) override
    {
        QM_SCRIPTED(VerifyDirectoryAsBank);
        return 0;
    }
    bool VerifyDirectoryAsNewBank(const std::string&) override
    {
        QM_SCRIPTED(VerifyDirectoryAsNewBank);
        return false;
    }
    bool VerifyDirectoryExistence(const std::string&) override
    {
        QM_SCRIPTED(VerifyDirectoryExistence);
        return false;
    }
    void SetMasterPasswordOfBank(const std::string&, std::string) override { QM_SCRIPTED(SetMasterPasswordOfBank); }
    bool TriggerArchivingOfBank(const std::string&) override
    {
        QM_SCRIPTED(TriggerArchivingOfBank);
        return false;
    }
    void MakeDirectory(const std::string&) override { QM_SCRIPTED(MakeDirectory); }
    std::vector<std::string> ListDirectories(const std::string&) override
    {
        QM_SCRIPTED(ListDirectories);
        return {};
    }
    std::vector<NmDatabase::SmBankStatus> ListBankStatus() override
    {
        QM_SCRIPTED(ListBankStatus);
        return {};
    }
    std::vector<NmDatabase::SmFilesystemDiskUsage> ListFilesystemDiskUsage() override
    {
        QM_SCRIPTED(ListFilesystemDiskUsage);
        return {};
    }
    NmDatabase::SmBankDiskUsage GetDiskUsageOfBank(const std::string&) override
    {
        QM_SCRIPTED(GetDiskUsageOfBank);
        return {};
    }
    std::list<NmDatabase::SmArchiveProgressInfo> GetArchiveProgressInfo() override
    {
        QM_SCRIPTED(GetArchiveProgressInfo);
        return {};
    }
    NmDatabase::SmRepairProgress GetRepairInfo() override
    {
        QM_SCRIPTED(GetRepairInfo);
        return {};
    }
    void ApplyCertificate(const std::string&) override { QM_SCRIPTED(ApplyCertificate); }
    void ApplyBankDescription(const std::string&, const std::string&) override { QM_SCRIPTED(ApplyBankDescription); }
    void ApplyTableConfiguration(const NmDatabase::SmTableConfiguration&) override
    {
        QM_SCRIPTED(ApplyTableConfiguration);
    }
    void ApplyStorageConfiguration(const std::vector<NmDatabase::SmStorageConfiguration>&) override
    {
        QM_SCRIPTED(ApplyStorageConfiguration);
    }
    std::string GetBankConfiguration(const std::string&) override
    {
        QM_SCRIPTED(GetBankConfiguration);
        return {};
    }
    bool TableHasData(const std::string&) override
    {
        QM_SCRIPTED(TableHasData);
        return false;
    }
    std::vector<NmCommon::cistring_t> ListTableNames(const NmFile::CmDirectory&, bool) override
    {
        QM_SCRIPTED(ListTableNames);
        return {};
    }
    bool DeleteTable(const std::string&, uint16_t) override
    {
        QM_SCRIPTED(DeleteTable);
        return false;
    }
    void MoveTableToOtherBank(const std::string&, const NmFile::CmDirectory&, const std::string&, uint32_t, uint16_t,
                              bool) override
    {
        QM_SCRIPTED(MoveTableToOtherBank);
    }
    std::string EncryptTable(const std::string&, std::string, uint32_t algorithm, uint32_t) override
    {
        // Kept before the recording, so a test can check the algorithm even when EncryptTable is
        // scripted to fail.
        m_algorithm = algorithm;
        QM_SCRIPTED(EncryptTable);
        return {};
    }
    void SignTable(const std::string&, bool) override { QM_SCRIPTED(SignTable); }
    void MoveAllTablesToOtherBank(const NmFile::CmDirectory&, const NmFile::CmDirectory&) override
    {
        QM_SCRIPTED(MoveAllTablesToOtherBank);
    }
    std::string MakeTableArchiveOfOtherTable(const std::string&, const std::string&) override
    {
        QM_SCRIPTED(MakeTableArchiveOfOtherTable);
        return {};
    }
    std::string CreateLocalArchiveOfTable(const std::string&) override
    {
        QM_SCRIPTED(CreateLocalArchiveOfTable);
        return {};
    }
    uint64_t OpenTableDumpWriter(const std::string&) override
    {
        QM_SCRIPTED(OpenTableDumpWriter);
        return m_dumpId;
    }
    std::vector<NmDatabase::SmTableDiskUsage> GetDiskUsageOfTable(const std::string&) override
    {
        QM_SCRIPTED(GetDiskUsageOfTable);
        return {};
    }
    void GetDataFilesOfTable(table_t&, std::list<NmFile::CmFile>&, const NmTimeStamp::CmTimeSlice&) override
    {
        QM_SCRIPTED(GetDataFilesOfTable);
    }
    read_cursor_ptr_t OpenArchiveReadCursor(table_t&) override
    {
        QM_SCRIPTED(OpenArchiveReadCursor);
        return m_readCursor;
    }
    void SetStickers(const std::vector<table_stickers_t>&) override { QM_SCRIPTED(SetStickers); }
    void CreateSticker(const std::string&, const NmDatabase::SmSticker&) override { QM_SCRIPTED(CreateSticker); }
    void UpdateSticker(const std::string&, const NmDatabase::SmSticker&) override { QM_SCRIPTED(UpdateSticker); }
    void DeleteSticker(const std::string&, const std::string&) override { QM_SCRIPTED(DeleteSticker); }
    uint64_t GetStickerSize(const std::string&, const std::string&) override
    {
        QM_SCRIPTED(GetStickerSize);
        return 0;
    }
    NmTimeStamp::CmTimeStamp GetEarliestMediaTime(const std::string&) override
    {
        QM_SCRIPTED(GetEarliestMediaTime);
        return {};
    }
    bool TableExists(const std::string&, bool) override
    {
        QM_SCRIPTED(TableExists);
        return false;
    }
    void AddRecords(table_t&, write_cursor_t, const std::vector<NmDatabase::SmRecordToAdd>& records,
                    const std::vector<NmCommon::cistring_t>& columnIds) override
    {
        // Recorded first, so a scripted failure stores nothing: the column ids and the records
        // remain those of earlier calls.
        QM_SCRIPTED(AddRecords);
        // The ids are replaced by each call, while m_stored grows over all calls. Entries with a
        // null record are skipped, so m_stored can have fewer elements than records were passed.
        m_addedColumnIds = columnIds;
        for (const auto& record : records)
            if (record.m_record != nullptr)
                m_stored.emplace_back(*record.m_record, true);
    }
    bool IsBankMasterPasswordValid(const std::string& bankPath, const std::string& password) override
    {
        // Both texts are kept in the order path, password, and before the recording, so they can
        // be checked after a scripted failure too.
        m_texts = {bankPath, password};
        QM_SCRIPTED(IsBankMasterPasswordValid);
        return false;
    }
    NmCommon::cistring_t GetColumnIdOfTableWriteCursor(table_t&, write_cursor_t,
                                                       const NmCommon::cistring_t& columnName) override
    {
        QM_SCRIPTED(GetColumnIdOfTableWriteCursor);
        // The id is made from the name, so a column "Speed" gets "#Speed". A test can thus read in
        // m_addedColumnIds which columns the records were meant for.
        return NmCommon::cistring_t("#" + columnName.str());
    }
    std::string GetNameOfTable(table_t&) override
    {
        QM_SCRIPTED(GetNameOfTable);
        return m_tableName;
    }
    std::string GetDescriptionOfTable(table_t&) override
    {
        QM_SCRIPTED(GetDescriptionOfTable);
        return {};
    }
    write_cursor_t OpenWriteCursorOfTable(table_t&) override
    {
        QM_SCRIPTED(OpenWriteCursorOfTable);
        return m_writeCursor;
    }
    uint32_t GetTypeOfColumn(table_t&, const NmCommon::cistring_t&) override
    {
        QM_SCRIPTED(GetTypeOfColumn);
        return 0;
    }
    void SetMetaDataOfTable(table_t&, const std::string&, const std::string&) override
    {
        QM_SCRIPTED(SetMetaDataOfTable);
    }
    std::string GetMetaDataOfTable(table_t&, const std::string&) override
    {
        QM_SCRIPTED(GetMetaDataOfTable);
        return {};
    }
    std::string GetArchiveSourceOfTable(table_t&) override
    {
        QM_SCRIPTED(GetArchiveSourceOfTable);
        return {};
    }
    NmDatabase::SmTableBankCacheInformation GetConfigurationOfTable(const std::string&) override
    {
        QM_SCRIPTED(GetConfigurationOfTable);
        return {};
    }
    std::list<std::string> ListColumnNames(table_t&) override
    {
        QM_SCRIPTED(ListColumnNames);
        return {};
    }
    void BeginBufferingRecordsOfTable(table_t&) override { QM_SCRIPTED(BeginBufferingRecordsOfTable); }
    void ClearBufferOfTable(table_t&, bool) override { QM_SCRIPTED(ClearBufferOfTable); }
    void CommitRecordsOfTable(table_t&, const NmTimeStamp::CmTimeStamp&) override { QM_SCRIPTED(CommitRecordsOfTable); }
    void BreakSequenceOfTable(table_t&, const NmTimeStamp::CmTimeStamp&) override { QM_SCRIPTED(BreakSequenceOfTable); }
    void GetTimeRangesOfColumn(table_t&, const NmCommon::cistring_t&, bool, time_slices_t&, bool&) override
    {
        // This variant leaves the caller's slices and flag as they came in; m_ranges and m_found
        // serve the two operations after it.
        QM_SCRIPTED(GetTimeRangesOfColumn);
    }
    void GetTimeRangesOfColumnInTimeRange(table_t&, const NmCommon::cistring_t&, bool, const NmTimeStamp::CmTimeSlice&,
                                          time_slices_t& ranges, bool& found) override
    {
        QM_SCRIPTED(GetTimeRangesOfColumnInTimeRange);
        // Assigned and not appended, so slices the caller already held are replaced. After a
        // scripted failure they remain as they were.
        ranges = m_ranges;
        found = m_found;
    }
    void GetTimeRangesOfColumnExt(table_t&, const NmCommon::cistring_t&, time_slices_t& ranges,
                                  time_slices_t& companions, bool& found) override
    {
        QM_SCRIPTED(GetTimeRangesOfColumnExt);
        ranges = m_ranges;
        companions = m_companions;
        found = m_found;
    }

    bool DoPeriodicWork() override
    {
        QM_SCRIPTED(DoPeriodicWork);
        return true;
    }
    // Called by the server's timer at its own pace: not part of any script.
    void FlushRecords() override {}
    void RepairBlocking() override { QM_SCRIPTED(RepairBlocking); }
    void CancelRepair() override { QM_SCRIPTED(CancelRepair); }
    NmTimeStamp::CmTimeSpan RunScheduledArchiving() override
    {
        QM_SCRIPTED(RunScheduledArchiving);
        return NmTimeStamp::CmTimeSpan(0, 1, 0, 0);
    }
    // Recorded as "DeleteTableTask", because the other DeleteTable overload already uses the plain
    // name and the two could not be counted or failed separately otherwise.
    void DeleteTable(const NmDatabase::IDeleteTaskQueue::SmDeleteTaskData&) override { QM_SCRIPTED(DeleteTableTask); }
    void ArchivingBegun(const NmFile::CmDirectory&, const NmFile::CmDirectory&) override
    {
        QM_SCRIPTED(ArchivingBegun);
    }
    void ArchivingCompleted(const NmFile::CmDirectory&, const NmFile::CmDirectory&) override
    {
        QM_SCRIPTED(ArchivingCompleted);
    }
    void ArchiveTable(NmDatabase::ImArchiveProgressCallback&,
                      const NmDatabase::IArchiveTaskQueue::ArchiveTaskData&) override
    {
        QM_SCRIPTED(ArchiveTable);
    }

    // What GetNameOfTable answers.
    std::string m_tableName = "Table";
    // What the opens answer; an internal write-cursor column id is the name after "#".
    table_ptr_t m_table;
    // Both the table and the archive open give this same cursor, so readers opened one after the
    // other share its position until one of them moves to the first record.
    read_cursor_ptr_t m_readCursor;
    // Passed back by both ways of opening a write cursor. The facade never looks behind the
    // pointer, so any value a test can recognise will do.
    write_cursor_t m_writeCursor = nullptr;
    uint64_t m_dumpId = 0;
    // Chunks the dump reader still gives.
    uint64_t m_chunksLeft = 0;
    // Arguments seen last.
    uint32_t m_algorithm = 0;
    std::vector<NmCommon::cistring_t> m_addedColumnIds;
    std::vector<std::string> m_texts;
    // Collects the events in the order raised, as pairs of id and text; unlike the arguments seen
    // last, earlier ones are kept.
    std::vector<std::pair<uint32_t, std::string>> m_raised;
    // What the time-range operations answer.
    time_slices_t m_ranges;
    // Given by GetTimeRangesOfColumnExt alone, next to m_ranges.
    time_slices_t m_companions;
    bool m_found = false;
    // Deep copies of the records added, in order.
    std::vector<NmDatabase::CmRecord> m_stored;

private:
    // Shared with the test, so the log can still be read after the facade is gone.
    std::shared_ptr<CmDatabaseScript> m_script;
};

// A read cursor of the database whose every operation records "Cursor." and its name, answers
// true or nothing, and throws what the script holds for that name.
class CmScriptedReadCursor : public NmDatabase::ImServerTableReadCursor
{
public:
    // Give it the facade's script to have the calls of both in one log and in their true order.
    explicit CmScriptedReadCursor(std::shared_ptr<CmDatabaseScript> script)
        : m_script(std::move(script))
    {
    }
    // Records nothing, unlike the facade's destructor, so the log does not show when a cursor goes
    // away.
    ~CmScriptedReadCursor() override = default;

    NmTimeStamp::CmTimeStamp GetCurrentTimeStamp() override
    {
        QM_SCRIPTED(Cursor.GetCurrentTimeStamp);
        return {};
    }
    uint32_t GetColumnId(const NmCommon::cistring_t&) override
    {
        QM_SCRIPTED(Cursor.GetColumnId);
        // The same id for every column, so the cursor cannot tell columns apart, and the other
        // operations ignore the ids they are given.
        return 7;
    }
    bool MoveFirst(uint32_t) override
    {
        QM_SCRIPTED(Cursor.MoveFirst);
        m_position = 0;
        // Without records the move succeeds; with an empty vector it fails, as there is no first
        // record.
        return m_records == nullptr || !m_records->empty();
    }
    bool MoveLast(uint32_t) override
    {
        QM_SCRIPTED(Cursor.MoveLast);
        // The position stays where it is, here as in MovePrevious and MoveTo. With records set,
        // GetRecords therefore still gives the one that MoveFirst and MoveNext reached.
        return true;
    }
    bool MovePrevious(uint32_t) override
    {
        QM_SCRIPTED(Cursor.MovePrevious);
        return true;
    }
    bool MoveNext(uint32_t) override
    {
        QM_SCRIPTED(Cursor.MoveNext);
        // Without records the position is not advanced, as the second half is skipped. With two
        // records, MoveFirst stands at 0, the first MoveNext moves to 1 and answers true, and the
        // second moves to 2 and answers false. Start with MoveFirst, or the first MoveNext passes
        // over record 0.
        return m_records == nullptr || ++m_position < m_records->size();
    }
    bool MoveTo(uint32_t, const NmTimeStamp::CmTimeStamp&, uint32_t) override
    {
        QM_SCRIPTED(Cursor.MoveTo);
        return true;
    }
    NmTimeStamp::CmTimeSlice GetTimeSlice(uint32_t) override
    {
        QM_SCRIPTED(Cursor.GetTimeSlice);
        return {};
    }
    uint64_t GetNumberOfSubRecords(uint32_t) override
    {
        QM_SCRIPTED(Cursor.GetNumberOfSubRecords);
        return 0;
    }
    // With records: the current one into every request, reusing a record that is big enough.
    void GetRecords(const std::vector<uint32_t>&, std::vector<NmDatabase::SmRecordRequest>& requests) override
    {
        QM_SCRIPTED(Cursor.GetRecords);
        // Past the last record, as after a MoveNext that answered false, the requests are left
        // untouched.
        if (m_records == nullptr || m_position >= m_records->size())
            return;
        const NmDatabase::CmRecord& current = (*m_records)[m_position];
        for (auto& request : requests)
        {
            // A record is refilled in place if its allocated size is enough and the current one
            // has no sub-records, which the three setters below would not carry over. For a
            // current record size of 80, an allocated size of 100 is reused and one of 60 is
            // replaced. Reuse keeps the caller's pointer to the record valid.
            if (request.m_record != nullptr && request.m_record->GetAllocatedSize() >= current.GetRecordSize() &&
                current.GetNumberOfSubRecords() == 0)
            {
                request.m_record->SetData(current.GetSize(), current.GetData());
                request.m_record->SetTimeSlice(current.GetTimeSlice());
                request.m_record->SetMetaData(current.GetMetaData());
            }
            else
            {
                // The request owns its record through a plain pointer, so it must have come from
                // new; a null one may be deleted without effect. Pointers the caller kept to the
                // old record are dangling afterwards, and the new record is the caller's to
                // delete.
                delete request.m_record;
                request.m_record = new NmDatabase::CmRecord(current, true);
            }
        }
    }
    uint32_t GetColumnType(uint32_t) override
    {
        QM_SCRIPTED(Cursor.GetColumnType);
        return 0;
    }
    void GetColumnNamesOfType(uint32_t, std::list<std::string>&) override { QM_SCRIPTED(Cursor.GetColumnNamesOfType); }
    // The five operations from here on bypass the script: they appear in no log and cannot be made
    // to fail. The cursor reports itself open and active even after Close or Deactivate.
    void Deactivate() override {}
    bool IsOpen() override { return true; }
    bool IsActive() override { return true; }
    std::list<NmDatabase::NmInterface::ImTableColumn*> Close() override { return {}; }
    void Open(const std::map<NmCommon::cistring_t, NmDatabase::NmInterface::ImTableColumn*>&) override {}

    // Records to move over and read; none: every move succeeds and nothing is read.
    const std::vector<NmDatabase::CmRecord>* m_records = nullptr;

private:
    std::shared_ptr<CmDatabaseScript> m_script;
    // An index into m_records, set by MoveFirst and advanced by MoveNext. It may reach the size of
    // the vector or go beyond it, which is why GetRecords checks it before use.
    size_t m_position = 0;
};

#undef QM_SCRIPTED
} // namespace NmTestSupport
