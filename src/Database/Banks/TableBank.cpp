/*
 * Keeps one table of a bank: its settings, its column banks and its directory with the
 * configuration file. Opening scans the directory, opens a column bank for each folder and lays
 * the configuration's data over them; the Read and Adjust functions gather the same facts into a
 * load record without opening a bank. What is on disk decides over what the configuration lists.
 * The methods that touch the bank's state share one lock and call each other while holding it, so
 * it must allow the same thread to enter again.
 */
#include "Database/Banks/TableBank.h"

#include "Database/Banks/BankConfigurationHelper.h"
#include "Database/Banks/StorageBank.h"
#include "Database/BankDocuments/TableConfigFile.h"
#include "Database/Core/Logger.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <set>

namespace NmDatabase
{
namespace
{
constexpr const char* AlreadyOpen = "An already open bank cannot be opened!";

// Lets a caller open a table without a bank; the configuration reader then gets a null converter.
IPasswordConverter* ConverterOf(ImStorageBank* bank)
{
    return bank == nullptr ? nullptr : &bank->GetPasswordConverter();
}

// The columns the table's "config.xml" lists; none when it is missing or unreadable.
std::list<SmColumnCacheInformation> ListedColumns(const NmFile::CmFile& file)
{
    if (!CmDatabaseStorage::FileExists(file))
        return {};
    // A configuration that cannot be read counts as one that lists no columns, so
    // WriteConfiguration replaces it instead of failing on it.
    try
    {
        std::list<SmColumnCacheInformation> columns =
            ConfigurationSerializer::ReadTableConfigFile(file, nullptr).m_columns;
        // The file has times only for entries that had them, and they are written again only so.
        for (SmColumnCacheInformation& column : columns)
            column.m_valid = column.m_beginTime != SmColumnCacheInformation::NoTime &&
                             column.m_endTime != SmColumnCacheInformation::NoTime;
        return columns;
    }
    catch (const NmError::CmError&)
    {
        return {};
    }
}
} // namespace

// The lock is kept by reference and the parent as a plain pointer. Neither belongs to the table,
// so the lock must outlive it: even the destructor enters it.
CmTableBank::CmTableBank(const NmFile::CmDirectory& directory, NmThread::CmCriticalSection& lock, ImStorageBank* parent,
                         std::shared_ptr<ITableStorage> storage)
    : m_lock(lock)
    , m_directory(directory)
    , m_parent(parent)
    , m_storage(std::move(storage))
{
}

CmTableBank::~CmTableBank()
{
    Close();
}

void CmTableBank::DestroyColumnBanks()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    while (!m_columnBanks.empty())
    {
        // The column bank is marked closed while it still exists; erasing the pointer then
        // destroys it.
        m_columnBanks.front()->MarkClosed();
        m_columnBanks.erase(m_columnBanks.begin());
    }
}

// Makes a table that does not exist yet. The settings are filled and written to the new directory
// first, and the bank counts as open once that has succeeded.
void CmTableBank::OpenNew(bool writable, const std::string& description, const std::string& group,
                          const std::string& deviceType)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_open)
        throw NmError::CmError(QM_LOCATION, AlreadyOpen);
    // False means that the directory was already there. Going on would write over the
    // configuration of another table.
    if (!CmDatabaseStorage::CreateDirectoryIfMissing(m_directory, false))
        throw NmError::CmError(QM_LOCATION, "Table directory already exists");
    // The storage has to know the mode before WriteConfiguration uses it further down.
    m_storage->SetWritable(writable);
    // The reset must come before the setters, or it would wipe the description, group and device
    // type again.
    ResetConfiguration();
    DestroyColumnBanks();
    SetDescription(description);
    SetGroup(group);
    if (!deviceType.empty())
        SetMetaData("device_type", deviceType);
    WriteConfiguration();
    m_open = true;
}

// Reads the file before any state changes, so a broken configuration throws and leaves the bank as
// it was. It takes no lock itself; both callers hold it and have checked that the bank is closed.
SmTableBankOpenStatus CmTableBank::OpenWithConfiguration(bool writable, const SmRepairInfo& repairInfo, ILogger* logger,
                                                         ImStorageBank* passwordConverter)
{
    const SmTableBankCacheInformation configuration =
        ConfigurationSerializer::ReadTableConfigFile(GetConfigurationFile(), ConverterOf(passwordConverter));
    return OpenExistingInternal(writable, configuration, repairInfo, logger);
}

SmTableBankOpenStatus CmTableBank::OpenExisting(bool writable, const SmRepairInfo& repairInfo, ILogger* logger,
                                                ImStorageBank* passwordConverter)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_open)
        throw NmError::CmError(QM_LOCATION, AlreadyOpen);
    return OpenWithConfiguration(writable, repairInfo, logger, passwordConverter);
}

uint32_t CmTableBank::OpenExistingWithPassword(bool writable, const std::string& password, ILogger* logger)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_open)
        throw NmError::CmError(QM_LOCATION, AlreadyOpen);
    const SmRepairInfo repairInfo;
    // Without a bank there is no converter for the stored password, which is why the caller's
    // password is set separately.
    const SmTableBankOpenStatus status = OpenWithConfiguration(writable, repairInfo, logger, nullptr);
    // Has to follow the opening, because opening resets the configuration and clears the password
    // with it.
    SetPassword(password);
    return status.m_status;
}

// Does the work common to the ways of opening an existing table. The order matters: old state is
// dropped, the directory is scanned, the column banks are opened, and then the configuration is
// applied to them.
SmTableBankOpenStatus CmTableBank::OpenExistingInternal(bool writable, const SmTableBankCacheInformation& configuration,
                                                        const SmRepairInfo& repairInfo, ILogger* logger)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Checked before the reset, so a missing folder leaves the present settings and column banks
    // untouched.
    if (!CmDatabaseStorage::DirectoryExists(m_directory))
        throw NmError::CmError(QM_LOCATION, "The folder " + m_directory.GetPath() + " does not exist");
    m_storage->SetWritable(writable);
    ResetConfiguration();
    DestroyColumnBanks();
    SmTableDirectoryScan scan;
    ScanTableDirectory(scan, repairInfo, m_directory.GetPath(), logger);
    SmTableBankOpenStatus status;
    // A cancelled scan may hold just some of the columns, so nothing of it is used. The old
    // settings and column banks are gone by now and `m_open` keeps its value.
    if (repairInfo.IsCancelled())
    {
        status.m_status = SmTableBankOpenStatus::Cancelled;
        return status;
    }
    try
    {
        for (const auto& [name, size] : scan.m_columns)
            OpenColumnBankFromDisk(name, size);
    }
    catch (const NmError::CmError&)
    {
        // One column that fails to open fails the table; the columns opened before it are dropped,
        // so no half-filled bank remains.
        DestroyColumnBanks();
        ResetConfiguration();
        throw;
    }
    ApplyCacheInformation(configuration.m_info);
    // Columns that do not match are no error. The table still opens with the columns found on
    // disk, and the status tells the caller about it.
    status.m_columnsMatched = ApplyColumnCacheInformation(configuration, scan.m_columns, logger, m_columnBanks);
    // Counts the files directly in the table's directory; the column sizes were handed to
    // OpenColumnBankFromDisk above.
    AllocateFileSpace(scan.m_fileBytes, true);
    m_open = true;
    status.m_status = SmTableBankOpenStatus::Opened;
    status.m_temporaryMarkerFound = scan.m_temporaryMarkerFound;
    status.m_repairMarkerFound = scan.m_repairMarkerFound;
    return status;
}

// Collects the files, marker flags and column folders of a table directory. After a cancellation
// `out` holds just the columns scanned so far, so callers ask IsCancelled before they use it.
void CmTableBank::ScanTableDirectory(SmTableDirectoryScan& out, const SmRepairInfo& repairInfo, const std::string& path,
                                     ILogger* logger)
{
    out = SmTableDirectoryScan();
    std::map<std::string, uint64_t> files;
    std::set<std::string> folders;
    NmFile::CmDirectory::IndexDirectory(path, files, folders);
    for (const auto& [name, size] : files)
    {
        // Once a marker is found the flag stays set for the remaining names. A temporary marker
        // still counts towards the size unless it is a repair marker too.
        out.m_temporaryMarkerFound = out.m_temporaryMarkerFound || IsTemporaryMarkerName(name);
        // The repair marker is the loader's note, not the table's data.
        if (IsRepairMarkerName(name))
            out.m_repairMarkerFound = true;
        else
            out.m_fileBytes += size;
    }
    // The column check needs a logger by reference, so a silent one stands in when the caller has
    // none.
    VoidLogger quiet;
    for (const std::string& name : folders)
    {
        if (repairInfo.IsCancelled())
            return;
        out.m_columns.emplace_back(name, CmColumnBank::CheckForSubfolders(NmFile::CmDirectory(path, name).GetPath(),
                                                                          logger != nullptr ? *logger : quiet));
    }
}

// Compares by name without regard to case and in any order. Listed A, B match the folders b, a;
// with the folders a, c the answer is false and B is logged; with the folder a alone the counts
// differ and nothing is logged.
bool CmTableBank::ColumnsMatchDisk(const SmTableBankCacheInformation& configuration,
                                   const std::list<std::pair<std::string, uint64_t>>& diskColumns, ILogger* logger)
{
    // An empty list is no match even when the directory has no column folders, so a configuration
    // without columns is reported as not matching.
    if (configuration.m_columns.empty() || configuration.m_columns.size() != diskColumns.size())
        return false;
    for (const SmColumnCacheInformation& column : configuration.m_columns)
    {
        bool found = false;
        for (const auto& disk : diskColumns)
            found = found || NmCommon::CompareNoCase(column.m_name.c_str(), disk.first.c_str()) == 0;
        if (!found)
        {
            if (logger != nullptr)
                logger->LogWarning(column.m_name + "Table CONFIG.XML loaded with unknown column name");
            return false;
        }
    }
    return true;
}

// Hands the listed column data to the open column banks. The comparison with the disk comes first,
// so a mismatch returns before any bank is changed.
bool CmTableBank::ApplyColumnCacheInformation(const SmTableBankCacheInformation& configuration,
                                              const std::list<std::pair<std::string, uint64_t>>& diskColumns,
                                              ILogger* logger, const std::vector<std::unique_ptr<CmColumnBank>>& banks)
{
    if (!ColumnsMatchDisk(configuration, diskColumns, logger))
        return false;
    for (const SmColumnCacheInformation& column : configuration.m_columns)
    {
        CmColumnBank* match = nullptr;
        for (const auto& bank : banks)
            if (match == nullptr && NmCommon::CompareNoCase(bank->GetName().c_str(), column.m_name.c_str()) == 0)
                match = bank.get();
        // A listed column can have its folder and still no bank here. The banks matched before it
        // have then already taken their data.
        if (match == nullptr)
            return false;
        match->ApplyCacheInformation(column);
    }
    return true;
}

// Describes a table for loading without opening it: the result goes to `out`, and neither the lock
// nor the members are used. A failure in the disk part is wrapped twice, first with the disk
// message and then with the one below.
void CmTableBank::ReadTableBankFromExistingDir(SmTableLoadInfo& out, const std::string& bankPath,
                                               const std::string& tableName, ImStorageBank* passwordConverter,
                                               const SmRepairInfo& repairInfo, ILogger* logger)
{
    try
    {
        const SmTableBankCacheInformation entry = ConfigurationSerializer::ReadTableConfigFile(
            GetConfigurationFile(NmFile::CmDirectory(bankPath, tableName)), ConverterOf(passwordConverter));
        AdjustConfigurationFromDiskInformation(out, bankPath, tableName, entry, repairInfo, logger);
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error reading table information", error);
    }
}

void CmTableBank::AdjustConfigurationFromDiskInformation(SmTableLoadInfo& out, const std::string& bankPath,
                                                         const std::string& tableName,
                                                         const SmTableBankCacheInformation& configuration,
                                                         const SmRepairInfo& repairInfo, ILogger* logger)
{
    try
    {
        SmTableDirectoryScan scan;
        ScanTableDirectory(scan, repairInfo, NmFile::CmDirectory(bankPath, tableName).GetPath(), logger);
        // Assigned after the scan, so a scan that throws leaves the caller's record as it was.
        // After a cancellation the record holds just the name and the status.
        out = SmTableLoadInfo();
        out.m_name = tableName;
        if (repairInfo.IsCancelled())
        {
            out.m_status.m_status = SmTableBankOpenStatus::Cancelled;
            return;
        }
        out.m_entry = configuration;
        // Name and size come from the disk whatever the file says. Files of 300 bytes with columns
        // of 1000 and 500 bytes make 1800.
        out.m_entry.m_name = tableName;
        out.m_entry.m_size = scan.m_fileBytes;
        for (const auto& column : scan.m_columns)
            out.m_entry.m_size += column.second;
        out.m_status.m_temporaryMarkerFound = scan.m_temporaryMarkerFound;
        out.m_status.m_repairMarkerFound = scan.m_repairMarkerFound;
        out.m_status.m_columnsMatched = AdoptDiskColumns(out.m_entry, scan.m_columns, logger);
        out.m_status.m_status = SmTableBankOpenStatus::Opened;
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error reading table configuration from disk", error);
    }
}

// Keeps the listed columns, with their times, when they match the folders. Otherwise the list is
// rebuilt from the folders with names and sizes alone, the other fields stay at their defaults,
// and the result is false.
bool CmTableBank::AdoptDiskColumns(SmTableBankCacheInformation& entry,
                                   const std::list<std::pair<std::string, uint64_t>>& diskColumns, ILogger* logger)
{
    if (ColumnsMatchDisk(entry, diskColumns, logger))
        return true;
    entry.m_columns.clear();
    for (const auto& [name, size] : diskColumns)
    {
        SmColumnCacheInformation column;
        column.m_name = name;
        column.m_size = size;
        entry.m_columns.push_back(column);
    }
    return false;
}

// Fills the bank from a cached entry without looking at the directory. `m_open` is not changed
// here; SetOpen sets it.
void CmTableBank::LoadFromCacheInformation(const SmTableBankCacheInformation& entry)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ResetConfiguration();
    // Claims the size of the whole entry. In an entry made by
    // AdjustConfigurationFromDiskInformation this includes the columns, unlike the sum claimed
    // when a table is opened from disk.
    AllocateFileSpace(entry.m_size, false);
    m_settings = entry.m_info;
    for (const SmColumnCacheInformation& column : entry.m_columns)
        AddColumnFromCache(column.m_name, column);
}

// Opens a closed table again with a new password; on an open one OpenExisting throws. The writable
// mode of the earlier use is kept.
void CmTableBank::Reload(uint32_t passwordSelection, const std::string& encryptedPassword, const std::string& password,
                         ILogger* logger, ImStorageBank* passwordConverter)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const SmRepairInfo repairInfo;
    OpenExisting(IsWritable(), repairInfo, logger, passwordConverter);
    // Set after the opening, which has just loaded the old selection and encrypted password from
    // the file, and before the write that stores the new ones.
    m_settings.m_passwordSelection = passwordSelection;
    m_settings.m_encryptedPassword = encryptedPassword;
    WriteConfiguration();
    // The plain password is kept in memory, apart from the settings that are written. It is set
    // last, so a failed write leaves it empty or as the opening left it.
    m_password = password;
}

// Closing twice does no harm: the second call returns at once. The settings and the password
// survive, so the configuration can still be written afterwards.
void CmTableBank::Close()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (!m_open)
        return;
    DestroyColumnBanks();
    m_open = false;
}

void CmTableBank::SetOpen(bool open)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Changes the flag alone; column banks are neither opened nor destroyed.
    m_open = open;
}

bool CmTableBank::IsOpen()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_open;
}

// Rebuilds a table's folders on disk from a cached entry. The configuration file is written last
// and gets the settings without the column list, since the folders now stand for the columns.
void CmTableBank::CreateTableDirectoryFromCache(const SmTableBankCacheInformation& entry,
                                                const NmFile::CmDirectory& bankDirectory)
{
    const NmFile::CmDirectory tableDirectory(bankDirectory.GetPath(), entry.m_name);
    CmDatabaseStorage::CreateDirectoryWithRetry(tableDirectory);
    for (const SmColumnCacheInformation& column : entry.m_columns)
        NmFile::CmDirectory(tableDirectory.GetPath(), column.m_name).Make(false);
    ConfigurationSerializer::WriteTableConfigFile(GetConfigurationFile(tableDirectory), entry.m_info);
}

void CmTableBank::WriteConfiguration()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // A file that lists columns (an archive's) keeps them: a table reopened from it alone takes its
    // columns and time range from there.
    std::list<SmColumnCacheInformation> listed = ListedColumns(GetConfigurationFile());
    // Also taken when the file is missing or unreadable: the settings are then written without
    // columns.
    if (listed.empty())
    {
        m_storage->WriteTableConfiguration(m_directory, GetDisplayName(), *this, GetCacheInformation());
        return;
    }
    SmTableBankCacheInformation table = GetCacheInformationWithColumns();
    // A closed table has no column banks to ask; the file's own entries are what is known.
    if (!m_open)
        table.m_columns = std::move(listed);
    m_storage->WriteTableConfigurationWithColumns(m_directory, GetDisplayName(), *this, table);
}

// Writes a copy of the settings to another directory, marked with where it came from. The bank's
// own settings stay as they are, and the space is charged to `space` and not to this bank.
void CmTableBank::WriteConfigurationTo(const NmFile::CmDirectory& directory, const std::string& archiveSource,
                                       IFileSpace& space)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    SmTableBankSettings settings = m_settings;
    settings.m_archiveSource = archiveSource;
    m_storage->WriteTableConfiguration(directory, GetDisplayName(), space, settings);
}

// Writes the column list whether or not the present file has one, so that later calls of
// WriteConfiguration find a list and keep it.
void CmTableBank::WriteConfigurationWithColumns()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_storage->WriteTableConfigurationWithColumns(m_directory, GetDisplayName(), *this,
                                                  GetCacheInformationWithColumns());
}

SmTableBankSettings CmTableBank::GetCacheInformation()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_settings;
}

// Name, size, columns and settings are copied under one hold of the lock, so they belong to the
// same moment.
SmTableBankCacheInformation CmTableBank::GetCacheInformationWithColumns()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    SmTableBankCacheInformation table;
    table.m_name = GetName();
    table.m_size = GetSize();
    for (const auto& bank : m_columnBanks)
        table.m_columns.push_back(bank->GetCacheInformation());
    table.m_info = m_settings;
    return table;
}

void CmTableBank::ApplyCacheInformation(const SmTableBankSettings& settings)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_settings = settings;
}

// Clears the settings, the password and the usage but leaves the column banks alone. The opening
// methods therefore call DestroyColumnBanks as well.
void CmTableBank::ResetConfiguration()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_settings = SmTableBankSettings();
    m_password.clear();
    m_usage.Reset();
}

// Applies the fields that are present and writes the file once at the end, and not at all when
// every value was already set.
bool CmTableBank::UpdateSettings(const SmTableSettingsUpdate& update)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    bool changed = false;
    // The setter stands before `|| changed` in each of these lines. The other way round, the first
    // change would make the later setters be skipped.
    if (update.m_description.has_value())
        changed = SetDescription(update.m_description.value()) || changed;
    if (update.m_group.has_value())
        changed = SetGroup(update.m_group.value()) || changed;
    if (update.m_preBufferMode.has_value())
        changed = SetPreBufferMode(update.m_preBufferMode.value()) || changed;
    if (update.m_bufferedTimeToKeep.has_value())
        changed = SetBufferedTimeToKeep(update.m_bufferedTimeToKeep.value()) || changed;
    if (changed)
        WriteConfiguration();
    return changed;
}

// An empty key clears the whole map, an empty value removes the key, and anything else sets it.
// The file is not written here; a caller that wants the change kept calls WriteConfiguration, as
// OpenNew does.
void CmTableBank::SetMetaData(const std::string& key, const std::string& value)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        if (key.empty())
            m_settings.m_metaData.clear();
        else if (value.empty())
            m_settings.m_metaData.erase(key);
        else
            m_settings.m_metaData[key] = value;
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error setting meta data of bank!", error);
    }
}

// An empty description gives an empty name, even when there is a group. Description "Door", group
// "Gate" and an archive without data give "Door (Gate) - Empty".
std::string CmTableBank::GetDisplayName()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_settings.m_description.empty())
        return {};
    std::string name = m_settings.m_description;
    if (!m_settings.m_group.empty())
        name += " (" + m_settings.m_group + ")";
    return name + GetTimeRangeSuffix();
}

// Just tables with an archive source get a suffix, which shows the end of the recorded time.
std::string CmTableBank::GetTimeRangeSuffix()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_settings.m_archiveSource.empty())
        return {};
    if (m_usage.IsEmpty())
        return " - Empty";
    try
    {
        return " - " + m_usage.GetEnd().GetAsRFC3339String(false);
    }
    catch (const NmError::CmError&)
    {
        // The display name is built on each configuration write, so a time that cannot be
        // formatted must not make the write fail.
        return " - Unknown";
    }
}

NmFile::CmFile CmTableBank::GetConfigurationFile()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return GetConfigurationFile(m_directory);
}

NmFile::CmFile CmTableBank::GetConfigurationFile(const NmFile::CmDirectory& directory)
{
    return NmFile::CmFile(directory.GetPath(), BankConfigurationHelper::ConfigurationFileName);
}
} // namespace NmDatabase
