/*
 * Stands in for a whole table, so that a table column can be tested without storage behind it. A
 * few overrides answer from public fields that a test may change at any time or from fixed values,
 * and PostEvent appends what it is given to a list the test reads afterwards. The other overrides
 * go to one static helper that throws, so a column that starts to depend on more of its table
 * shows up as an exception and not as a made-up answer. Nothing here takes a lock, so a test that
 * uses it from several threads has to order the calls itself.
 */
#pragma once

#include "Database/Core/Records/ColumnInformation.h"
#include "Database/Core/Records/EncryptionSettings.h"
#include "Database/Core/Records/TableBankCacheInformation.h"
#include "Database/Core/Records/TableBankSettings.h"
#include "Database/Core/Table.h"
#include "Database/Core/TableColumn.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NmDatabase::NmColumnStoreTest
{
// A table that answers what a table column asks of it and keeps the events it is given; any
// other call fails the test with an error.
struct SmRecordingTable : NmInterface::ImTable
{
    // One posted event, with its members in the order of PostEvent's parameters. PostEvent fills
    // it by position, and the two numbers have the same type, so swapping them here would still
    // compile and mix up id and severity.
    struct SmPosted
    {
        std::string source;
        uint32_t id;
        uint32_t severity;
        std::string text;
    };
    // Events in the order they were posted. Repeats are kept, so a test can also check how often
    // something was reported.
    std::vector<SmPosted> events;
    // The complement is taken before the shift: all 64 bits set, moved right by one, gives
    // 0x7FFFFFFFFFFFFFFF, the largest value that still fits a signed 64-bit number. The uint64_t
    // matters, because with a plain int zero the complement would be -1 and the shift would leave
    // it at -1.
    NmTimeStamp::CmTimeStamp endTime = NmTimeStamp::CmTimeStamp::FromTicks(~uint64_t{0} >> 1);
    uint32_t signingAlgorithm = 0;

    NmTimeStamp::CmTimeStamp GetEndTime() override { return endTime; }
    std::string GetName() override { return "table"; }
    void PostEvent(const std::string& extraText, uint32_t eventId, uint32_t severity, const std::string& text) override
    {
        // The strings are copied into the entry, so the test can look at them after the caller's
        // own strings are gone. The extra text ends up in the member called source.
        events.push_back({extraText, eventId, severity, text});
    }
    // Read again at each call of IsLiveTable, so a test can switch it in the middle of a run and
    // the next question gets the new answer.
    bool live = true;
    bool IsLiveTable() override { return live; }
    // Unlike the end time, this answer has no field behind it; a test that needs another span has
    // to add one.
    NmTimeStamp::CmTimeSpan GetBufferedTimeSpan() override { return NmTimeStamp::CmTimeSpan(); }
    uint32_t GetSigningAlgorithm() override { return signingAlgorithm; }

    // The attribute tells the compiler that control does not come back, which is why the overrides
    // below can have a result type and no return statement. It has to keep throwing: returning
    // from a function marked this way is undefined behaviour. It is static because it needs
    // nothing from the object.
    [[noreturn]] static void NotUsed()
    {
        // The text is the same for every method that ends here, so it does not say which one was
        // called; a breakpoint on this line shows the caller. Code that catches CmError between
        // the column and the test would swallow the refusal.
        throw NmError::CmError(QM_LOCATION, "The table column asked its table for something it does not need!");
    }
    bool HasFatalError() override { NotUsed(); }
    bool IsActive() override { NotUsed(); }
    bool IsOpen() override { NotUsed(); }
    void BeginBufferingOfColumns() override { NotUsed(); }
    bool IsBuffering() override { NotUsed(); }
    bool IsWritable() override { NotUsed(); }
    // Parameters stay unnamed in the refusing methods, as nothing reads them and a name would only
    // bring warnings about unused ones. The override keyword makes the build fail here when a
    // signature in the interface changes.
    write_cursor_handle_t OpenTableWriteCursor() override { NotUsed(); }
    void CloseTableWriteCursor(write_cursor_handle_t) override { NotUsed(); }
    bool CommitRecords(const NmTimeStamp::CmTimeStamp&, bool, bool) override { NotUsed(); }
    void ClearBuffer(bool) override { NotUsed(); }
    void RemoveAllRecords() override { NotUsed(); }
    void RemoveOutdatedBufferedRecords() override { NotUsed(); }
    void RemoveBufferedAndOutdatedRecords(bool, const NmTimeStamp::CmTimeSpan&) override { NotUsed(); }
    void ThrowIfNotActive() override { NotUsed(); }
    void Public_CommitRecordsOfTable(const NmTimeStamp::CmTimeStamp&) override { NotUsed(); }
    void Public_ClearBuffer(bool) override { NotUsed(); }
    bool Public_BeginBufferingRecords(const NmTimeStamp::CmTimeStamp&) override { NotUsed(); }
    // The results would come back through the reference parameters. The exception leaves before
    // anything is written to them, so the caller's lists and flag keep the values they had.
    void GetTimeRangeOfColumn(const NmCommon::cistring_t&, time_slices_t&, bool&) override { NotUsed(); }
    void GetTimeRange(bool, time_slices_t&, bool&) override { NotUsed(); }
    void GetTimeRangeOfColumnInTimeSlice(const NmCommon::cistring_t&, const NmTimeStamp::CmTimeSlice&, time_slices_t&,
                                         bool&) override
    {
        NotUsed();
    }
    void GetTimeRangeInTimeSlice(bool, const NmTimeStamp::CmTimeSlice&, time_slices_t&, bool&) override { NotUsed(); }
    void GetTimeRangesOfColumn(const NmCommon::cistring_t&, time_slices_t&, time_slices_t&, bool&) override
    {
        NotUsed();
    }
    // Differs from the OpenTableColumn further down in both parameter and result type. The
    // argument picks the overload, a std::string this one and a cistring_t the other, so both need
    // an override to refuse the call.
    NmInterface::ImTableColumn* OpenTableColumn(const std::string&) override { NotUsed(); }
    void CloseTableColumn(NmInterface::ImTableColumn*) override { NotUsed(); }
    void GetMediaColumnTimeSlices(std::list<NmTimeStamp::CmTimeSlice>&) override { NotUsed(); }
    void SetColumnOption(uint64_t) override { NotUsed(); }
    uint32_t GetPrebufferMode() override { NotUsed(); }
    void AddRecordsBuffered(write_cursor_handle_t, const std::vector<NmCommon::cistring_t>&,
                            const std::vector<SmRecordToAdd>&, uint8_t) override
    {
        NotUsed();
    }
    void AddRecords(write_cursor_handle_t, const std::vector<NmCommon::cistring_t>&, const std::vector<SmRecordToAdd>&,
                    uint8_t) override
    {
        NotUsed();
    }
    // The cursor comes in by value, so the reference it holds is given up again while the
    // exception leaves, and the table keeps no share in it.
    std::shared_ptr<ImServerTableReadCursor> OpenTableReadCursor(std::shared_ptr<ImServerTableReadCursor>) override
    {
        NotUsed();
    }
    bool CloseTableReadCursor(const std::shared_ptr<ImServerTableReadCursor>&) override { NotUsed(); }
    std::shared_ptr<ImServerTableReadCursor> CreateTableReadCursor() override { NotUsed(); }
    NmInterface::ImTableColumn* CreateTableColumn(const NmCommon::cistring_t&) override { NotUsed(); }
    NmInterface::ImTableColumn* CreateTableColumnExclusively(const NmCommon::cistring_t&) override { NotUsed(); }
    void CloseTableColumn(CmTableColumn*) override { NotUsed(); }
    void CloseTableColumn(CmTableColumn&) override { NotUsed(); }
    void GetDataFiles(const NmTimeStamp::CmTimeSlice&, std::list<NmFile::CmFile>&) override { NotUsed(); }
    bool HasTableColumns(const column_names_t&) override { NotUsed(); }
    void CreateMissingTableColumns(const column_names_t&) override { NotUsed(); }
    void CreateTableColumns(const column_names_t&) override { NotUsed(); }
    std::list<std::string> GetColumnNames() override { NotUsed(); }
    SmEvent GenerateEvent(uint32_t, uint32_t, const std::string&) override { NotUsed(); }
    std::string GetDescription() override { NotUsed(); }
    uint32_t GetColumnType(const NmCommon::cistring_t&) override { NotUsed(); }
    write_cursor_handle_t OpenTableWriteCursorWithoutIntegrity() override { NotUsed(); }
    NmCommon::cistring_t GetColumnId(write_cursor_handle_t, const NmCommon::cistring_t&) override { NotUsed(); }
    void BeginBufferingRecords() override { NotUsed(); }
    void CheckNotArchivingOrDumping() override { NotUsed(); }
    bool ApplyConfiguration(const SmTableConfigurationChange&) override { NotUsed(); }
    void WriteCacheInformation() override { NotUsed(); }
    SmTableBankCacheInformation GetCacheInformation() override { NotUsed(); }
    SmTableBankSettings GetConfiguration() override { NotUsed(); }
    // Either answer would send the caller down one of its branches without the test having chosen
    // it, so the question is refused like the others.
    bool IsEmpty() override { NotUsed(); }
    bool IsEmptyOfRecords(bool) override { NotUsed(); }
    NmTimeStamp::CmTimeStamp GetEndOfTimeSlice() override { NotUsed(); }
    bool HasRecords() override { NotUsed(); }
    NmTimeStamp::CmTimeSpan GetDuration() override { NotUsed(); }
    NmFile::CmDirectory GetDirectoryObject() override { NotUsed(); }
    std::string GetParentDirectory() override { NotUsed(); }
    void EnsureNoDumpWriter() override { NotUsed(); }
    void Open() override { NotUsed(); }
    // ImTable needs no namespace here, because the name of a base class can be used as it is
    // inside a class derived from it.
    bool ArchiveFrom(ImTable&, ImArchiveProgressCallback&) override { NotUsed(); }
    void ArchiveWithPruningFrom(ImTable&, ImArchiveProgressCallback&, const SmPruningSettings&,
                                const std::string&) override
    {
        NotUsed();
    }
    void CloseDumpReader(dump_handle_t) override { NotUsed(); }
    bool CloseDumpWriter(dump_handle_t, bool) override { NotUsed(); }
    dump_handle_t OpenDumpWriter() override { NotUsed(); }
    dump_handle_t OpenDumpReader() override { NotUsed(); }
    uint64_t GetNumberOfChunks(dump_handle_t) override { NotUsed(); }
    bool GetNextChunk(dump_handle_t, CmChunk&) override { NotUsed(); }
    void PutNextChunk(dump_handle_t, CmChunk&) override { NotUsed(); }
    std::string GetPassword() override { NotUsed(); }
    SmEncryptionSettings GetEncryptionSettings() override { NotUsed(); }
    bool EncryptionSettingsDiffer(const SmEncryptionSettings&) override { NotUsed(); }
    // The result is a reference, which would need a real lock that outlives the call. Since the
    // method throws, the struct does not have to own one.
    NmThread::CmCriticalSection& GetLock() override { NotUsed(); }
    void KeepOpen(bool) override { NotUsed(); }
    void DeactivateAll() override { NotUsed(); }
    void DetachFromStorageBank() override { NotUsed(); }
    std::string DetachFromStorage() override { NotUsed(); }
    void Deactivate() override { NotUsed(); }
    bool IsArchivePruningEnabled() override { NotUsed(); }
    bool IsArchiveTable() override { NotUsed(); }
    bool OpenAndCheckEmpty() override { NotUsed(); }
    bool IsOlderThan(const NmTimeStamp::CmTimeSpan&) override { NotUsed(); }
    void Shutdown() override { NotUsed(); }
    bool HasBufferedRecords() override { NotUsed(); }
    void RefreshColumnCacheInformation() override { NotUsed(); }
    CmTableColumn* OpenTableColumn(const NmCommon::cistring_t&) override { NotUsed(); }
    void MarkTemporary() override { NotUsed(); }
    void UnmarkTemporary() override { NotUsed(); }
    void WriteRepairMarker() override { NotUsed(); }
    void RemoveRepairMarker() override { NotUsed(); }
    bool NeedsRepair() override { NotUsed(); }
    std::string GetGroup() override { NotUsed(); }
    // Closing throws as well. A destructor that called this without catching the error would end
    // the process through std::terminate, since destructors are noexcept by default.
    void Close() override { NotUsed(); }
    bool IsMarkedTemporary() override { NotUsed(); }
    void SignPendingRecords() override { NotUsed(); }
    std::string GetSignatureColumnName() override { NotUsed(); }
    bool IsSigningEnabled() override { NotUsed(); }
    void WriteConfiguration() override { NotUsed(); }
    std::string GetPasswordEncrypted() override { NotUsed(); }
    uint32_t GetPasswordSelection() override { NotUsed(); }
    uint32_t GetBufferingMode() override { NotUsed(); }
    NmTimeStamp::CmTimeSpan GetBufferTime() override { NotUsed(); }
    // An empty map would look like a valid answer and let the test carry on; throwing makes the
    // call visible.
    std::map<std::string, std::string> GetMetaData() override { NotUsed(); }
    void ExchangeBankContents(ImTable&) override { NotUsed(); }
    void DeleteTableColumn(const NmCommon::cistring_t&) override { NotUsed(); }
    std::shared_ptr<CmTableBank> GetBank() override { NotUsed(); }
    void SetArchivingState(uint32_t) override { NotUsed(); }
    std::string GetStorageId() override { NotUsed(); }
    void SetPassword(const std::string&) override { NotUsed(); }
    uint32_t GetArchivingState() override { NotUsed(); }
    bool IsLocalArchivingEnabled() override { NotUsed(); }
    uint64_t GetSize() override { NotUsed(); }
    void RebuildColumnBanks() override { NotUsed(); }
    void RebuildCacheInformation(SmRepairInfo&) override { NotUsed(); }
    void SetStickerFlag(bool) override { NotUsed(); }
    bool GetStickerFlag() override { NotUsed(); }
    column_information_t GetColumnInformation() override { NotUsed(); }
    column_information_t ComputeColumnInformation() override { NotUsed(); }
    bool IsKeptOpen() override { NotUsed(); }
    std::string GetArchiveSource() override { NotUsed(); }
    uint64_t GetSizeUnlocked() override { NotUsed(); }
    std::string GetDirectory() override { NotUsed(); }
    NmTimeStamp::CmTimeStamp GetBeginTime() override { NotUsed(); }
    std::shared_ptr<CmStorageBank> GetStorageBank() override { NotUsed(); }
    NmTimeStamp::CmTimeSlice GetTimeSlice() override { NotUsed(); }
    NmTimeStamp::CmTimeSlice GetTableTimeSlice() override { NotUsed(); }
    void SetArchiveSource(const std::string&) override { NotUsed(); }
    void EnableSigning() override { NotUsed(); }
    void DisableSigning() override { NotUsed(); }
    void CopyConfigurationFrom(ImTable&, const std::string&) override { NotUsed(); }
    void ApplyBankConfiguration(const SmTableBankCacheInformation&, bool, uint32_t, const std::string&, bool,
                                const SmEncryptionSettings&) override
    {
        NotUsed();
    }
    bool SetMetaData(const std::string&, const std::string&) override { NotUsed(); }
    void EnableEncryption(const SmEncryptionSettings&) override { NotUsed(); }
    void DisableEncryption() override { NotUsed(); }
    void SetTimeToKeepOfColumns(const NmTimeStamp::CmTimeSpan&) override { NotUsed(); }
    void RemoveOutdatedBufferedRecordsTS(const NmTimeStamp::CmTimeStamp&) override { NotUsed(); }
    void RemoveBufferedRecordsInTimeSlice(const NmTimeStamp::CmTimeStamp&, const NmTimeStamp::CmTimeStamp&) override
    {
        NotUsed();
    }
};
} // namespace NmDatabase::NmColumnStoreTest
