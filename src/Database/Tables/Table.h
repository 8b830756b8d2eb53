#pragma once

#include "Database/Records/ColumnInformation.h"
#include "Database/Records/EncryptionSettings.h"
#include "Database/Records/ServerParameters.h"
#include "Database/Core/ITable.h"
#include "Database/Tables/DumpReader.h"
#include "Database/Tables/DumpWriter.h"
#include "Database/Security/Certificate.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/Thread/CriticalSection.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
class CmColumnBank;
class CmPreBufferBase;
class CmTableWriteCursor;
class ImEventSink;
struct SmConvertedPasswords;
struct SmRepairInfo;

// One table of the media database in memory: the columns of its table bank while it is open,
// its pre-buffer, its read cursors and its one shared write cursor, and its state flags. What
// is stored with the table (name, passwords, encryption, signing, description, statistics)
// stays in the table bank, to which many operations forward. Every operation runs under the
// table's re-entrant lock, which the cursors share; the column and table-bank locks are taken
// inside it. Failures are CmTableError and its neighbours with the cause as inner error.
class CmTable : public NmInterface::ImTable
{
public:
    // "Bank pointer is null." (integrity error 2) without a table bank; the caller's pointer is
    // left empty. A signature interval of 0 stands for 30 seconds. Neither the settings nor the
    // event sink are owned.
    CmTable(const SmServerParameters* settings, const Signatures::CmCertificate& certificate,
            uint32_t signatureInterval, ImEventSink* eventSink, std::shared_ptr<CmTableBank>&& bank);
    CmTable(const CmTable&) = delete;
    CmTable& operator=(const CmTable&) = delete;
    // Closes as often as the table is open; a failing close ends that.
    ~CmTable() override;

    // Lifecycle and state.
    bool HasFatalError() override;
    bool IsActive() override;
    bool IsOpen() override;
    void BeginBufferingOfColumns() override;
    bool IsBuffering() override;
    bool IsWritable() override;
    std::string GetName() override;
    write_cursor_handle_t OpenTableWriteCursor() override;
    void CloseTableWriteCursor(write_cursor_handle_t handle) override;
    bool CommitRecords(const NmTimeStamp::CmTimeStamp& until, bool limitByBuffer, bool extendSequence) override;
    void ClearBuffer(bool keepRecent) override;
    void RemoveAllRecords() override;
    void RemoveOutdatedBufferedRecords() override;
    void RemoveBufferedAndOutdatedRecords(bool removeAll, const NmTimeStamp::CmTimeSpan& span) override;
    void ThrowIfNotActive() override;
    void Public_CommitRecordsOfTable(const NmTimeStamp::CmTimeStamp& until) override;
    void Public_ClearBuffer(bool keepRecent) override;
    bool Public_BeginBufferingRecords(const NmTimeStamp::CmTimeStamp& time) override;
    void GetTimeRangeOfColumn(const NmCommon::cistring_t& columnName, time_slices_t& slices, bool& found) override;
    void GetTimeRange(bool useStoredRange, time_slices_t& slices, bool& found) override;
    void GetTimeRangeOfColumnInTimeSlice(const NmCommon::cistring_t& columnName, const NmTimeStamp::CmTimeSlice& slice,
                                         time_slices_t& slices, bool& found) override;
    void GetTimeRangeInTimeSlice(bool useStoredRange, const NmTimeStamp::CmTimeSlice& slice, time_slices_t& slices,
                                 bool& found) override;
    void GetTimeRangesOfColumn(const NmCommon::cistring_t& columnName, time_slices_t& outerSlices,
                               time_slices_t& innerSlices, bool& found) override;
    NmInterface::ImTableColumn* OpenTableColumn(const std::string& columnName) override;
    void CloseTableColumn(NmInterface::ImTableColumn* column) override;
    void GetMediaColumnTimeSlices(std::list<NmTimeStamp::CmTimeSlice>& slices) override;
    void SetColumnOption(uint64_t value) override;
    uint32_t GetPrebufferMode() override;
    void AddRecordsBuffered(write_cursor_handle_t handle, const std::vector<NmCommon::cistring_t>& columnIds,
                            const std::vector<SmRecordToAdd>& records, uint8_t batchFlag) override;
    void AddRecords(write_cursor_handle_t handle, const std::vector<NmCommon::cistring_t>& columnIds,
                    const std::vector<SmRecordToAdd>& records, uint8_t batchFlag) override;
    std::shared_ptr<ImServerTableReadCursor> OpenTableReadCursor(
        std::shared_ptr<ImServerTableReadCursor> cursor) override;
    bool CloseTableReadCursor(const std::shared_ptr<ImServerTableReadCursor>& cursor) override;
    std::shared_ptr<ImServerTableReadCursor> CreateTableReadCursor() override;
    NmInterface::ImTableColumn* CreateTableColumn(const NmCommon::cistring_t& columnName) override;
    NmInterface::ImTableColumn* CreateTableColumnExclusively(const NmCommon::cistring_t& columnName) override;
    void CloseTableColumn(CmTableColumn* column) override;
    void CloseTableColumn(CmTableColumn& column) override;
    void GetDataFiles(const NmTimeStamp::CmTimeSlice& slice, std::list<NmFile::CmFile>& files) override;
    bool HasTableColumns(const column_names_t& columnNames) override;
    void CreateMissingTableColumns(const column_names_t& columnNames) override;
    void CreateTableColumns(const column_names_t& columnNames) override;
    std::list<std::string> GetColumnNames() override;
    SmEvent GenerateEvent(uint32_t eventId, uint32_t severity, const std::string& text) override;
    void PostEvent(const std::string& extraText, uint32_t eventId, uint32_t severity, const std::string& text) override;
    std::string GetDescription() override;
    uint32_t GetColumnType(const NmCommon::cistring_t& columnName) override;
    write_cursor_handle_t OpenTableWriteCursorWithoutIntegrity() override;
    NmCommon::cistring_t GetColumnId(write_cursor_handle_t handle, const NmCommon::cistring_t& columnName) override;
    void BeginBufferingRecords() override;
    void CheckNotArchivingOrDumping() override;
    bool ApplyConfiguration(const SmTableConfigurationChange& change) override;
    void WriteCacheInformation() override;
    SmTableBankCacheInformation GetCacheInformation() override;
    SmTableBankSettings GetConfiguration() override;
    bool IsEmpty() override;
    bool IsEmptyOfRecords(bool askColumnBank) override;
    NmTimeStamp::CmTimeStamp GetEndOfTimeSlice() override;
    NmTimeStamp::CmTimeStamp GetEndTime() override;
    bool HasRecords() override;
    NmTimeStamp::CmTimeSpan GetDuration() override;
    NmFile::CmDirectory GetDirectoryObject() override;
    std::string GetParentDirectory() override;
    void EnsureNoDumpWriter() override;
    void Open() override;
    bool ArchiveFrom(ImTable& source, ImArchiveProgressCallback& progress) override;
    void ArchiveWithPruningFrom(ImTable& source, ImArchiveProgressCallback& progress, const SmPruningSettings& pruning,
                                const std::string& archiveSource) override;
    void CloseDumpReader(dump_handle_t handle) override;
    bool CloseDumpWriter(dump_handle_t handle, bool reload) override;
    dump_handle_t OpenDumpWriter() override;
    dump_handle_t OpenDumpReader() override;
    uint64_t GetNumberOfChunks(dump_handle_t handle) override;
    bool GetNextChunk(dump_handle_t handle, CmChunk& chunk) override;
    void PutNextChunk(dump_handle_t handle, CmChunk& chunk) override;
    std::string GetPassword() override;
    SmEncryptionSettings GetEncryptionSettings() override;
    bool EncryptionSettingsDiffer(const SmEncryptionSettings& settings) override;
    NmThread::CmCriticalSection& GetLock() override;
    // Holds or gives back the one extra open reference of buffering; the caller holds the lock.
    void KeepOpen(bool keepOpen) override;
    void DeactivateAll() override;
    void DetachFromStorageBank() override;
    // Returns the table directory's path.
    std::string DetachFromStorage() override;
    void Deactivate() override;
    bool IsArchivePruningEnabled() override;
    bool IsLiveTable() override;
    bool IsArchiveTable() override;
    bool OpenAndCheckEmpty() override;
    bool IsOlderThan(const NmTimeStamp::CmTimeSpan& span) override;
    void Shutdown() override;
    bool HasBufferedRecords() override;
    void RefreshColumnCacheInformation() override;
    CmTableColumn* OpenTableColumn(const NmCommon::cistring_t& columnName) override;
    void MarkTemporary() override;
    void UnmarkTemporary() override;
    void WriteRepairMarker() override;
    void RemoveRepairMarker() override;
    // Code 2 while the table is open.
    bool NeedsRepair() override;
    std::string GetGroup() override;
    void Close() override;
    bool IsMarkedTemporary() override;
    void SignPendingRecords() override;
    std::string GetSignatureColumnName() override;
    uint32_t GetSigningAlgorithm() override;
    bool IsSigningEnabled() override;
    void WriteConfiguration() override;
    std::string GetPasswordEncrypted() override;
    uint32_t GetPasswordSelection() override;
    uint32_t GetBufferingMode() override;
    NmTimeStamp::CmTimeSpan GetBufferTime() override;
    std::map<std::string, std::string> GetMetaData() override;
    void ExchangeBankContents(ImTable& other) override;
    void DeleteTableColumn(const NmCommon::cistring_t& columnName) override;
    std::shared_ptr<CmTableBank> GetBank() override;
    void SetArchivingState(uint32_t state) override;
    std::string GetStorageId() override;
    void SetPassword(const std::string& password) override;
    uint32_t GetArchivingState() override;
    bool IsLocalArchivingEnabled() override;
    uint64_t GetSize() override;
    void RebuildColumnBanks() override;
    void RebuildCacheInformation(SmRepairInfo& repairInfo) override;
    void SetStickerFlag(bool lockedBySticker) override;
    bool GetStickerFlag() override;
    column_information_t GetColumnInformation() override;
    column_information_t ComputeColumnInformation() override;
    bool IsKeptOpen() override;
    void SetHasPendingRecords(bool pending) override;
    void ReleasePendingHold() override;
    void FlushWriteCursorIfDue(uint64_t milliseconds) override;
    std::string GetArchiveSource() override;
    uint64_t GetSizeUnlocked() override;
    std::string GetDirectory() override;
    NmTimeStamp::CmTimeStamp GetBeginTime() override;
    NmTimeStamp::CmTimeSpan GetBufferedTimeSpan() override;
    // Without ownership: the bank manager owns the storage banks and outlives their tables. Empty
    // once the table bank was detached.
    std::shared_ptr<CmStorageBank> GetStorageBank() override;
    NmTimeStamp::CmTimeSlice GetTimeSlice() override;
    NmTimeStamp::CmTimeSlice GetTableTimeSlice() override;
    void SetArchiveSource(const std::string& archiveSource) override;
    void EnableSigning() override;
    void DisableSigning() override;
    void CopyConfigurationFrom(ImTable& other, const std::string& archiveSource) override;
    void ApplyBankConfiguration(const SmTableBankCacheInformation& cacheInformation, bool archivePruning,
                                uint32_t passwordSelection, const std::string& encryptedPassword, bool signing,
                                const SmEncryptionSettings& encryption) override;
    bool SetMetaData(const std::string& key, const std::string& value) override;
    void EnableEncryption(const SmEncryptionSettings& settings) override;
    void DisableEncryption() override;
    void SetTimeToKeepOfColumns(const NmTimeStamp::CmTimeSpan& span) override;
    void RemoveOutdatedBufferedRecordsTS(const NmTimeStamp::CmTimeStamp& limit) override;
    void RemoveBufferedRecordsInTimeSlice(const NmTimeStamp::CmTimeStamp& begin,
                                          const NmTimeStamp::CmTimeStamp& end) override;

    void GetSignatureData(std::list<std::list<Signatures::SmTimeRangeEntry>>& groups) override;
    // Code 12 around any failure.
    void BreakSequence(const NmTimeStamp::CmTimeStamp& time) override;

    // Not in the contract.
    // Opens one more reference; the first open creates the column objects and checks the commit
    // sequence against the media column. Code 6 around any failure.
    void Open(SmRepairInfo& repairInfo);
    CmTableColumn* OpenTableColumn(const NmCommon::cistring_t& columnName, SmRepairInfo& repairInfo);
    void EnsureNotArchivingOrDumping();
    // Answers whether the mode or the span changed; mode 0 keeps a zero span.
    bool SetPrebufferMode(uint32_t mode, const NmTimeStamp::CmTimeSpan& span);
    // Drops every buffered record, holding the table open meanwhile; before a dump is read.
    void RemoveBufferedRecords();
    void RemoveBufferedRecordsOfTable();
    CmTableWriteCursor* TableWriteCursorHandleToInternal(write_cursor_handle_t handle);
    // Empties the closed table's directory for a dump writer or an archive copy and marks it
    // temporary. Refused while the table is open, archiving or dumped.
    void OpenForRewrite();
    // The current reader or writer when the handle is its identity; "Wrong handle provided"
    // (integrity error 2) otherwise. The caller holds the lock.
    CmDumpReader& DumpReaderHandleToInternal(dump_handle_t handle);
    CmDumpWriter& DumpWriterHandleToInternal(dump_handle_t handle);
    uint32_t GetSignatureInterval() const { return m_signatureInterval; }

private:
    using columns_t = std::map<NmCommon::cistring_t, std::unique_ptr<CmTableColumn>>;
    // A column deleted while still open elsewhere, freed with its column bank at its last close.
    using deleted_column_t = std::pair<std::unique_ptr<CmTableColumn>, std::unique_ptr<CmColumnBank>>;

    // Lifecycle.
    void LastClose();
    void CheckCommitSequence();
    void PostEventLocked(uint32_t eventId, uint32_t severity, const std::string& text);
    // Columns.
    CmTableColumn& CreateColumnObject(const std::string& name, CmColumnBank& columnBank, SmRepairInfo& repairInfo);
    CmTableColumn& CreateNewColumn(const NmCommon::cistring_t& name);
    CmTableColumn* CreateAndOpenTableColumn_Internal(const NmCommon::cistring_t& name);
    void ValidateNoCursorsOpen();
    void ForgetRole(const CmTableColumn* column);
    bool IsDataColumn(const CmTableColumn* column) const;
    // The union of every column's records; invalid when there is none.
    NmTimeStamp::CmTimeSlice ComputeTimeRange();
    // Buffering.
    void CreatePrebuffer(uint32_t mode, const NmTimeStamp::CmTimeSpan& span);
    void ReleaseKeepOpen();
    void EndBuffering();
    // The pre-buffer's commit and the end of buffering; whether anything was committed.
    bool CommitThroughPrebuffer(const NmTimeStamp::CmTimeStamp& until);
    // Cursors.
    using cursor_columns_t = std::map<NmCommon::cistring_t, CmTableColumn*>;
    // Every column opened once for a cursor; on failure the ones opened are closed again.
    cursor_columns_t OpenColumnsForCursor();
    void CloseColumnsOfCursor(const cursor_columns_t& columns);
    write_cursor_handle_t OpenWriteCursor(bool integrity);
    void ReleaseWriteCursor();
    // The media column's last slice, else the stored range unless it is empty.
    NmTimeStamp::CmTimeSlice GetEndSlice();
    // Dumps.
    void DeactivateDumps();
    bool HasDumpReader() const;
    bool HasDumpWriter() const;
    // The password in the owning storage bank's stored form.
    SmConvertedPasswords ConvertPassword(const std::string& password);
    // Opens the table bank again over rewritten files with the new password settings and
    // recomputes every column's statistics; a failure of the latter is event 5000.
    void Reload(const SmConvertedPasswords& converted, const std::string& password);
    // Syncs the rewritten files, then removes the temporary marker; a failure leaves the mark.
    void UnmarkTemporaryDurably();

    const SmServerParameters* m_settings;
    Signatures::CmCertificate m_certificate;
    ImEventSink* m_eventSink;
    std::shared_ptr<CmTableBank> m_bank;
    uint32_t m_prebufferMode = 0;
    CmTableColumn* m_mediaColumn = nullptr;
    CmTableColumn* m_commitSequenceColumn = nullptr;
    CmTableColumn* m_signatureColumn = nullptr;
    uint64_t m_openCount = 0;
    bool m_buffering = false;
    bool m_keepOpen = false;
    // Splits still handing buffered records over to this table.
    uint32_t m_pendingHolds = 0;
    // Shared with the read cursors, which clients may keep after the table is gone.
    std::shared_ptr<NmThread::CmCriticalSection> m_sharedLock =
        std::make_shared<NmThread::CmCriticalSection>("RuvevOv::Table");
    NmThread::CmCriticalSection& m_lock = *m_sharedLock;
    // The one dump reader and the one dump writer a table may have.
    std::unique_ptr<CmDumpReader> m_dumpReader;
    std::unique_ptr<CmDumpWriter> m_dumpWriter;
    uint32_t m_archivingState = 0;
    bool m_active = true;
    bool m_stickerFlag = false;
    bool m_archivePruning = true;
    bool m_localArchiving = false;
    std::unique_ptr<CmPreBufferBase> m_preBuffer;
    // The column banks of a table detached from its storage while its columns were open: the
    // columns write through them until they are freed, so these go after the columns.
    std::vector<std::unique_ptr<CmColumnBank>> m_detachedColumnBanks;
    columns_t m_columns;
    std::list<deleted_column_t> m_deletedColumns;
    std::list<std::shared_ptr<ImServerTableReadCursor>> m_readCursors;
    std::unique_ptr<CmTableWriteCursor> m_writeCursor;
    int32_t m_writeCursorCount = 0;
    uint32_t m_signatureInterval;
};
} // namespace NmDatabase
