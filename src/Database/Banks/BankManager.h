#pragma once

#include "Database/Banks/BankSettingsUpdate.h"
#include "Database/Banks/StorageBank.h"
#include "Primitives/File/Directory.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
class ImEventSink;
class ImStorage;

// The database's one list of banks in service. Banks enter through an adder and leave through a
// remover, each a transaction that its destructor rolls back unless it was committed.
// Directories and ids compare ignoring case. Any thread may call; the main lock is taken before
// a bank's own lock.
class ImBankManager
{
public:
    class ImBankAdder
    {
    public:
        // Puts the opened bank in service; an adder that is not reserved destroys it instead.
        virtual void Commit(std::unique_ptr<ImStorageBank> bank) = 0;
        virtual NmFile::CmDirectory GetDirectory() = 0;
        virtual std::string GetAlternateId() = 0;
        // False when another add of this directory or id is under way: skip the add.
        virtual bool IsReserved() = 0;
        virtual ~ImBankAdder() = default;
    };
    class ImBankRemover
    {
    public:
        virtual void Commit() = 0;
        // None when the bank was only known as unavailable.
        virtual ImStorageBank* GetBank() = 0;
        virtual ~ImBankRemover() = default;
    };
    class ImBankAvailabilityLock
    {
    public:
        // Somebody else held the flag already when this lock was taken.
        virtual bool IsLocked() = 0;
        virtual ~ImBankAvailabilityLock() = default;
    };

    struct SmBankSpace
    {
        ImStorageBank* m_bank = nullptr;
        std::string m_volumeName;
        uint64_t m_availableSpace = 0;
    };
    struct SmVolumeKey
    {
        std::string m_volumeName;
        std::string m_path;
        bool operator<(const SmVolumeKey& other) const { return m_volumeName < other.m_volumeName; }
    };
    struct SmArchiveSchedule
    {
        NmFile::CmDirectory m_directory;
        NmSchedule::CmSchedule m_schedule;
        NmTimeStamp::CmTimeStamp m_nextRun;
    };
    struct SmBankIdentity
    {
        std::string m_id;
        std::string m_path;
    };
    struct SmBankEntry
    {
        std::string m_path;
        std::string m_id;
        bool m_available = false;
    };

    virtual std::unique_ptr<ImBankAdder> ReserveBankForAdd(const std::string& path, const std::string& alternateId) = 0;
    virtual std::unique_ptr<ImBankRemover> ReserveBankForRemove(const std::string& id) = 0;
    virtual std::string GetBankId(const NmFile::CmDirectory& directory) = 0;
    virtual std::optional<SmBankArchiveLink> GetBankArchiveLink(ImStorageBank* bank) = 0;
    virtual bool HasBank(const NmFile::CmDirectory& directory) = 0;
    virtual std::map<SmVolumeKey, std::list<SmBankSpace>> GetVolumes() = 0;
    virtual std::list<SmBankSpace> GetBankSpaceList() = 0;
    virtual ImStorageBank& FindExistingBank(const NmFile::CmDirectory& directory) = 0;
    virtual ImStorageBank* FindBankByArchiveLink(const NmFile::CmDirectory& directory) = 0;
    virtual std::list<SmArchiveSchedule> GetArchiveSchedules() = 0;
    virtual void ApplyPostponedSettings(ImStorageBank& bank, ImEventSink& eventSink) = 0;
    virtual std::list<std::string> GetBankIds() = 0;
    virtual void DeleteAllBanks() = 0;
    virtual void ApplyBankSettings(const std::list<SmBankSettingsUpdate>& updates) = 0;
    virtual ImStorageBank* FindBankByID(const std::string& id) = 0;
    virtual ImStorageBank& FindExistingBankByID(const std::string& id) = 0;
    virtual bool VerifyDirectoryAsNewBank(const NmFile::CmDirectory& directory, ImStorage& storage) = 0;
    virtual void MakeDirectory(const NmFile::CmDirectory& directory) = 0;
    virtual bool HasUnavailableBanks() = 0;
    virtual uint64_t GetAvailableSpaceByID(const std::string& id) = 0;
    virtual std::string GetBankPathByID(const std::string& id) = 0;
    virtual ImStorageBank* FindBank(const NmFile::CmDirectory& directory) = 0;
    virtual std::vector<std::string> GetBankPaths() = 0;
    virtual std::list<SmBankIdentity> GetInaccessibleBanks() = 0;
    virtual void AddUnavailableBank(const SmBankIdentity& bank) = 0;
    virtual std::unique_ptr<ImBankAvailabilityLock> AcquireAvailabilityLock() = 0;
    virtual std::string GetBankConfiguration(const std::string& id) = 0;
    virtual std::list<SmBankEntry> GetAllBanks() = 0;
    virtual ~ImBankManager() = default;
};

class CmBankManager : public ImBankManager
{
public:
    static constexpr const char* ProbeFileName = "identitycheck.txt";

    CmBankManager() = default;
    CmBankManager(const CmBankManager&) = delete;
    CmBankManager& operator=(const CmBankManager&) = delete;
    ~CmBankManager() override;

    std::unique_ptr<ImBankAdder> ReserveBankForAdd(const std::string& path, const std::string& alternateId) override;
    std::unique_ptr<ImBankRemover> ReserveBankForRemove(const std::string& id) override;
    std::string GetBankId(const NmFile::CmDirectory& directory) override;
    std::optional<SmBankArchiveLink> GetBankArchiveLink(ImStorageBank* bank) override;
    bool HasBank(const NmFile::CmDirectory& directory) override;
    std::map<SmVolumeKey, std::list<SmBankSpace>> GetVolumes() override;
    std::list<SmBankSpace> GetBankSpaceList() override;
    ImStorageBank& FindExistingBank(const NmFile::CmDirectory& directory) override;
    ImStorageBank* FindBankByArchiveLink(const NmFile::CmDirectory& directory) override;
    std::list<SmArchiveSchedule> GetArchiveSchedules() override;
    void ApplyPostponedSettings(ImStorageBank& bank, ImEventSink& eventSink) override;
    std::list<std::string> GetBankIds() override;
    void DeleteAllBanks() override;
    void ApplyBankSettings(const std::list<SmBankSettingsUpdate>& updates) override;
    ImStorageBank* FindBankByID(const std::string& id) override;
    ImStorageBank& FindExistingBankByID(const std::string& id) override;
    bool VerifyDirectoryAsNewBank(const NmFile::CmDirectory& directory, ImStorage& storage) override;
    void MakeDirectory(const NmFile::CmDirectory& directory) override;
    bool HasUnavailableBanks() override;
    uint64_t GetAvailableSpaceByID(const std::string& id) override;
    std::string GetBankPathByID(const std::string& id) override;
    ImStorageBank* FindBank(const NmFile::CmDirectory& directory) override;
    std::vector<std::string> GetBankPaths() override;
    std::list<SmBankIdentity> GetInaccessibleBanks() override;
    void AddUnavailableBank(const SmBankIdentity& bank) override;
    std::unique_ptr<ImBankAvailabilityLock> AcquireAvailabilityLock() override;
    std::string GetBankConfiguration(const std::string& id) override;
    std::list<SmBankEntry> GetAllBanks() override;

private:
    class CmBankAdder;
    class CmBankRemover;
    class CmBankAvailabilityLock;

    struct SmBankInService
    {
        std::unique_ptr<ImStorageBank> m_bank;
        std::string m_volumeName;
    };
    struct SmReservation
    {
        NmFile::CmDirectory m_directory;
        std::string m_alternateId;
    };

    void VerifyDirectoryForAddBank(const NmFile::CmDirectory& directory, const std::string& alternateId);
    SmBankSettingsUpdate MergePostponedSettings(const SmBankSettingsUpdate& update);
    void CommitAdd(const NmFile::CmDirectory& directory, const std::string& alternateId,
                   std::unique_ptr<ImStorageBank> bank);
    void CancelAdd(const NmFile::CmDirectory& directory);
    void CommitRemove(ImStorageBank* bank);
    void RollBackRemove(ImStorageBank* bank);
    void ReleaseAvailability(bool wasLocked);

    NmThread::CmCriticalSection m_lock{"RuvevOv::Database::bankmanager"};
    std::list<SmBankInService> m_banks;
    bool m_available = false;
    // Taken out of service by a removal not yet committed, and removed for good.
    std::list<SmBankInService> m_removing;
    std::list<SmBankInService> m_removed;
    std::list<SmBankIdentity> m_unavailable;
    NmThread::CmCriticalSection m_availabilityLock;
    std::list<SmReservation> m_reservations;
    NmThread::CmCriticalSection m_settingsLock;
    std::map<std::string, SmBankSettingsUpdate> m_postponedSettings;
};
} // namespace NmDatabase
