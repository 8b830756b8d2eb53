/*
 * Implements the whole table interface with bodies that throw, so that a test table derived from
 * it overrides just the operations its subject should use. Every override passes its own name to
 * Refuse, which throws a CmError carrying that name, and no override calls another or touches any
 * state. An unexpected call therefore surfaces as an exception at the moment it is made, unless
 * the subject catches it. The class holds no data, so whatever a scripted operation needs to
 * remember belongs in the derived table.
 */
#pragma once

#include "Database/Records/ColumnInformation.h"
#include "Database/Records/EncryptionSettings.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Database/Records/TableBankSettings.h"
#include "Database/Core/ITable.h"
#include "Database/Core/ITableColumn.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <string>

namespace NmDatabase::NmTableTest
{
// A table that refuses every operation with an error naming it: the base of test tables that
// script the few operations their subject calls, so an unexpected call fails the test.
class CmRefusingTable : public NmInterface::ImTable
{
public:
    // The noreturn attribute is what lets the overrides below that have a result end without a
    // return statement: the compiler knows that control does not come back. Refuse must therefore
    // throw on every path; returning from it would be undefined behaviour. Being static and
    // public, it can also be called by a derived table that wants to refuse some arguments of an
    // operation it scripts.
    [[noreturn]] static void Refuse(const char* operation)
    {
        // For IsOpen the text reads "A test table was asked for IsOpen!". The location is taken
        // here and not in the override, so the name in the text is what tells one refused
        // operation from another.
        throw NmError::CmError(QM_LOCATION, std::string("A test table was asked for ") + operation + "!");
    }

    // Questions are refused like actions, as a default of false could steer the subject down a
    // branch the test did not choose. A subject that first asks whether the table is open or
    // active needs those answers scripted as well. The override keyword makes a changed signature
    // in the interface a compile error here.
    bool HasFatalError() override { Refuse("HasFatalError"); }
    bool IsActive() override { Refuse("IsActive"); }
    bool IsOpen() override { Refuse("IsOpen"); }
    void BeginBufferingOfColumns() override { Refuse("BeginBufferingOfColumns"); }
    bool IsBuffering() override { Refuse("IsBuffering"); }
    bool IsWritable() override { Refuse("IsWritable"); }
    std::string GetName() override { Refuse("GetName"); }
    write_cursor_handle_t OpenTableWriteCursor() override { Refuse("OpenTableWriteCursor"); }
    // Scripting the open of a cursor does not script its close. A test table that hands out a
    // write cursor needs both overridden if its subject gives the cursor back, or the close throws
    // after the work itself went well.
    void CloseTableWriteCursor(write_cursor_handle_t) override { Refuse("CloseTableWriteCursor"); }
    bool CommitRecords(const NmTimeStamp::CmTimeStamp&, bool, bool) override { Refuse("CommitRecords"); }
    void ClearBuffer(bool) override { Refuse("ClearBuffer"); }
    void RemoveAllRecords() override { Refuse("RemoveAllRecords"); }
    void RemoveOutdatedBufferedRecords() override { Refuse("RemoveOutdatedBufferedRecords"); }
    void RemoveBufferedAndOutdatedRecords(bool, const NmTimeStamp::CmTimeSpan&) override
    {
        Refuse("RemoveBufferedAndOutdatedRecords");
    }
    void ThrowIfNotActive() override { Refuse("ThrowIfNotActive"); }
    // The operations with the Public_ prefix are refused under their full names. A derived table
    // that scripts CommitRecords has not scripted this one, since nothing here forwards from one
    // to the other.
    void Public_CommitRecordsOfTable(const NmTimeStamp::CmTimeStamp&) override
    {
        Refuse("Public_CommitRecordsOfTable");
    }
    void Public_ClearBuffer(bool) override { Refuse("Public_ClearBuffer"); }
    bool Public_BeginBufferingRecords(const NmTimeStamp::CmTimeStamp&) override
    {
        Refuse("Public_BeginBufferingRecords");
    }
    // The time-range operations give their results through reference parameters. The throw comes
    // before anything is written, so the caller's slices and flag keep the values they had. An
    // override has to set them itself, because no default result is prepared here.
    void GetTimeRangeOfColumn(const NmCommon::cistring_t&, time_slices_t&, bool&) override
    {
        Refuse("GetTimeRangeOfColumn");
    }
    void GetTimeRange(bool, time_slices_t&, bool&) override { Refuse("GetTimeRange"); }
    void GetTimeRangeOfColumnInTimeSlice(const NmCommon::cistring_t&, const NmTimeStamp::CmTimeSlice&, time_slices_t&,
                                         bool&) override
    {
        Refuse("GetTimeRangeOfColumnInTimeSlice");
    }
    void GetTimeRangeInTimeSlice(bool, const NmTimeStamp::CmTimeSlice&, time_slices_t&, bool&) override
    {
        Refuse("GetTimeRangeInTimeSlice");
    }
    void GetTimeRangesOfColumn(const NmCommon::cistring_t&, time_slices_t&, time_slices_t&, bool&) override
    {
        Refuse("GetTimeRangesOfColumn");
    }
    // There are two overloads of OpenTableColumn, this one taking a std::string and a later one
    // taking a cistring_t, and both report the same name. Overriding just one in a derived table
    // hides the other for calls made through the derived type, while calls through the interface
    // still reach the refusal.
    NmInterface::ImTableColumn* OpenTableColumn(const std::string&) override { Refuse("OpenTableColumn"); }
    void CloseTableColumn(NmInterface::ImTableColumn*) override { Refuse("CloseTableColumn"); }
    void GetMediaColumnTimeSlices(std::list<NmTimeStamp::CmTimeSlice>&) override { Refuse("GetMediaColumnTimeSlices"); }
    void SetColumnOption(uint64_t) override { Refuse("SetColumnOption"); }
    uint32_t GetPrebufferMode() override { Refuse("GetPrebufferMode"); }
    void AddRecordsBuffered(write_cursor_handle_t, const std::vector<NmCommon::cistring_t>&,
                            const std::vector<SmRecordToAdd>&, uint8_t) override
    {
        Refuse("AddRecordsBuffered");
    }
    // AddRecords and AddRecordsBuffered take the same parameters but are refused separately. A
    // test table that accepts records by one way thus still shows when its subject takes the
    // other.
    void AddRecords(write_cursor_handle_t, const std::vector<NmCommon::cistring_t>&, const std::vector<SmRecordToAdd>&,
                    uint8_t) override
    {
        Refuse("AddRecords");
    }
    // The cursor comes in and goes out as a shared pointer by value, so the argument's share is
    // released when the exception leaves. The caller's own pointer is not changed by the refusal.
    std::shared_ptr<ImServerTableReadCursor> OpenTableReadCursor(std::shared_ptr<ImServerTableReadCursor>) override
    {
        Refuse("OpenTableReadCursor");
    }
    bool CloseTableReadCursor(const std::shared_ptr<ImServerTableReadCursor>&) override
    {
        Refuse("CloseTableReadCursor");
    }
    std::shared_ptr<ImServerTableReadCursor> CreateTableReadCursor() override { Refuse("CreateTableReadCursor"); }
    NmInterface::ImTableColumn* CreateTableColumn(const NmCommon::cistring_t&) override { Refuse("CreateTableColumn"); }
    NmInterface::ImTableColumn* CreateTableColumnExclusively(const NmCommon::cistring_t&) override
    {
        Refuse("CreateTableColumnExclusively");
    }
    // CloseTableColumn exists for an interface pointer, a CmTableColumn pointer and a
    // CmTableColumn reference. The error text is the same for the three, so a failing test that
    // names it may mean any of them; look at the static type of the argument in the subject to
    // find which overload was chosen.
    void CloseTableColumn(CmTableColumn*) override { Refuse("CloseTableColumn"); }
    void CloseTableColumn(CmTableColumn&) override { Refuse("CloseTableColumn"); }
    void GetDataFiles(const NmTimeStamp::CmTimeSlice&, std::list<NmFile::CmFile>&) override { Refuse("GetDataFiles"); }
    bool HasTableColumns(const column_names_t&) override { Refuse("HasTableColumns"); }
    void CreateMissingTableColumns(const column_names_t&) override { Refuse("CreateMissingTableColumns"); }
    void CreateTableColumns(const column_names_t&) override { Refuse("CreateTableColumns"); }
    std::list<std::string> GetColumnNames() override { Refuse("GetColumnNames"); }
    SmEvent GenerateEvent(uint32_t, uint32_t, const std::string&) override { Refuse("GenerateEvent"); }
    void PostEvent(const std::string&, uint32_t, uint32_t, const std::string&) override { Refuse("PostEvent"); }
    std::string GetDescription() override { Refuse("GetDescription"); }
    uint32_t GetColumnType(const NmCommon::cistring_t&) override { Refuse("GetColumnType"); }
    write_cursor_handle_t OpenTableWriteCursorWithoutIntegrity() override
    {
        Refuse("OpenTableWriteCursorWithoutIntegrity");
    }
    NmCommon::cistring_t GetColumnId(write_cursor_handle_t, const NmCommon::cistring_t&) override
    {
        Refuse("GetColumnId");
    }
    void BeginBufferingRecords() override { Refuse("BeginBufferingRecords"); }
    void CheckNotArchivingOrDumping() override { Refuse("CheckNotArchivingOrDumping"); }
    bool ApplyConfiguration(const SmTableConfigurationChange&) override { Refuse("ApplyConfiguration"); }
    void WriteCacheInformation() override { Refuse("WriteCacheInformation"); }
    // The result is returned by value, so this body needs the complete type even though it never
    // makes an object. That is why the record headers are included at the top; a forward
    // declaration would not compile.
    SmTableBankCacheInformation GetCacheInformation() override { Refuse("GetCacheInformation"); }
    SmTableBankSettings GetConfiguration() override { Refuse("GetConfiguration"); }
    // IsEmpty, IsEmptyOfRecords, HasRecords and HasBufferedRecords are four independent questions
    // here. Answering one in a derived table does not derive the others, so a script has to keep
    // the answers it gives consistent with each other.
    bool IsEmpty() override { Refuse("IsEmpty"); }
    bool IsEmptyOfRecords(bool) override { Refuse("IsEmptyOfRecords"); }
    NmTimeStamp::CmTimeStamp GetEndOfTimeSlice() override { Refuse("GetEndOfTimeSlice"); }
    NmTimeStamp::CmTimeStamp GetEndTime() override { Refuse("GetEndTime"); }
    bool HasRecords() override { Refuse("HasRecords"); }
    NmTimeStamp::CmTimeSpan GetDuration() override { Refuse("GetDuration"); }
    NmFile::CmDirectory GetDirectoryObject() override { Refuse("GetDirectoryObject"); }
    std::string GetParentDirectory() override { Refuse("GetParentDirectory"); }
    void EnsureNoDumpWriter() override { Refuse("EnsureNoDumpWriter"); }
    void Open() override { Refuse("Open"); }
    bool ArchiveFrom(NmInterface::ImTable&, ImArchiveProgressCallback&) override { Refuse("ArchiveFrom"); }
    void ArchiveWithPruningFrom(NmInterface::ImTable&, ImArchiveProgressCallback&, const SmPruningSettings&,
                                const std::string&) override
    {
        Refuse("ArchiveWithPruningFrom");
    }
    // Dump readers and writers are passed as handles, and no handle is known to this class. A
    // table that scripts a dump has to make up its handles and recognise them again in the chunk
    // and close operations it overrides.
    void CloseDumpReader(dump_handle_t) override { Refuse("CloseDumpReader"); }
    bool CloseDumpWriter(dump_handle_t, bool) override { Refuse("CloseDumpWriter"); }
    dump_handle_t OpenDumpWriter() override { Refuse("OpenDumpWriter"); }
    dump_handle_t OpenDumpReader() override { Refuse("OpenDumpReader"); }
    uint64_t GetNumberOfChunks(dump_handle_t) override { Refuse("GetNumberOfChunks"); }
    bool GetNextChunk(dump_handle_t, CmChunk&) override { Refuse("GetNextChunk"); }
    void PutNextChunk(dump_handle_t, CmChunk&) override { Refuse("PutNextChunk"); }
    std::string GetPassword() override { Refuse("GetPassword"); }
    SmEncryptionSettings GetEncryptionSettings() override { Refuse("GetEncryptionSettings"); }
    bool EncryptionSettingsDiffer(const SmEncryptionSettings&) override { Refuse("EncryptionSettingsDiffer"); }
    // The result is a reference, so an override must return a critical section that outlives the
    // call, such as a member of the derived table. The refusal needs none, as it throws before
    // there is anything to refer to.
    NmThread::CmCriticalSection& GetLock() override { Refuse("GetLock"); }
    void KeepOpen(bool) override { Refuse("KeepOpen"); }
    void DeactivateAll() override { Refuse("DeactivateAll"); }
    void DetachFromStorageBank() override { Refuse("DetachFromStorageBank"); }
    std::string DetachFromStorage() override { Refuse("DetachFromStorage"); }
    void Deactivate() override { Refuse("Deactivate"); }
    bool IsArchivePruningEnabled() override { Refuse("IsArchivePruningEnabled"); }
    bool IsLiveTable() override { Refuse("IsLiveTable"); }
    bool IsArchiveTable() override { Refuse("IsArchiveTable"); }
    bool OpenAndCheckEmpty() override { Refuse("OpenAndCheckEmpty"); }
    bool IsOlderThan(const NmTimeStamp::CmTimeSpan&) override { Refuse("IsOlderThan"); }
    // Ending operations such as Shutdown, Close and Deactivate throw too. If the subject calls one
    // from a destructor, the exception would by default end the whole process instead of failing
    // one test, so such a test table should override it. Destroying the test table itself is not
    // refused.
    void Shutdown() override { Refuse("Shutdown"); }
    bool HasBufferedRecords() override { Refuse("HasBufferedRecords"); }
    void RefreshColumnCacheInformation() override { Refuse("RefreshColumnCacheInformation"); }
    CmTableColumn* OpenTableColumn(const NmCommon::cistring_t&) override { Refuse("OpenTableColumn"); }
    void MarkTemporary() override { Refuse("MarkTemporary"); }
    void UnmarkTemporary() override { Refuse("UnmarkTemporary"); }
    void WriteRepairMarker() override { Refuse("WriteRepairMarker"); }
    void RemoveRepairMarker() override { Refuse("RemoveRepairMarker"); }
    bool NeedsRepair() override { Refuse("NeedsRepair"); }
    std::string GetGroup() override { Refuse("GetGroup"); }
    void Close() override { Refuse("Close"); }
    bool IsMarkedTemporary() override { Refuse("IsMarkedTemporary"); }
    void SignPendingRecords() override { Refuse("SignPendingRecords"); }
    std::string GetSignatureColumnName() override { Refuse("GetSignatureColumnName"); }
    uint32_t GetSigningAlgorithm() override { Refuse("GetSigningAlgorithm"); }
    bool IsSigningEnabled() override { Refuse("IsSigningEnabled"); }
    void WriteConfiguration() override { Refuse("WriteConfiguration"); }
    std::string GetPasswordEncrypted() override { Refuse("GetPasswordEncrypted"); }
    uint32_t GetPasswordSelection() override { Refuse("GetPasswordSelection"); }
    uint32_t GetBufferingMode() override { Refuse("GetBufferingMode"); }
    NmTimeStamp::CmTimeSpan GetBufferTime() override { Refuse("GetBufferTime"); }
    std::map<std::string, std::string> GetMetaData() override { Refuse("GetMetaData"); }
    void ExchangeBankContents(NmInterface::ImTable&) override { Refuse("ExchangeBankContents"); }
    void DeleteTableColumn(const NmCommon::cistring_t&) override { Refuse("DeleteTableColumn"); }
    std::shared_ptr<CmTableBank> GetBank() override { Refuse("GetBank"); }
    void SetArchivingState(uint32_t) override { Refuse("SetArchivingState"); }
    std::string GetStorageId() override { Refuse("GetStorageId"); }
    // Setters keep nothing: the value is dropped with the exception, and the matching getter
    // refuses as well. A test that wants to read back what was set has to override both and add a
    // member for the value.
    void SetPassword(const std::string&) override { Refuse("SetPassword"); }
    uint32_t GetArchivingState() override { Refuse("GetArchivingState"); }
    bool IsLocalArchivingEnabled() override { Refuse("IsLocalArchivingEnabled"); }
    uint64_t GetSize() override { Refuse("GetSize"); }
    void RebuildColumnBanks() override { Refuse("RebuildColumnBanks"); }
    void RebuildCacheInformation(SmRepairInfo&) override { Refuse("RebuildCacheInformation"); }
    void SetStickerFlag(bool) override { Refuse("SetStickerFlag"); }
    bool GetStickerFlag() override { Refuse("GetStickerFlag"); }
    column_information_t GetColumnInformation() override { Refuse("GetColumnInformation"); }
    column_information_t ComputeColumnInformation() override { Refuse("ComputeColumnInformation"); }
    bool IsKeptOpen() override { Refuse("IsKeptOpen"); }
    void SetHasPendingRecords(bool) override { Refuse("SetHasPendingRecords"); }
    void ReleasePendingHold() override { Refuse("ReleasePendingHold"); }
    void FlushWriteCursorIfDue(uint64_t) override { Refuse("FlushWriteCursorIfDue"); }
    std::string GetArchiveSource() override { Refuse("GetArchiveSource"); }
    // GetSize and GetSizeUnlocked have names of their own in the error, so a test can tell which
    // of them the subject chose.
    uint64_t GetSizeUnlocked() override { Refuse("GetSizeUnlocked"); }
    std::string GetDirectory() override { Refuse("GetDirectory"); }
    NmTimeStamp::CmTimeStamp GetBeginTime() override { Refuse("GetBeginTime"); }
    NmTimeStamp::CmTimeSpan GetBufferedTimeSpan() override { Refuse("GetBufferedTimeSpan"); }
    std::shared_ptr<CmStorageBank> GetStorageBank() override { Refuse("GetStorageBank"); }
    NmTimeStamp::CmTimeSlice GetTimeSlice() override { Refuse("GetTimeSlice"); }
    NmTimeStamp::CmTimeSlice GetTableTimeSlice() override { Refuse("GetTableTimeSlice"); }
    void SetArchiveSource(const std::string&) override { Refuse("SetArchiveSource"); }
    void EnableSigning() override { Refuse("EnableSigning"); }
    void DisableSigning() override { Refuse("DisableSigning"); }
    void CopyConfigurationFrom(NmInterface::ImTable&, const std::string&) override { Refuse("CopyConfigurationFrom"); }
    void ApplyBankConfiguration(const SmTableBankCacheInformation&, bool, uint32_t, const std::string&, bool,
                                const SmEncryptionSettings&) override
    {
        Refuse("ApplyBankConfiguration");
    }
    bool SetMetaData(const std::string&, const std::string&) override { Refuse("SetMetaData"); }
    void EnableEncryption(const SmEncryptionSettings&) override { Refuse("EnableEncryption"); }
    void DisableEncryption() override { Refuse("DisableEncryption"); }
    void SetTimeToKeepOfColumns(const NmTimeStamp::CmTimeSpan&) override { Refuse("SetTimeToKeepOfColumns"); }
    // The name passed to Refuse is a plain string that the compiler does not compare with the
    // method. When an operation is renamed, change the string with it, or the error would name an
    // operation that no longer exists.
    void RemoveOutdatedBufferedRecordsTS(const NmTimeStamp::CmTimeStamp&) override
    {
        Refuse("RemoveOutdatedBufferedRecordsTS");
    }
    void RemoveBufferedRecordsInTimeSlice(const NmTimeStamp::CmTimeStamp&, const NmTimeStamp::CmTimeStamp&) override
    {
        Refuse("RemoveBufferedRecordsInTimeSlice");
    }
    void GetSignatureData(std::list<std::list<Signatures::SmTimeRangeEntry>>&) override { Refuse("GetSignatureData"); }
    // A new pure virtual operation in the interface needs a refusal here as well. Until it has
    // one, this class stays abstract, and so does every test table that does not implement the
    // operation itself.
    void BreakSequence(const NmTimeStamp::CmTimeStamp&) override { Refuse("BreakSequence"); }
};
} // namespace NmDatabase::NmTableTest
