#pragma once

#include "Database/Tasks/TimeRange.h"
#include "Database/Banks/TableBankRecords.h"
#include "Database/Banks/TableStorage.h"
#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Database/Records/ServerParameters.h"
#include "Database/Records/TableBankSettings.h"

#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase
{
class ILogger;
class ImStorageBank;

// One table directory of a storage bank: the table's settings with their "config.xml", one
// column bank per column directory, and the table's used bytes and time range, every change of
// which reaches the storage bank at once. Every operation holds the storage bank's re-entrant
// section, which the bank, its table banks and their column banks share. Failures are
// NmError::CmError with the texts below.
class CmTableBank : public ImColumnBankParent, public IFileSpace
{
public:
    using column_banks_t = std::list<CmColumnBank*>;

    // `parent` (not owned) may be null: nothing is told then. Touches no file.
    CmTableBank(const NmFile::CmDirectory& directory, NmThread::CmCriticalSection& lock, ImStorageBank* parent,
                std::shared_ptr<ITableStorage> storage);
    CmTableBank(const CmTableBank&) = delete;
    CmTableBank& operator=(const CmTableBank&) = delete;
    virtual ~CmTableBank();

    // Opening and closing. An open table bank refuses: "An already open bank cannot be opened!".
    // "Table directory already exists" when the directory is there; nothing changes then.
    virtual void OpenNew(bool writable, const std::string& description, const std::string& group,
                         const std::string& deviceType);
    // Reads "config.xml" and opens the directory; `passwordConverter` (may be null) serves old
    // configurations.
    virtual SmTableBankOpenStatus OpenExisting(bool writable, const SmRepairInfo& repairInfo, ILogger* logger,
                                               ImStorageBank* passwordConverter);
    virtual uint32_t OpenExistingWithPassword(bool writable, const std::string& password, ILogger* logger);
    // Opens with a configuration already read; the caller holds the lock and has checked that
    // the bank is closed. "The folder <path> does not exist" for a missing directory.
    virtual SmTableBankOpenStatus OpenExistingInternal(bool writable, const SmTableBankCacheInformation& configuration,
                                                       const SmRepairInfo& repairInfo, ILogger* logger);
    virtual void Close();
    void SetOpen(bool open);
    bool IsOpen();
    // Fills a table bank the storage bank made open from its cache file; reads no file and
    // tells the storage bank nothing of the cached size.
    void LoadFromCacheInformation(const SmTableBankCacheInformation& entry);
    // Opens the closed table bank again from its directory and takes over new password settings.
    void Reload(uint32_t passwordSelection, const std::string& encryptedPassword, const std::string& password,
                ILogger* logger, ImStorageBank* passwordConverter);

    // For the bank loader, without a table bank. "Error reading table information" around what
    // failed.
    static void ReadTableBankFromExistingDir(SmTableLoadInfo& out, const std::string& bankPath,
                                             const std::string& tableName, ImStorageBank* passwordConverter,
                                             const SmRepairInfo& repairInfo, ILogger* logger);
    // "Error reading table configuration from disk" around what failed.
    static void AdjustConfigurationFromDiskInformation(SmTableLoadInfo& out, const std::string& bankPath,
                                                       const std::string& tableName,
                                                       const SmTableBankCacheInformation& configuration,
                                                       const SmRepairInfo& repairInfo, ILogger* logger);
    // Stops before the next column directory once the repair is cancelled.
    static void ScanTableDirectory(SmTableDirectoryScan& out, const SmRepairInfo& repairInfo, const std::string& path,
                                   ILogger* logger);
    // An empty table from cache information, its "config.xml" written directly.
    static void CreateTableDirectoryFromCache(const SmTableBankCacheInformation& entry,
                                              const NmFile::CmDirectory& bankDirectory);
    // The configuration lists the disk's columns (names ignoring case); a listed name missing
    // on disk is logged as a warning.
    static bool ColumnsMatchDisk(const SmTableBankCacheInformation& configuration,
                                 const std::list<std::pair<std::string, uint64_t>>& diskColumns, ILogger* logger);

    // Configuration.
    virtual void WriteConfiguration();
    void WriteConfigurationWithColumns();
    // This bank's settings, with `archiveSource` in place of its own, as "config.xml" of another
    // folder: one that is to become this table's or its archive's while folders are exchanged.
    // The file's bytes are charged to `space`.
    void WriteConfigurationTo(const NmFile::CmDirectory& directory, const std::string& archiveSource,
                              IFileSpace& space);
    SmTableBankSettings GetCacheInformation();
    SmTableBankCacheInformation GetCacheInformationWithColumns();
    // Every setting; the plain password stays.
    void ApplyCacheInformation(const SmTableBankSettings& settings);
    // Settings, used bytes and time range back to their defaults; the storage bank is not told.
    void ResetConfiguration();
    // Writes "config.xml" only when a value changed; returns whether one did.
    bool UpdateSettings(const SmTableSettingsUpdate& update);
    // An empty key empties the map, an empty value removes the key. Writes nothing.
    void SetMetaData(const std::string& key, const std::string& value);
    std::string GetDisplayName();
    virtual std::string GetTimeRangeSuffix();
    NmFile::CmFile GetConfigurationFile();
    static NmFile::CmFile GetConfigurationFile(const NmFile::CmDirectory& directory);

    // Accessors.
    std::string GetName();
    std::string GetPath();
    std::string GetBankPath();
    std::string GetDescription();
    bool SetDescription(const std::string& description);
    std::string GetGroup();
    bool SetGroup(const std::string& group);
    std::string GetArchiveSource();
    void SetArchiveSource(const std::string& archiveSource);
    bool IsArchiveSourceEmpty();
    std::map<std::string, std::string> GetMetaData();
    void SetMetaDataMap(const std::map<std::string, std::string>& metaData);
    uint32_t GetPreBufferMode();
    bool SetPreBufferMode(uint32_t mode);
    NmTimeStamp::CmTimeSpan GetBufferedTimeToKeep();
    bool SetBufferedTimeToKeep(const NmTimeStamp::CmTimeSpan& span);
    uint32_t GetEncryptionAlgorithm();
    uint64_t GetSizeToEncrypt();
    std::string GetPassword();
    void SetPassword(const std::string& password);
    std::string GetEncryptedPassword();
    uint32_t GetPasswordSelection();
    void SetEncryption(uint32_t passwordSelection, const std::string& encryptedPassword, const std::string& password,
                       uint32_t encryptionAlgorithm, uint64_t sizeToEncrypt);
    void ClearEncryption();
    uint32_t GetSigningAlgorithm();
    void SetSigningAlgorithm(uint32_t algorithm);
    virtual bool IsSigned();
    bool IsWritable();

    // Column banks.
    // "Error creating new sub bank!" around what failed; the list stays as it was.
    virtual CmColumnBank& CreateColumnBank(const std::string& name, ILogger* logger);
    virtual CmColumnBank& CreateNewColumnBank(const std::string& name, const SmServerParameters& settings);
    // Gives the column's bytes back and deletes its directory; without `destroy` the caller
    // gets the object. "Error removing sub bank!" around "No such bank!" and other failures.
    virtual std::unique_ptr<CmColumnBank> RemoveColumnBank(const std::string& name, bool destroy);
    virtual void DeleteColumnBanks();
    // While a load checks and opens the table, its columns read each small index file once; off
    // again drops what they kept (CmColumnBank::KeepIndexImages).
    void KeepIndexImages(bool keep);
    // Hands the column banks over untouched, for columns that still write through them after
    // this bank closed.
    std::vector<std::unique_ptr<CmColumnBank>> TakeColumnBanks();
    virtual void SetWritable(bool writable);
    // "Error adding <name> in <path>" around what failed.
    void AddColumnFromCache(const std::string& name, const SmColumnCacheInformation& cacheInformation);
    CmColumnBank& OpenColumnBankFromDisk(const std::string& name, uint64_t size);
    column_banks_t GetColumnBanks();
    // Nothing is told from now on, and nothing is written.
    void DetachFromStorageBank();
    // The owning storage bank, null once detached.
    ImStorageBank* GetStorageBank();

    // Time and space.
    virtual void RemoveTimeSlice(const NmTimeStamp::CmTimeSlice& slice);
    NmTimeStamp::CmTimeSlice GetTimeSlice();
    NmTimeStamp::CmTimeStamp GetBeginTime();
    NmTimeStamp::CmTimeStamp GetEndTime();
    NmTimeStamp::CmTimeSpan GetTimeSpan();
    bool IsEmpty();
    uint64_t GetSize();
    // Exchanges the bytes outside the column directories, and without column banks the time
    // ranges, with another table bank.
    void ExchangeWith(CmTableBank& other);

    // Directory structure and markers.
    // Closes, and replaces the directory by an empty one marked temporary.
    void PrepareForRewrite();
    // The column directories again with empty index files; the accounting starts afresh.
    void RecreateStructure(const SmServerParameters& settings);
    bool HasTemporaryMarker();
    void SetTemporaryMarker();
    void RemoveTemporaryMarker();
    // The archive source, or the table's name for a live table.
    void WriteRepairMarker();
    void TakeRepairMarker();
    static bool IsTemporaryMarkerName(const std::string& name);
    static bool IsRepairMarkerName(const std::string& name);

    // ImColumnBankParent
    void GetEncryption(SmTableEncryption& encryption) override;
    void RecalculateTimeRange() override;
    void ExtendTimeRange(const NmTimeStamp::CmTimeSlice& slice) override;
    // ImColumnBankParent and IFileSpace
    void FreeFileSpace(uint64_t bytes) override;
    void AllocateFileSpace(uint64_t bytes, bool propagate) override;

private:
    static bool ApplyColumnCacheInformation(const SmTableBankCacheInformation& configuration,
                                            const std::list<std::pair<std::string, uint64_t>>& diskColumns,
                                            ILogger* logger, const std::vector<std::unique_ptr<CmColumnBank>>& banks);
    static bool AdoptDiskColumns(SmTableBankCacheInformation& entry,
                                 const std::list<std::pair<std::string, uint64_t>>& diskColumns, ILogger* logger);
    void DestroyColumnBanks();
    SmTableBankOpenStatus OpenWithConfiguration(bool writable, const SmRepairInfo& repairInfo, ILogger* logger,
                                                ImStorageBank* passwordConverter);

    NmThread::CmCriticalSection& m_lock;
    NmFile::CmDirectory m_directory;
    ImStorageBank* m_parent;
    std::shared_ptr<ITableStorage> m_storage;
    std::vector<std::unique_ptr<CmColumnBank>> m_columnBanks;
    bool m_open = false;
    SmTimeRange m_usage;
    SmTableBankSettings m_settings;
    std::string m_password;
};
} // namespace NmDatabase
