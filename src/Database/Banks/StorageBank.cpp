#include "Database/Banks/StorageBank.h"

#include "Database/Banks/BankConfigurationHelper.h"
#include "Database/Banks/CacheController.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBankConfigurationLoader.h"
#include "Database/Banks/StorageSyncKey.h"
#include "Database/Core/EventSink.h"
#include "Database/Core/TableDatabaseException.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Database/Security/IPasswordManager.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/FipsMode.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <utility>

namespace NmDatabase
{
namespace
{
constexpr const char* AlreadyOpen = "An already open bank cannot be opened!";
constexpr const char* ObsoleteFiles[] = {"archives_cache.xml", "archives_cache.xml,corrupt", "config.backup.xml"};
} // namespace

CmStorageBank::CmStorageBank(std::shared_ptr<IRootStorage> rootStorage, const NmFile::CmDirectory& directory,
                             std::string id, ImEventSink& eventSink, std::shared_ptr<ICacheController> cacheController,
                             std::shared_ptr<IPasswordManager> passwordManager)
    : m_eventSink(&eventSink)
    , m_rootStorage(std::move(rootStorage))
    , m_directory(directory)
    , m_id(std::move(id))
    , m_cacheController(std::move(cacheController))
    , m_passwordManager(std::move(passwordManager))
{
    if (m_rootStorage == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Storage is undefined", 1);
    m_archiveLink.m_ownDirectory = m_directory;
}

CmStorageBank::~CmStorageBank()
{
    try
    {
        Close();
    }
    catch (const NmError::CmError&)
    {
    }
}

bool CmStorageBank::CheckMasterPassword(const std::string& password, const std::string& bankPath)
{
    try
    {
        const NmFile::CmDirectory directory(bankPath);
        const NmFile::CmFile file(bankPath, BankConfigurationHelper::GetConfigurationFileName(directory));
        SmStorageBankConfiguration configuration;
        uint32_t selection = 0;
        StorageBankConfigurationLoader().LoadConfiguration(
            configuration, file, CmEncryptionHelper::GetPasswordOrDefault(password), selection);
        return true;
    }
    catch (const NmError::CmError&)
    {
        return false;
    }
}

SmEvent CmStorageBank::MakeEvent(const std::string& tableName, const std::string& first, const std::string& second,
                                 uint32_t type, uint32_t code, const std::string& text)
{
    return SmEvent(type, code, text, m_directory.GetPath(), m_id, tableName, first, second);
}

SmEvent CmStorageBank::MakeEvent(uint32_t type, uint32_t code, const std::string& text)
{
    return MakeEvent(std::string(), std::string(), std::string(), type, code, text);
}

void CmStorageBank::InvalidateCache()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_cacheController->Invalidate(IsBankWritable());
}

void CmStorageBank::TableFreedFileSpace(uint64_t bytes)
{
    SubtractUsedSpace(bytes);
}

void CmStorageBank::TableTimeRangeExtended()
{
    InvalidateCache();
}

void CmStorageBank::TableAllocatedFileSpace(uint64_t bytes)
{
    AllocateFileSpace(bytes, true);
}

void CmStorageBank::TableTimeRangeRecalculated()
{
    InvalidateCache();
}

bool CmStorageBank::ContainsBankData()
{
    if (!m_rootStorage->DirectoryExists(m_directory))
        return false;
    for (const char* name : {BankConfigurationHelper::ConfigurationFileName, BankConfigurationHelper::TemporaryFileName,
                             CacheController::CacheFileName, CmStorageSyncKey::FileName})
        if (m_rootStorage->FileExists(m_directory, name))
            return true;
    return m_rootStorage->HasFolders(m_directory);
}

void CmStorageBank::PrepareBankDirectory()
{
    CmDatabaseStorage::EnsureParentDirectoryExists(m_directory);
}

bool CmStorageBank::IsSameDirectory(const NmFile::CmDirectory& directory)
{
    return NmCommon::CompareUtf8NoCase(directory.GetPath(), m_directory.GetPath()) == 0;
}

bool CmStorageBank::ConflictsWith(const NmFile::CmDirectory& directory, const std::optional<std::string>& probe)
{
    if (IsSameDirectory(directory))
        return true;
    if (probe.has_value() && m_rootStorage->FileExists(m_directory, *probe))
        return true;
    return OverlapsDirectory(directory);
}

uint64_t CmStorageBank::GetDiskAvailableSpace()
{
    return CmDatabaseStorage::GetAvailableSpace(m_directory);
}

NmFile::CmDirectory CmStorageBank::GetDirectory()
{
    return m_directory;
}

std::string CmStorageBank::GetPath()
{
    return m_directory.GetPath();
}

bool CmStorageBank::ContainsDirectory(const NmFile::CmDirectory& directory)
{
    return CmDatabaseStorage::IsSubdirectoryOf(directory, m_directory);
}

bool CmStorageBank::OverlapsDirectory(const NmFile::CmDirectory& directory)
{
    return ContainsDirectory(directory) || CmDatabaseStorage::IsSubdirectoryOf(m_directory, directory);
}

void CmStorageBank::CheckBankFilesWritable()
{
    CmDatabaseStorage::CheckFilesWritable(m_directory, {BankConfigurationHelper::ConfigurationFileName,
                                                        BankConfigurationHelper::TemporaryFileName,
                                                        CacheController::CacheFileName, CmStorageSyncKey::FileName});
}

bool CmStorageBank::IsBankWritable()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_rootStorage->IsWritable();
}

bool CmStorageBank::BankUsesDisplayName()
{
    return m_rootStorage->UsesDisplayName();
}

NmFile::CmFile CmStorageBank::GetConfigurationFile()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return NmFile::CmFile(m_directory.GetPath(), BankConfigurationHelper::GetConfigurationFileName(m_directory));
}

void CmStorageBank::ResetConfiguration()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_description.clear();
    m_maximumSize = 0;
    m_maximumAge = NmTimeStamp::CmTimeSpan();
    m_usedBytes = 0;
    m_archiveLink = SmBankArchiveLink();
    m_archiveLink.m_ownDirectory = m_directory;
    m_archiveSpan = NmTimeStamp::CmTimeSpan();
    m_archiveSchedule = NmSchedule::CmSchedule();
    m_lastSuccessfulArchiveRun = NmTimeStamp::CmTimeStamp::FromTicks(0);
    m_cacheController->SetInvalid(true);
    m_fipsState = TablePasswordsFipsUndetermined;
}

void CmStorageBank::ApplyConfiguration(const SmStorageBankConfiguration& configuration)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ResetConfiguration();
    m_description = configuration.m_description;
    m_maximumSize = configuration.m_maximumSize;
    m_maximumAge = configuration.m_maximumAge;
    m_archiveLink.m_linkedDirectory = configuration.m_archiveLinkedDirectory;
    m_archiveLink.m_flag = configuration.m_archiveLinkFlag != 0;
    m_archiveLink.m_value = configuration.m_archiveLinkValue;
    m_archiveSpan = configuration.m_archiveSpan;
    m_lastSuccessfulArchiveRun = configuration.m_lastSuccessfulArchiveRun;
    m_archiveSchedule = configuration.m_archiveSchedule;
    m_fipsState = configuration.m_tablePasswordsFipsState;
}

SmStorageBankConfiguration CmStorageBank::GetConfiguration()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    SmStorageBankConfiguration configuration;
    configuration.m_id = m_id;
    configuration.m_description = m_description;
    configuration.m_maximumSize = m_maximumSize;
    configuration.m_maximumAge = m_maximumAge;
    configuration.m_archiveOwnDirectory = m_archiveLink.m_ownDirectory;
    configuration.m_archiveLinkedDirectory = m_archiveLink.m_linkedDirectory;
    configuration.m_archiveLinkFlag = m_archiveLink.m_flag ? 1 : 0;
    configuration.m_archiveLinkValue = m_archiveLink.m_value;
    configuration.m_archiveSpan = m_archiveSpan;
    configuration.m_lastSuccessfulArchiveRun = m_lastSuccessfulArchiveRun;
    configuration.m_archiveSchedule = m_archiveSchedule;
    configuration.m_passwords = m_passwordManager->GetEncryptedPasswords();
    configuration.m_passwordEncryption = static_cast<int32_t>(m_passwordManager->GetEncryptionAlgorithm());
    configuration.m_tablePasswordsFipsState = m_fipsState;
    return configuration;
}

void CmStorageBank::WriteConfiguration()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_rootStorage->WriteStorageConfiguration(m_directory, m_description, m_configurationFileSpace, GetConfiguration());
    if (IsBankWritable())
        m_cacheController->Invalidate(true);
}

void CmStorageBank::SetWritable(bool writable)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_rootStorage->SetWritable(writable);
}

void CmStorageBank::OpenNew(std::string password)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        if (m_open)
            throw NmError::CmError(QM_LOCATION, AlreadyOpen);
        m_rootStorage->CreateDirectoryIfMissing(m_directory, true);
        ResetConfiguration();
        m_passwordManager->CreateNew(CmEncryptionHelper::GetPasswordOrDefault(password));
        m_fipsState = TablePasswordsFipsCompliant;
        WriteConfiguration();
        m_open = true;
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error creating bank!", error);
    }
}

void CmStorageBank::OpenExisting(std::string password, const SmStorageBankConfiguration& configuration,
                                 uint32_t selection)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_open)
        throw NmError::CmError(QM_LOCATION, AlreadyOpen);
    try
    {
        ApplyConfiguration(configuration);
        m_passwordManager->Open(static_cast<uint32_t>(configuration.m_passwordEncryption), password,
                                configuration.m_passwords, [this] { WriteConfiguration(); });
        m_passwordSelection = selection;
        CheckFipsCompliance();
    }
    catch (const NmError::CmError& error)
    {
        m_eventSink->PostEvent(
            MakeEvent(5121, 2, "Unable to load CONFIG.XML from " + GetPath() + "." + error.GetDescription()));
        throw;
    }
    try
    {
        RemoveObsoleteFiles();
        m_open = true;
        m_passwordManager->SetMasterPassword(password);
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error opening bank!", error);
    }
}

void CmStorageBank::RemoveObsoleteFiles()
{
    if (!IsBankWritable())
        return;
    for (const char* name : ObsoleteFiles)
        m_rootStorage->RemoveFileIfExists(m_directory, name);
}

void CmStorageBank::Close()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (!m_open)
        return;
    SetWritable(false);
    m_open = false;
    m_passwordManager->Close();
}

void CmStorageBank::DeleteBankFolder()
{
    m_rootStorage->RemoveFolderWithRetry(m_directory);
    m_passwordManager->Delete();
}

ICacheController& CmStorageBank::GetCacheController()
{
    return *m_cacheController;
}

std::string CmStorageBank::ReadStorageSyncKey()
{
    return CmStorageSyncKey::Read(m_directory);
}

void CmStorageBank::WriteStorageSyncKey(std::string key)
{
    CmStorageSyncKey::Write(m_directory, key);
}

void CmStorageBank::CheckFipsCompliance()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (NmCommon::IsFipsModeEnabled() && m_fipsState == TablePasswordsFipsNotCompliant)
        throw CryptographicError(__PRETTY_FUNCTION__, __LINE__,
                                 "Opening a storage that is not guaranteed to only contain FIPS compliant encrypted "
                                 "data is not allowed when FIPS is enabled.");
}

void CmStorageBank::VerifyFipsCompliance()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_fipsState == TablePasswordsFipsUndetermined)
        m_fipsState = TablePasswordsFipsCompliant;
    CheckFipsCompliance();
}

void CmStorageBank::SetLoadedUsedSpace(bool cacheCurrent, int64_t bytes)
{
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        m_usedBytes = bytes;
    }
    if (cacheCurrent)
        m_cacheController->SetInvalid(false);
}

void CmStorageBank::AllocateFileSpace(uint64_t bytes, bool)
{
    if (bytes == 0)
        return;
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_usedBytes += static_cast<int64_t>(bytes);
    InvalidateCache();
}

void CmStorageBank::FreeFileSpace(uint64_t bytes)
{
    SubtractUsedSpace(bytes);
}

void CmStorageBank::AddUsedSpace(uint64_t bytes)
{
    AllocateFileSpace(bytes, false);
}

void CmStorageBank::SubtractUsedSpace(uint64_t bytes)
{
    if (bytes == 0)
        return;
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_usedBytes -= static_cast<int64_t>(bytes);
    InvalidateCache();
}

uint64_t CmStorageBank::GetUsedSpace()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_usedBytes < 0 ? 0 : static_cast<uint64_t>(m_usedBytes);
}

uint64_t CmStorageBank::GetAvailableSpace()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const uint64_t disk = GetDiskAvailableSpace();
    if (m_maximumSize == 0)
        return disk;
    const uint64_t used = GetUsedSpace();
    const uint64_t quota = used <= m_maximumSize ? m_maximumSize - used : 0;
    return std::min(disk, quota);
}

void CmStorageBank::MarkCacheFileCorrupt()
{
    m_rootStorage->ReplaceFile(m_directory, CacheController::CacheFileName,
                               std::string(CacheController::CacheFileName) + ",corrupt");
}

NmTimeStamp::CmTimeStamp CmStorageBank::GetArchiveBaseTime()
{
    if (m_lastSuccessfulArchiveRun != NmTimeStamp::CmTimeStamp::FromTicks(0))
        return m_lastSuccessfulArchiveRun;
    return m_archiveSchedule.GetStartTime();
}

void CmStorageBank::ApplyBankDescription(const SmBankSettingsUpdate& update)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (update.m_description.has_value())
        m_description = update.m_description.value();
    if (update.m_maximumSize.has_value())
        m_maximumSize = update.m_maximumSize.value();
    if (update.m_maximumAge.has_value())
        m_maximumAge = update.m_maximumAge.value();
    if (update.m_archiveSpan.has_value())
        m_archiveSpan = update.m_archiveSpan.value();
    if (update.m_archiveLink.has_value())
    {
        m_archiveLink = update.m_archiveLink.value();
        m_archiveLink.m_ownDirectory = m_directory;
    }
    if (update.m_archiveSchedule.has_value())
    {
        m_archiveSchedule = update.m_archiveSchedule.value();
        if (m_archiveSchedule.IsEnabled())
        {
            NmTimeStamp::CmTimeStamp now;
            now.SetCurrentTime();
            m_nextScheduledRun = std::max(m_archiveSchedule.GetNextScheduleTime(GetArchiveBaseTime()), now);
        }
    }
    WriteConfiguration();
}

void CmStorageBank::SetLastSuccessfulArchiveRun(const NmTimeStamp::CmTimeStamp& time)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_lastSuccessfulArchiveRun = time;
    try
    {
        WriteConfiguration();
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error setting last successful archive run of bank!", error);
    }
}

void CmStorageBank::SetNextScheduledRun(const NmTimeStamp::CmTimeStamp& time)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_nextScheduledRun = time;
}

std::string CmStorageBank::GetId()
{
    return m_id;
}

std::string CmStorageBank::GetDescription()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_description;
}

NmTimeStamp::CmTimeSpan CmStorageBank::GetMaxAge()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_maximumAge;
}

SmBankArchiveLink CmStorageBank::GetArchiveLink()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_archiveLink;
}

uint64_t CmStorageBank::GetMaxSize()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_maximumSize;
}

NmTimeStamp::CmTimeSpan CmStorageBank::GetArchiveSpan()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_archiveSpan;
}

const NmSchedule::CmSchedule& CmStorageBank::GetArchiveSchedule()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_archiveSchedule;
}

NmTimeStamp::CmTimeStamp CmStorageBank::GetNextScheduledRun()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_nextScheduledRun;
}

void CmStorageBank::CmConfigurationFileSpace::AllocateFileSpace(uint64_t bytes, bool)
{
    m_bytes += static_cast<int64_t>(bytes);
}

void CmStorageBank::CmConfigurationFileSpace::FreeFileSpace(uint64_t bytes)
{
    m_bytes -= static_cast<int64_t>(bytes);
}
} // namespace NmDatabase
