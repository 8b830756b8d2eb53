#include "Database/Banks/BankManager.h"

#include "Database/Banks/Storage.h"
#include "Database/Core/Event.h"
#include "Database/Core/EventSink.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
bool SameText(const std::string& a, const std::string& b)
{
    return NmCommon::CompareUtf8NoCase(a, b) == 0;
}

bool SameDirectory(const NmFile::CmDirectory& a, const NmFile::CmDirectory& b)
{
    return SameText(a.GetPath(), b.GetPath());
}
} // namespace

class CmBankManager::CmBankAdder : public ImBankAdder
{
public:
    CmBankAdder(CmBankManager& manager, NmFile::CmDirectory directory, std::string alternateId, bool reserved)
        : m_manager(manager)
        , m_directory(std::move(directory))
        , m_alternateId(std::move(alternateId))
        , m_reserved(reserved)
    {
    }
    ~CmBankAdder() override
    {
        if (m_reserved)
            m_manager.CancelAdd(m_directory);
    }
    void Commit(std::unique_ptr<ImStorageBank> bank) override
    {
        if (!m_reserved)
            return; // the bank passed in ends here, never shared
        m_manager.CommitAdd(m_directory, m_alternateId, std::move(bank));
        m_reserved = false;
    }
    NmFile::CmDirectory GetDirectory() override { return m_directory; }
    std::string GetAlternateId() override { return m_alternateId; }
    bool IsReserved() override { return m_reserved; }

private:
    CmBankManager& m_manager;
    NmFile::CmDirectory m_directory;
    std::string m_alternateId;
    bool m_reserved;
};

class CmBankManager::CmBankRemover : public ImBankRemover
{
public:
    CmBankRemover(CmBankManager& manager, ImStorageBank* bank)
        : m_manager(manager)
        , m_bank(bank)
    {
    }
    ~CmBankRemover() override
    {
        if (m_bank != nullptr)
            m_manager.RollBackRemove(m_bank);
    }
    void Commit() override
    {
        m_manager.CommitRemove(m_bank);
        m_bank = nullptr;
    }
    ImStorageBank* GetBank() override { return m_bank; }

private:
    CmBankManager& m_manager;
    ImStorageBank* m_bank;
};

class CmBankManager::CmBankAvailabilityLock : public ImBankAvailabilityLock
{
public:
    CmBankAvailabilityLock(CmBankManager& manager, bool wasLocked)
        : m_manager(manager)
        , m_wasLocked(wasLocked)
    {
    }
    ~CmBankAvailabilityLock() override { m_manager.ReleaseAvailability(m_wasLocked); }
    bool IsLocked() override { return m_wasLocked; }

private:
    CmBankManager& m_manager;
    bool m_wasLocked;
};

CmBankManager::~CmBankManager()
{
    DeleteAllBanks();
}

void CmBankManager::VerifyDirectoryForAddBank(const NmFile::CmDirectory& directory, const std::string& alternateId)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const std::string path = directory.GetPath();
    if (HasBank(directory))
        throw NmError::CmError(QM_LOCATION, "Bank '" + path + "' has already been added!");
    for (const SmBankInService& entry : m_banks)
        if (SameText(entry.m_bank->GetId(), alternateId))
            throw NmError::CmError(QM_LOCATION, "Alternateid '" + alternateId + "' is already in use.");
    for (const SmBankInService& entry : m_banks)
        if (entry.m_bank->OverlapsDirectory(directory))
            throw NmError::CmError(QM_LOCATION,
                                   "Cannot add a bank '" + path + "' overlaps bank '" + entry.m_bank->GetPath() + "'!");
}

std::unique_ptr<ImBankManager::ImBankAdder> CmBankManager::ReserveBankForAdd(const std::string& path,
                                                                             const std::string& alternateId)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const NmFile::CmDirectory directory(path);
    VerifyDirectoryForAddBank(directory, alternateId);
    for (const SmReservation& reservation : m_reservations)
        if (SameDirectory(reservation.m_directory, directory) || SameText(reservation.m_alternateId, alternateId))
            return std::make_unique<CmBankAdder>(*this, directory, alternateId, false);
    // A bank taken out for a removal not yet committed comes back into service when the removal
    // rolls back: adding it meanwhile would put it in service twice.
    for (const SmBankInService& entry : m_removing)
        if (entry.m_bank->IsSameDirectory(directory) || SameText(entry.m_bank->GetId(), alternateId))
            return std::make_unique<CmBankAdder>(*this, directory, alternateId, false);
    m_reservations.push_back({directory, alternateId});
    return std::make_unique<CmBankAdder>(*this, directory, alternateId, true);
}

void CmBankManager::CommitAdd(const NmFile::CmDirectory& directory, const std::string& alternateId,
                              std::unique_ptr<ImStorageBank> bank)
{
    // Asked before the lock: the lookup may touch the disk.
    std::string volumeName = NmFile::CmDirectory(bank->GetPath()).GetVolumeName();
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    CancelAdd(directory);
    m_unavailable.remove_if([&](const SmBankIdentity& entry) { return SameText(entry.m_id, alternateId); });
    m_banks.push_back({std::move(bank), std::move(volumeName)});
}

void CmBankManager::CancelAdd(const NmFile::CmDirectory& directory)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto found =
        std::find_if(m_reservations.begin(), m_reservations.end(),
                     [&](const SmReservation& entry) { return SameDirectory(entry.m_directory, directory); });
    if (found != m_reservations.end())
        m_reservations.erase(found);
}

std::unique_ptr<ImBankManager::ImBankRemover> CmBankManager::ReserveBankForRemove(const std::string& id)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto unavailable = std::find_if(m_unavailable.begin(), m_unavailable.end(),
                                          [&](const SmBankIdentity& entry) { return SameText(entry.m_id, id); });
    if (unavailable != m_unavailable.end())
    {
        m_unavailable.erase(unavailable);
        return std::make_unique<CmBankRemover>(*this, nullptr);
    }
    const auto found = std::find_if(m_banks.begin(), m_banks.end(),
                                    [&](const SmBankInService& entry) { return SameText(entry.m_bank->GetId(), id); });
    if (found == m_banks.end())
        throw NmError::CmIntegrityError(QM_LOCATION, "Could not remove bank. It has not been added!", 2);
    ImStorageBank* bank = found->m_bank.get();
    m_removing.splice(m_removing.end(), m_banks, found);
    return std::make_unique<CmBankRemover>(*this, bank);
}

void CmBankManager::CommitRemove(ImStorageBank* bank)
{
    // The bank object stays: pointers handed out earlier stay valid until DeleteAllBanks.
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto found = std::find_if(m_removing.begin(), m_removing.end(),
                                    [&](const SmBankInService& entry) { return entry.m_bank.get() == bank; });
    if (found != m_removing.end())
        m_removed.splice(m_removed.end(), m_removing, found);
}

void CmBankManager::RollBackRemove(ImStorageBank* bank)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto found = std::find_if(m_removing.begin(), m_removing.end(),
                                    [&](const SmBankInService& entry) { return entry.m_bank.get() == bank; });
    if (found != m_removing.end())
        m_banks.splice(m_banks.end(), m_removing, found);
}

std::string CmBankManager::GetBankId(const NmFile::CmDirectory& directory)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ImStorageBank* bank = FindBank(directory);
    return bank != nullptr ? bank->GetId() : std::string();
}

std::optional<SmBankArchiveLink> CmBankManager::GetBankArchiveLink(ImStorageBank* bank)
{
    if (bank == nullptr)
        return std::nullopt;
    return bank->GetArchiveLink();
}

bool CmBankManager::HasBank(const NmFile::CmDirectory& directory)
{
    return FindBank(directory) != nullptr;
}

std::map<ImBankManager::SmVolumeKey, std::list<ImBankManager::SmBankSpace>> CmBankManager::GetVolumes()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    std::map<SmVolumeKey, std::list<SmBankSpace>> volumes;
    for (SmBankSpace& space : GetBankSpaceList())
    {
        const SmVolumeKey key{space.m_volumeName, space.m_bank->GetPath()};
        volumes[key].push_back(space);
    }
    for (const auto& [root, volumeName] : CmDatabaseStorage::GetFixedDrives())
        volumes.emplace(SmVolumeKey{volumeName, root}, std::list<SmBankSpace>());
    return volumes;
}

std::list<ImBankManager::SmBankSpace> CmBankManager::GetBankSpaceList()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    std::list<SmBankSpace> spaces;
    for (const SmBankInService& entry : m_banks)
        spaces.push_back({entry.m_bank.get(), entry.m_volumeName, entry.m_bank->GetDiskAvailableSpace()});
    return spaces;
}

ImStorageBank& CmBankManager::FindExistingBank(const NmFile::CmDirectory& directory)
{
    ImStorageBank* bank = FindBank(directory);
    if (bank == nullptr)
        throw NmError::CmError(QM_LOCATION, "Could not find bank '" + directory.GetPath() + "'");
    return *bank;
}

ImStorageBank* CmBankManager::FindBankByArchiveLink(const NmFile::CmDirectory& directory)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const SmBankInService& entry : m_banks)
        if (SameDirectory(entry.m_bank->GetArchiveLink().m_linkedDirectory, directory))
            return entry.m_bank.get();
    return nullptr;
}

std::list<ImBankManager::SmArchiveSchedule> CmBankManager::GetArchiveSchedules()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    std::list<SmArchiveSchedule> schedules;
    for (const SmBankInService& entry : m_banks)
        schedules.push_back({NmFile::CmDirectory(entry.m_bank->GetPath()), entry.m_bank->GetArchiveSchedule(),
                             entry.m_bank->GetNextScheduledRun()});
    return schedules;
}

SmBankSettingsUpdate CmBankManager::MergePostponedSettings(const SmBankSettingsUpdate& update)
{
    NmThread::CmCriticalSectionScope scope(m_settingsLock, true);
    const auto found = m_postponedSettings.find(update.m_path);
    if (found == m_postponedSettings.end())
        return m_postponedSettings.emplace(update.m_path, update).first->second;
    found->second.Merge(update);
    return found->second;
}

void CmBankManager::ApplyBankSettings(const std::list<SmBankSettingsUpdate>& updates)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const SmBankSettingsUpdate& update : updates)
    {
        const SmBankSettingsUpdate merged = MergePostponedSettings(update);
        if (ImStorageBank* bank = FindBank(NmFile::CmDirectory(update.m_path)))
            bank->ApplyBankDescription(merged);
    }
}

void CmBankManager::ApplyPostponedSettings(ImStorageBank& bank, ImEventSink& eventSink)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const std::string path = bank.GetPath();
    std::optional<SmBankSettingsUpdate> update;
    {
        NmThread::CmCriticalSectionScope settings(m_settingsLock, true);
        const auto found = m_postponedSettings.find(path);
        if (found != m_postponedSettings.end())
            update = found->second;
    }
    if (!update || !update->HasAnyField())
        return;
    try
    {
        bank.ApplyBankDescription(*update);
    }
    catch (const NmError::CmError& error)
    {
        eventSink.PostEvent(SmEvent(5073, 1,
                                    "Error applying postponed offline configuration!\n" + error.GetDescription(), path,
                                    std::string(), std::string(), std::string(), std::string()));
    }
}

std::list<std::string> CmBankManager::GetBankIds()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    std::list<std::string> ids;
    for (const SmBankInService& entry : m_banks)
        ids.push_back(entry.m_bank->GetId());
    return ids;
}

void CmBankManager::DeleteAllBanks()
{
    std::list<SmBankInService> banks;
    std::list<SmBankInService> removing;
    std::list<SmBankInService> removed;
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        banks.swap(m_banks);
        removing.swap(m_removing);
        removed.swap(m_removed);
    }
}

ImStorageBank* CmBankManager::FindBankByID(const std::string& id)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const SmBankInService& entry : m_banks)
        if (SameText(entry.m_bank->GetId(), id))
            return entry.m_bank.get();
    return nullptr;
}

ImStorageBank& CmBankManager::FindExistingBankByID(const std::string& id)
{
    ImStorageBank* bank = FindBankByID(id);
    if (bank == nullptr)
        throw NmError::CmError(QM_LOCATION, "Could not find bank '" + id + "'");
    return *bank;
}

bool CmBankManager::VerifyDirectoryAsNewBank(const NmFile::CmDirectory& directory, ImStorage& storage)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        if (!storage.IsAbsolutePath(directory) || storage.IsFile(directory))
            return false;
        if (m_banks.empty())
            return storage.DirectoryExists(directory) || storage.CanCreateDirectory(directory);
        const bool created = !storage.DirectoryExists(directory);
        if (created)
            storage.CreateDirectory(directory, true);
        bool conflict = false;
        try
        {
            storage.TouchFile(directory, ProbeFileName);
            for (const SmBankInService& entry : m_banks)
                if (entry.m_bank->ConflictsWith(directory, std::string(ProbeFileName)))
                {
                    conflict = true;
                    break;
                }
        }
        catch (...)
        {
            storage.RemoveFileIfExists(directory, ProbeFileName);
            if (created)
                storage.RemoveDirectory(directory, false);
            throw;
        }
        storage.RemoveFileIfExists(directory, ProbeFileName);
        if (created)
            storage.RemoveDirectory(directory, false);
        return !conflict;
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error verifying directory as bank!", error);
    }
}

void CmBankManager::MakeDirectory(const NmFile::CmDirectory& directory)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const SmBankInService& entry : m_banks)
        if (entry.m_bank->ContainsDirectory(directory))
            throw NmError::CmError(QM_LOCATION, "Cannot create directory '" + directory.GetPath() +
                                                    "' within an existing bank '" + entry.m_bank->GetPath() + "'!");
    CmDatabaseStorage::CreateDirectory(directory, true);
}

bool CmBankManager::HasUnavailableBanks()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return !m_unavailable.empty();
}

uint64_t CmBankManager::GetAvailableSpaceByID(const std::string& id)
{
    ImStorageBank* bank = FindBankByID(id);
    return bank != nullptr ? bank->GetDiskAvailableSpace() : 0;
}

std::string CmBankManager::GetBankPathByID(const std::string& id)
{
    ImStorageBank* bank = FindBankByID(id);
    return bank != nullptr ? bank->GetPath() : std::string();
}

ImStorageBank* CmBankManager::FindBank(const NmFile::CmDirectory& directory)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const SmBankInService& entry : m_banks)
        if (entry.m_bank->IsSameDirectory(directory))
            return entry.m_bank.get();
    return nullptr;
}

std::vector<std::string> CmBankManager::GetBankPaths()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    std::vector<std::string> paths;
    for (const SmBankInService& entry : m_banks)
        paths.push_back(entry.m_bank->GetPath());
    return paths;
}

std::list<ImBankManager::SmBankIdentity> CmBankManager::GetInaccessibleBanks()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    std::list<SmBankIdentity> banks;
    for (const SmBankInService& entry : m_banks)
        if (!CmDatabaseStorage::IsDirectoryAccessible(NmFile::CmDirectory(entry.m_bank->GetPath())))
            banks.push_back({entry.m_bank->GetId(), entry.m_bank->GetPath()});
    return banks;
}

void CmBankManager::AddUnavailableBank(const SmBankIdentity& bank)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const SmBankIdentity& entry : m_unavailable)
        if (SameText(entry.m_id, bank.m_id))
            return;
    m_unavailable.push_back(bank);
}

std::unique_ptr<ImBankManager::ImBankAvailabilityLock> CmBankManager::AcquireAvailabilityLock()
{
    bool wasLocked = false;
    {
        NmThread::CmCriticalSectionScope scope(m_availabilityLock, true);
        wasLocked = m_available;
        m_available = true;
    }
    return std::make_unique<CmBankAvailabilityLock>(*this, wasLocked);
}

void CmBankManager::ReleaseAvailability(bool wasLocked)
{
    if (wasLocked)
        return;
    NmThread::CmCriticalSectionScope scope(m_availabilityLock, true);
    m_available = false;
}

std::string CmBankManager::GetBankConfiguration(const std::string& id)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ImStorageBank* bank = FindBankByID(id);
    if (bank == nullptr)
        throw NmError::CmError(QM_LOCATION, "Bank '" + id + "' was not found!");
    return bank->GetDescription();
}

std::list<ImBankManager::SmBankEntry> CmBankManager::GetAllBanks()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    std::list<SmBankEntry> banks;
    for (const SmBankInService& entry : m_banks)
        banks.push_back({entry.m_bank->GetPath(), entry.m_bank->GetId(), true});
    for (const SmBankIdentity& entry : m_unavailable)
        banks.push_back({entry.m_path, entry.m_id, false});
    return banks;
}
} // namespace NmDatabase
