#pragma once

#include "Database/Banks/BankSettingsUpdate.h"
#include "Database/Banks/StorageBankConfiguration.h"
#include "Database/Banks/TableBankRecords.h"
#include "Database/BankDocuments/PasswordConverter.h"
#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Database/Core/Event.h"
#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace NmDatabase
{
class CmTableBank;
class ICacheController;
class IPasswordManager;
class IRootStorage;
class ImEventSink;
struct SmRepairInfo;

// A table bank made from a table directory, with how its opening went.
struct SmOpenedTableBank
{
    std::string m_name;
    std::shared_ptr<CmTableBank> m_tableBank;
    SmTableBankOpenStatus m_status;
};

// A storage bank: one directory of tables. Its table banks are told at once of every change of
// their bytes and time ranges, under the bank lock they share; the bank manager asks where it
// lies and hands it new settings. Failures are NmError::CmError with the texts below.
class ImStorageBank
{
public:
    // Type, code and text, the bank directory as path, and the bank id, the table name and the
    // two strings as further names.
    virtual SmEvent MakeEvent(const std::string& tableName, const std::string& first, const std::string& second,
                              uint32_t type, uint32_t code, const std::string& text) = 0;
    virtual SmEvent MakeEvent(uint32_t type, uint32_t code, const std::string& text) = 0;

    // What table banks call.
    virtual void TableFreedFileSpace(uint64_t bytes) = 0;
    virtual void TableTimeRangeExtended() = 0;
    virtual void TableAllocatedFileSpace(uint64_t bytes) = 0;
    virtual void TableTimeRangeRecalculated() = 0;

    // Where the bank lies.
    // The directory holds the bank's own files or any sub-directory.
    virtual bool ContainsBankData() = 0;
    // The drive root must exist; a missing parent directory is made.
    virtual void PrepareBankDirectory() = 0;
    // Paths equal ignoring case.
    virtual bool IsSameDirectory(const NmFile::CmDirectory& directory) = 0;
    // The same directory, the probe file (when named) visible in this bank, or overlapping.
    virtual bool ConflictsWith(const NmFile::CmDirectory& directory, const std::optional<std::string>& probe) = 0;
    virtual uint64_t GetDiskAvailableSpace() = 0;
    virtual NmFile::CmDirectory GetDirectory() = 0;
    virtual std::string GetPath() = 0;
    // The directory lies below this bank's.
    virtual bool ContainsDirectory(const NmFile::CmDirectory& directory) = 0;
    // One of the two lies below the other.
    virtual bool OverlapsDirectory(const NmFile::CmDirectory& directory) = 0;
    virtual void CheckBankFilesWritable() = 0;
    virtual bool IsBankWritable() = 0;
    virtual bool BankUsesDisplayName() = 0;
    virtual std::string GetPassword(uint32_t selection) = 0;
    // "Invalid table name!" for a name that is not one plain path component.
    virtual NmFile::CmDirectory GetTableDirectory(const std::string& tableName) = 0;
    // "config.xml", or its temporary twin while only that one is usable.
    virtual NmFile::CmFile GetConfigurationFile() = 0;

    // Opening and closing. An open bank refuses to open again.
    // Makes the directory and a fresh configuration; an empty password stands for the default
    // master password. "Error creating bank!" around what failed.
    virtual void OpenNew(std::string password) = 0;
    // Takes over a configuration already read with the password; an error in it is also posted
    // as event 5121. "Error opening bank!" around a failure after that.
    virtual void OpenExisting(std::string password, const SmStorageBankConfiguration& configuration,
                              uint32_t selection) = 0;
    virtual void Close() = 0;
    virtual void DeleteBankFolder() = 0;
    // Not owned by the caller.
    virtual ICacheController& GetCacheController() = 0;
    virtual std::string ReadStorageSyncKey() = 0;
    virtual void WriteStorageSyncKey(std::string key) = 0;
    virtual void VerifyFipsCompliance() = 0;

    // Accounting. Used bytes can go below zero; readers see 0 then.
    // Once after loading the tables; with `cacheCurrent` the cache file counts as current.
    virtual void SetLoadedUsedSpace(bool cacheCurrent, int64_t bytes) = 0;
    virtual void AddUsedSpace(uint64_t bytes) = 0;
    virtual void SubtractUsedSpace(uint64_t bytes) = 0;
    virtual uint64_t GetUsedSpace() = 0;
    // The disk's available bytes, no more than what the size limit leaves.
    virtual uint64_t GetAvailableSpace() = 0;

    // Table banks. The names are single directory names inside the bank.
    // A table that cannot be read comes back with "configuration unreadable" and event 2001.
    virtual SmTableLoadInfo ReadTableLoadInfo(const std::string& tableName, const SmRepairInfo& repairInfo,
                                              ImEventSink& eventSink) = 0;
    virtual SmOpenedTableBank CreateTableBankFromRepair(const std::string& tableName) = 0;
    virtual std::shared_ptr<CmTableBank> CreateNewTableBank(const std::string& tableName,
                                                            const std::string& description, const std::string& group,
                                                            const std::string& deviceType) = 0;
    virtual SmOpenedTableBank OpenTableBank(const std::string& tableName, const SmRepairInfo& repairInfo) = 0;
    virtual std::shared_ptr<CmTableBank> AddTableBankFromCache(const SmTableBankCacheInformation& entry) = 0;
    virtual void DeleteTableFolder(const std::string& tableName) = 0;
    // Once, without retry.
    virtual void RemoveTableFolder(const std::string& tableName) = 0;
    virtual bool TableFolderExists(const std::string& tableName) = 0;
    virtual bool HasTableRepairMarker(const std::string& tableName) = 0;
    // "cache.xml" becomes "cache.xml,corrupt".
    virtual void MarkCacheFileCorrupt() = 0;

    // Passwords.
    // Turns the plain passwords of old table configurations into the stored form.
    virtual IPasswordConverter& GetPasswordConverter() = 0;
    virtual std::string GetMasterPassword() = 0;
    // An empty password stands for the default master password.
    virtual void ChangeMasterPassword(const std::string& password) = 0;
    virtual void ConvertPassword(SmConvertedPasswords& result, const std::string& passwordA,
                                 const std::string& passwordB) = 0;
    // Selection 0 for an empty password; the encrypted password stays empty.
    virtual SmConvertedPasswords RegisterTablePassword(const std::string& password) = 0;
    virtual void UnregisterPasswordSelection(uint32_t selection) = 0;

    // Settings.
    // Applies the present fields and writes the bank's configuration.
    virtual void ApplyBankDescription(const SmBankSettingsUpdate& update) = 0;
    virtual void SetLastSuccessfulArchiveRun(const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual void SetNextScheduledRun(const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual std::string GetId() = 0;
    virtual std::string GetDescription() = 0;
    virtual NmTimeStamp::CmTimeSpan GetMaxAge() = 0;
    virtual SmBankArchiveLink GetArchiveLink() = 0;
    // Bytes; 0 no limit.
    virtual uint64_t GetMaxSize() = 0;
    virtual NmTimeStamp::CmTimeSpan GetArchiveSpan() = 0;
    virtual const NmSchedule::CmSchedule& GetArchiveSchedule() = 0;
    virtual NmTimeStamp::CmTimeStamp GetNextScheduledRun() = 0;
    virtual ~ImStorageBank() = default;
};

// The bank over a root storage, a cache controller and a password manager. Every operation on
// its settings, bytes, passwords or open state holds the bank lock, which its table banks
// share; the cache controller's lock is taken inside it.
class CmStorageBank : public ImStorageBank, private IFileSpace, public IPasswordConverter
{
public:
    // "Storage is undefined" (integrity error 1) without a root storage. The event sink is not
    // owned and outlives the bank. The bank is closed.
    CmStorageBank(std::shared_ptr<IRootStorage> rootStorage, const NmFile::CmDirectory& directory, std::string id,
                  ImEventSink& eventSink, std::shared_ptr<ICacheController> cacheController,
                  std::shared_ptr<IPasswordManager> passwordManager);
    CmStorageBank(const CmStorageBank&) = delete;
    CmStorageBank& operator=(const CmStorageBank&) = delete;
    // Closes; an error on the way is dropped.
    ~CmStorageBank() override;

    // Whether the master password (empty: the default one) reads the directory's configuration.
    static bool CheckMasterPassword(const std::string& password, const std::string& bankPath);

    SmEvent MakeEvent(const std::string& tableName, const std::string& first, const std::string& second, uint32_t type,
                      uint32_t code, const std::string& text) override;
    SmEvent MakeEvent(uint32_t type, uint32_t code, const std::string& text) override;
    void TableFreedFileSpace(uint64_t bytes) override;
    void TableTimeRangeExtended() override;
    void TableAllocatedFileSpace(uint64_t bytes) override;
    void TableTimeRangeRecalculated() override;
    bool ContainsBankData() override;
    void PrepareBankDirectory() override;
    bool IsSameDirectory(const NmFile::CmDirectory& directory) override;
    bool ConflictsWith(const NmFile::CmDirectory& directory, const std::optional<std::string>& probe) override;
    uint64_t GetDiskAvailableSpace() override;
    NmFile::CmDirectory GetDirectory() override;
    std::string GetPath() override;
    bool ContainsDirectory(const NmFile::CmDirectory& directory) override;
    bool OverlapsDirectory(const NmFile::CmDirectory& directory) override;
    void CheckBankFilesWritable() override;
    bool IsBankWritable() override;
    bool BankUsesDisplayName() override;
    std::string GetPassword(uint32_t selection) override;
    NmFile::CmDirectory GetTableDirectory(const std::string& tableName) override;
    NmFile::CmFile GetConfigurationFile() override;
    void OpenNew(std::string password) override;
    void OpenExisting(std::string password, const SmStorageBankConfiguration& configuration,
                      uint32_t selection) override;
    void Close() override;
    void DeleteBankFolder() override;
    ICacheController& GetCacheController() override;
    std::string ReadStorageSyncKey() override;
    void WriteStorageSyncKey(std::string key) override;
    void VerifyFipsCompliance() override;
    void SetLoadedUsedSpace(bool cacheCurrent, int64_t bytes) override;
    void AddUsedSpace(uint64_t bytes) override;
    void SubtractUsedSpace(uint64_t bytes) override;
    uint64_t GetUsedSpace() override;
    uint64_t GetAvailableSpace() override;
    SmTableLoadInfo ReadTableLoadInfo(const std::string& tableName, const SmRepairInfo& repairInfo,
                                      ImEventSink& eventSink) override;
    SmOpenedTableBank CreateTableBankFromRepair(const std::string& tableName) override;
    std::shared_ptr<CmTableBank> CreateNewTableBank(const std::string& tableName, const std::string& description,
                                                    const std::string& group, const std::string& deviceType) override;
    SmOpenedTableBank OpenTableBank(const std::string& tableName, const SmRepairInfo& repairInfo) override;
    std::shared_ptr<CmTableBank> AddTableBankFromCache(const SmTableBankCacheInformation& entry) override;
    void DeleteTableFolder(const std::string& tableName) override;
    void RemoveTableFolder(const std::string& tableName) override;
    bool TableFolderExists(const std::string& tableName) override;
    bool HasTableRepairMarker(const std::string& tableName) override;
    void MarkCacheFileCorrupt() override;
    IPasswordConverter& GetPasswordConverter() override;
    std::string GetMasterPassword() override;
    void ChangeMasterPassword(const std::string& password) override;
    void ConvertPassword(SmConvertedPasswords& result, const std::string& passwordA,
                         const std::string& passwordB) override;
    SmConvertedPasswords RegisterTablePassword(const std::string& password) override;
    void UnregisterPasswordSelection(uint32_t selection) override;
    void ApplyBankDescription(const SmBankSettingsUpdate& update) override;
    void SetLastSuccessfulArchiveRun(const NmTimeStamp::CmTimeStamp& time) override;
    void SetNextScheduledRun(const NmTimeStamp::CmTimeStamp& time) override;
    std::string GetId() override;
    std::string GetDescription() override;
    NmTimeStamp::CmTimeSpan GetMaxAge() override;
    SmBankArchiveLink GetArchiveLink() override;
    uint64_t GetMaxSize() override;
    NmTimeStamp::CmTimeSpan GetArchiveSpan() override;
    const NmSchedule::CmSchedule& GetArchiveSchedule() override;
    NmTimeStamp::CmTimeStamp GetNextScheduledRun() override;

    // Writes "config.xml" (nothing when the storage is read-only) and then, writable, marks the
    // cache out of date with its file deleted.
    virtual void WriteConfiguration();
    virtual void SetWritable(bool writable);
    // The selection that holds the password, registered when new (the configuration is
    // written then).
    virtual uint32_t RegisterPasswordSelection(const std::string& password);

    // IPasswordConverter: the first of the candidates that decrypts under the bank's table
    // password key. Marks the bank as no longer guaranteed FIPS compliant.
    void ConvertPasswords(SmConvertedPasswords& result, const std::string& passwordA, const std::string& passwordB,
                          uint32_t selection) override;
    uint32_t GetConversionMode() override;

private:
    // What the configuration writer charges; never counted as table bytes.
    class CmConfigurationFileSpace : public IFileSpace
    {
    public:
        void AllocateFileSpace(uint64_t bytes, bool propagate) override;
        void FreeFileSpace(uint64_t bytes) override;

    private:
        int64_t m_bytes = 0;
    };

    // IFileSpace
    void AllocateFileSpace(uint64_t bytes, bool propagate) override;
    void FreeFileSpace(uint64_t bytes) override;

    void InvalidateCache();
    void ResetConfiguration();
    void ApplyConfiguration(const SmStorageBankConfiguration& configuration);
    SmStorageBankConfiguration GetConfiguration();
    void CheckFipsCompliance();
    void RemoveObsoleteFiles();
    NmTimeStamp::CmTimeStamp GetArchiveBaseTime();
    std::shared_ptr<CmTableBank> MakeTableBank(const std::string& tableName);
    std::shared_ptr<CmTableBank> AddTableBankWithDefaultValues(const std::string& tableName);
    std::shared_ptr<CmTableBank> CreateNewTableBankInternal(const std::string& tableName,
                                                            const std::string& description, const std::string& group,
                                                            const std::string& deviceType);
    void SetTablePassword(CmTableBank& tableBank);

    NmThread::CmCriticalSection m_lock{"RuvevOv::StorageBank"};
    ImEventSink* m_eventSink;
    std::shared_ptr<IRootStorage> m_rootStorage;
    NmFile::CmDirectory m_directory;
    std::string m_id;
    std::string m_description;
    SmBankArchiveLink m_archiveLink;
    NmTimeStamp::CmTimeSpan m_archiveSpan;
    NmSchedule::CmSchedule m_archiveSchedule;
    uint64_t m_maximumSize = 0;
    NmTimeStamp::CmTimeStamp m_lastSuccessfulArchiveRun = NmTimeStamp::CmTimeStamp::FromTicks(0);
    NmTimeStamp::CmTimeStamp m_nextScheduledRun;
    NmTimeStamp::CmTimeSpan m_maximumAge;
    int64_t m_usedBytes = 0;
    CmConfigurationFileSpace m_configurationFileSpace;
    std::shared_ptr<ICacheController> m_cacheController;
    std::shared_ptr<IPasswordManager> m_passwordManager;
    uint32_t m_passwordSelection = 1;
    tablepasswordsfipsstate_t m_fipsState = TablePasswordsFipsUndetermined;
    bool m_open = false;
};
} // namespace NmDatabase
