#pragma once

#include "Database/Core/Event.h"
#include "Database/Core/ITableWriteCursor.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NmThread
{
class CmCriticalSection;
}

namespace NmDatabase
{
class CmChunk;
class CmStorageBank;
class CmTableBank;
class CmTableColumn;
class ImArchiveProgressCallback;
class ImServerTableReadCursor;
struct SmRepairInfo;
struct SmColumnInformation;
struct SmEncryptionSettings;
struct SmPruningSettings;
struct SmTableBankCacheInformation;
struct SmTableBankSettings;
struct SmTableConfigurationChange;

namespace Signatures
{
struct SmTimeRangeEntry;
}

namespace NmInterface
{
class ImTableColumn;

// The engine's contract of one physical table: one directory of a storage bank, made of named
// columns. The table manager, the database object and facade, the archiver, the server's
// request handlers and the cursors reach tables only through it. Any thread may call any
// operation; operations serialise on the table's re-entrant lock (GetLock), which the table's
// cursors share, taken before a column's or the table bank's lock. Failures throw the table's
// error family with the operation's own code and the cause as inner error.
//
// The operations keep their order: callers built against one implementation call another
// through the same table. Overloads of OpenTableColumn and CloseTableColumn forward to one
// another (the one by name to the one by case-insensitive name; the one by interface to the one
// by column, which forwards to the one by reference).
class ImTable
{
public:
    // The identity of the table's current write cursor, valid while it is the current one.
    using write_cursor_handle_t = ImTableWriteCursor*;
    // The identity of the table's current dump reader or writer, valid while it is the current
    // one.
    using dump_handle_t = uint64_t;
    using time_slices_t = std::vector<NmTimeStamp::CmTimeSlice>;
    using column_names_t = std::set<NmCommon::cistring_t>;
    using column_information_t = std::map<NmCommon::cistring_t, SmColumnInformation>;

    virtual bool HasFatalError() = 0;
    virtual bool IsActive() = 0;
    virtual bool IsOpen() = 0;
    virtual void BeginBufferingOfColumns() = 0;
    virtual bool IsBuffering() = 0;
    virtual bool IsWritable() = 0;
    virtual std::string GetName() = 0;
    virtual write_cursor_handle_t OpenTableWriteCursor() = 0;
    virtual void CloseTableWriteCursor(write_cursor_handle_t handle) = 0;
    virtual bool CommitRecords(const NmTimeStamp::CmTimeStamp& until, bool limitByBuffer, bool extendSequence) = 0;
    virtual void ClearBuffer(bool keepRecent) = 0;
    virtual void RemoveAllRecords() = 0;
    virtual void RemoveOutdatedBufferedRecords() = 0;
    virtual void RemoveBufferedAndOutdatedRecords(bool removeAll, const NmTimeStamp::CmTimeSpan& span) = 0;
    virtual void ThrowIfNotActive() = 0;
    virtual void Public_CommitRecordsOfTable(const NmTimeStamp::CmTimeStamp& until) = 0;
    virtual void Public_ClearBuffer(bool keepRecent) = 0;
    virtual bool Public_BeginBufferingRecords(const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual void GetTimeRangeOfColumn(const NmCommon::cistring_t& columnName, time_slices_t& slices, bool& found) = 0;
    virtual void GetTimeRange(bool useStoredRange, time_slices_t& slices, bool& found) = 0;
    virtual void GetTimeRangeOfColumnInTimeSlice(const NmCommon::cistring_t& columnName,
                                                 const NmTimeStamp::CmTimeSlice& slice, time_slices_t& slices,
                                                 bool& found) = 0;
    virtual void GetTimeRangeInTimeSlice(bool useStoredRange, const NmTimeStamp::CmTimeSlice& slice,
                                         time_slices_t& slices, bool& found) = 0;
    virtual void GetTimeRangesOfColumn(const NmCommon::cistring_t& columnName, time_slices_t& outerSlices,
                                       time_slices_t& innerSlices, bool& found) = 0;
    virtual ImTableColumn* OpenTableColumn(const std::string& columnName) = 0;
    virtual void CloseTableColumn(ImTableColumn* column) = 0;
    virtual void GetMediaColumnTimeSlices(std::list<NmTimeStamp::CmTimeSlice>& slices) = 0;
    virtual void SetColumnOption(uint64_t value) = 0;
    virtual uint32_t GetPrebufferMode() = 0;
    virtual void AddRecordsBuffered(write_cursor_handle_t handle, const std::vector<NmCommon::cistring_t>& columnIds,
                                    const std::vector<SmRecordToAdd>& records, uint8_t batchFlag) = 0;
    virtual void AddRecords(write_cursor_handle_t handle, const std::vector<NmCommon::cistring_t>& columnIds,
                            const std::vector<SmRecordToAdd>& records, uint8_t batchFlag) = 0;
    virtual std::shared_ptr<ImServerTableReadCursor> OpenTableReadCursor(
        std::shared_ptr<ImServerTableReadCursor> cursor) = 0;
    virtual bool CloseTableReadCursor(const std::shared_ptr<ImServerTableReadCursor>& cursor) = 0;
    virtual std::shared_ptr<ImServerTableReadCursor> CreateTableReadCursor() = 0;
    virtual ImTableColumn* CreateTableColumn(const NmCommon::cistring_t& columnName) = 0;
    virtual ImTableColumn* CreateTableColumnExclusively(const NmCommon::cistring_t& columnName) = 0;
    virtual void CloseTableColumn(CmTableColumn* column) = 0;
    virtual void CloseTableColumn(CmTableColumn& column) = 0;
    virtual void GetDataFiles(const NmTimeStamp::CmTimeSlice& slice, std::list<NmFile::CmFile>& files) = 0;
    virtual bool HasTableColumns(const column_names_t& columnNames) = 0;
    virtual void CreateMissingTableColumns(const column_names_t& columnNames) = 0;
    virtual void CreateTableColumns(const column_names_t& columnNames) = 0;
    virtual std::list<std::string> GetColumnNames() = 0;
    virtual SmEvent GenerateEvent(uint32_t eventId, uint32_t severity, const std::string& text) = 0;
    virtual void PostEvent(const std::string& extraText, uint32_t eventId, uint32_t severity,
                           const std::string& text) = 0;
    virtual std::string GetDescription() = 0;
    virtual uint32_t GetColumnType(const NmCommon::cistring_t& columnName) = 0;
    virtual write_cursor_handle_t OpenTableWriteCursorWithoutIntegrity() = 0;
    virtual NmCommon::cistring_t GetColumnId(write_cursor_handle_t handle, const NmCommon::cistring_t& columnName) = 0;
    virtual void BeginBufferingRecords() = 0;
    virtual void CheckNotArchivingOrDumping() = 0;
    virtual bool ApplyConfiguration(const SmTableConfigurationChange& change) = 0;
    virtual void WriteCacheInformation() = 0;
    virtual SmTableBankCacheInformation GetCacheInformation() = 0;
    virtual SmTableBankSettings GetConfiguration() = 0;
    virtual bool IsEmpty() = 0;
    virtual bool IsEmptyOfRecords(bool askColumnBank) = 0;
    virtual NmTimeStamp::CmTimeStamp GetEndOfTimeSlice() = 0;
    virtual NmTimeStamp::CmTimeStamp GetEndTime() = 0;
    virtual bool HasRecords() = 0;
    virtual NmTimeStamp::CmTimeSpan GetDuration() = 0;
    virtual NmFile::CmDirectory GetDirectoryObject() = 0;
    virtual std::string GetParentDirectory() = 0;
    virtual void EnsureNoDumpWriter() = 0;
    virtual void Open() = 0;
    virtual bool ArchiveFrom(ImTable& source, ImArchiveProgressCallback& progress) = 0;
    virtual void ArchiveWithPruningFrom(ImTable& source, ImArchiveProgressCallback& progress,
                                        const SmPruningSettings& pruning, const std::string& archiveSource) = 0;
    virtual void CloseDumpReader(dump_handle_t handle) = 0;
    virtual bool CloseDumpWriter(dump_handle_t handle, bool reload) = 0;
    virtual dump_handle_t OpenDumpWriter() = 0;
    virtual dump_handle_t OpenDumpReader() = 0;
    virtual uint64_t GetNumberOfChunks(dump_handle_t handle) = 0;
    virtual bool GetNextChunk(dump_handle_t handle, CmChunk& chunk) = 0;
    virtual void PutNextChunk(dump_handle_t handle, CmChunk& chunk) = 0;
    virtual std::string GetPassword() = 0;
    virtual SmEncryptionSettings GetEncryptionSettings() = 0;
    virtual bool EncryptionSettingsDiffer(const SmEncryptionSettings& settings) = 0;
    virtual NmThread::CmCriticalSection& GetLock() = 0;
    virtual void KeepOpen(bool keepOpen) = 0;
    virtual void DeactivateAll() = 0;
    virtual void DetachFromStorageBank() = 0;
    virtual std::string DetachFromStorage() = 0;
    virtual void Deactivate() = 0;
    virtual bool IsArchivePruningEnabled() = 0;
    virtual bool IsLiveTable() = 0;
    virtual bool IsArchiveTable() = 0;
    virtual bool OpenAndCheckEmpty() = 0;
    virtual bool IsOlderThan(const NmTimeStamp::CmTimeSpan& span) = 0;
    virtual void Shutdown() = 0;
    virtual bool HasBufferedRecords() = 0;
    virtual void RefreshColumnCacheInformation() = 0;
    virtual CmTableColumn* OpenTableColumn(const NmCommon::cistring_t& columnName) = 0;
    virtual void MarkTemporary() = 0;
    virtual void UnmarkTemporary() = 0;
    virtual void WriteRepairMarker() = 0;
    virtual void RemoveRepairMarker() = 0;
    virtual bool NeedsRepair() = 0;
    virtual std::string GetGroup() = 0;
    virtual void Close() = 0;
    virtual bool IsMarkedTemporary() = 0;
    virtual void SignPendingRecords() = 0;
    virtual std::string GetSignatureColumnName() = 0;
    virtual uint32_t GetSigningAlgorithm() = 0;
    virtual bool IsSigningEnabled() = 0;
    virtual void WriteConfiguration() = 0;
    virtual std::string GetPasswordEncrypted() = 0;
    virtual uint32_t GetPasswordSelection() = 0;
    virtual uint32_t GetBufferingMode() = 0;
    virtual NmTimeStamp::CmTimeSpan GetBufferTime() = 0;
    virtual std::map<std::string, std::string> GetMetaData() = 0;
    virtual void ExchangeBankContents(ImTable& other) = 0;
    virtual void DeleteTableColumn(const NmCommon::cistring_t& columnName) = 0;
    virtual std::shared_ptr<CmTableBank> GetBank() = 0;
    virtual void SetArchivingState(uint32_t state) = 0;
    virtual std::string GetStorageId() = 0;
    virtual void SetPassword(const std::string& password) = 0;
    virtual uint32_t GetArchivingState() = 0;
    virtual bool IsLocalArchivingEnabled() = 0;
    virtual uint64_t GetSize() = 0;
    virtual void RebuildColumnBanks() = 0;
    virtual void RebuildCacheInformation(SmRepairInfo& repairInfo) = 0;
    virtual void SetStickerFlag(bool lockedBySticker) = 0;
    virtual bool GetStickerFlag() = 0;
    virtual column_information_t GetColumnInformation() = 0;
    virtual column_information_t ComputeColumnInformation() = 0;
    virtual bool IsKeptOpen() = 0;
    virtual std::string GetArchiveSource() = 0;
    virtual uint64_t GetSizeUnlocked() = 0;
    virtual std::string GetDirectory() = 0;
    virtual NmTimeStamp::CmTimeStamp GetBeginTime() = 0;
    virtual NmTimeStamp::CmTimeSpan GetBufferedTimeSpan() = 0;
    virtual std::shared_ptr<CmStorageBank> GetStorageBank() = 0;
    virtual NmTimeStamp::CmTimeSlice GetTimeSlice() = 0;
    virtual NmTimeStamp::CmTimeSlice GetTableTimeSlice() = 0;
    virtual void SetArchiveSource(const std::string& archiveSource) = 0;
    virtual void EnableSigning() = 0;
    virtual void DisableSigning() = 0;
    virtual void CopyConfigurationFrom(ImTable& other, const std::string& archiveSource) = 0;
    virtual void ApplyBankConfiguration(const SmTableBankCacheInformation& cacheInformation, bool archivePruning,
                                        uint32_t passwordSelection, const std::string& encryptedPassword, bool signing,
                                        const SmEncryptionSettings& encryption) = 0;
    virtual bool SetMetaData(const std::string& key, const std::string& value) = 0;
    virtual void EnableEncryption(const SmEncryptionSettings& settings) = 0;
    virtual void DisableEncryption() = 0;
    virtual ~ImTable() = default;
    // Used by the pre-buffers and the column store.
    virtual void SetTimeToKeepOfColumns(const NmTimeStamp::CmTimeSpan& span) = 0;
    virtual void RemoveOutdatedBufferedRecordsTS(const NmTimeStamp::CmTimeStamp& limit) = 0;
    virtual void RemoveBufferedRecordsInTimeSlice(const NmTimeStamp::CmTimeStamp& begin,
                                                  const NmTimeStamp::CmTimeStamp& end) = 0;
    // Used by the archive read cursor: the groups of media record hashes not signed yet, empty
    // when the table collects none.
    virtual void GetSignatureData(std::list<std::list<Signatures::SmTimeRangeEntry>>& groups) = 0;
    // Ends the commit sequence's open record at `time`, so that records from there on start a
    // new sequence; nothing without an open commit sequence or before its begin.
    virtual void BreakSequence(const NmTimeStamp::CmTimeStamp& time) = 0;
    // An archive split off a live table that buffered records: each true adds one hold, an open
    // reference for the split that hands the records over, and the first also keeps the table open
    // for them as KeepOpen does; false drops that mark. ReleasePendingHold drops one hold, and the
    // last ends the table's buffering, so that the mark goes once no record is buffered.
    virtual void SetHasPendingRecords(bool pending) = 0;
    virtual void ReleasePendingHold() = 0;
    // Used by the server's timer: the write cursor's checkpoint (CmTableWriteCursor::FlushIfDue)
    // of the records added `milliseconds` or more after the last one; nothing without a write
    // cursor.
    virtual void FlushWriteCursorIfDue(uint64_t milliseconds) = 0;
};
} // namespace NmInterface
} // namespace NmDatabase
