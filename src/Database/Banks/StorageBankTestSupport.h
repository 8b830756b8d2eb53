/*
 * Supplies a storage bank whose overrides all end in one throwing helper. A test derives from it
 * and overrides just the calls it expects, and the remaining ones stop the code under test with a
 * std::logic_error. The class holds no state, so answers that have to agree with each other, such
 * as sizes or descriptions, are up to the derived class.
 */
#pragma once

#include "Database/Banks/StorageBank.h"
#include "Database/Banks/TableBank.h"

#include <stdexcept>
#include <string>

namespace NmDatabase
{
// A bank for tests of its neighbours: every operation a test does not give its own answer
// fails loudly, so a test never passes on a call it did not expect.
class CmStubStorageBank : public ImStorageBank
{
public:
    // The name MakeEvent has two overloads. A derived class that overrides one of them hides the
    // other for calls made through its own type; calls through ImStorageBank still reach both.
    SmEvent MakeEvent(const std::string&, const std::string&, const std::string&, uint32_t, uint32_t,
                      const std::string&) override
    {
        // No return statement is needed in functions with a result, because Unexpected is declared
        // as never returning.
        Unexpected();
    }
    SmEvent MakeEvent(uint32_t, uint32_t, const std::string&) override { Unexpected(); }
    // Notifications without a result throw as well. Were they to do nothing, an extra report of
    // freed or allocated space would go unnoticed.
    void TableFreedFileSpace(uint64_t) override { Unexpected(); }
    void TableTimeRangeExtended() override { Unexpected(); }
    void TableAllocatedFileSpace(uint64_t) override { Unexpected(); }
    void TableTimeRangeRecalculated() override { Unexpected(); }
    bool ContainsBankData() override { Unexpected(); }
    void PrepareBankDirectory() override { Unexpected(); }
    bool IsSameDirectory(const NmFile::CmDirectory&) override { Unexpected(); }
    bool ConflictsWith(const NmFile::CmDirectory&, const std::optional<std::string>&) override { Unexpected(); }
    uint64_t GetDiskAvailableSpace() override { Unexpected(); }
    NmFile::CmDirectory GetDirectory() override { Unexpected(); }
    std::string GetPath() override { Unexpected(); }
    bool ContainsDirectory(const NmFile::CmDirectory&) override { Unexpected(); }
    bool OverlapsDirectory(const NmFile::CmDirectory&) override { Unexpected(); }
    void CheckBankFilesWritable() override { Unexpected(); }
    // A question throws instead of answering false, since a made-up answer would quietly send the
    // code under test down one of its branches.
    bool IsBankWritable() override { Unexpected(); }
    bool BankUsesDisplayName() override { Unexpected(); }
    std::string GetPassword(uint32_t) override { Unexpected(); }
    NmFile::CmDirectory GetTableDirectory(const std::string&) override { Unexpected(); }
    NmFile::CmFile GetConfigurationFile() override { Unexpected(); }
    void OpenNew(std::string) override { Unexpected(); }
    void OpenExisting(std::string, const SmStorageBankConfiguration&, uint32_t) override { Unexpected(); }
    // Code that closes its bank in a destructor needs an override of this. An exception that
    // leaves a destructor normally ends the whole process instead of failing one test.
    void Close() override { Unexpected(); }
    void DeleteBankFolder() override { Unexpected(); }
    // A function returning a reference needs no object to refer to here, as it never gets as far
    // as returning. An override has to refer to something that outlives the call, such as a
    // member.
    ICacheController& GetCacheController() override { Unexpected(); }
    std::string ReadStorageSyncKey() override { Unexpected(); }
    void WriteStorageSyncKey(std::string) override { Unexpected(); }
    void VerifyFipsCompliance() override { Unexpected(); }
    void SetLoadedUsedSpace(bool, int64_t) override { Unexpected(); }
    // No count is kept. A test that follows the used space overrides adding, subtracting and
    // reading together, so that adding 5 and subtracting 2 reads as 3.
    void AddUsedSpace(uint64_t) override { Unexpected(); }
    void SubtractUsedSpace(uint64_t) override { Unexpected(); }
    uint64_t GetUsedSpace() override { Unexpected(); }
    uint64_t GetAvailableSpace() override { Unexpected(); }
    SmTableLoadInfo ReadTableLoadInfo(const std::string&, const SmRepairInfo&, ImEventSink&) override { Unexpected(); }
    SmOpenedTableBank CreateTableBankFromRepair(const std::string&) override { Unexpected(); }
    std::shared_ptr<CmTableBank> CreateNewTableBank(const std::string&, const std::string&, const std::string&,
                                                    const std::string&) override
    {
        Unexpected();
    }
    SmOpenedTableBank OpenTableBank(const std::string&, const SmRepairInfo&) override { Unexpected(); }
    std::shared_ptr<CmTableBank> AddTableBankFromCache(const SmTableBankCacheInformation&) override { Unexpected(); }
    void DeleteTableFolder(const std::string&) override { Unexpected(); }
    void RemoveTableFolder(const std::string&) override { Unexpected(); }
    bool TableFolderExists(const std::string&) override { Unexpected(); }
    bool HasTableRepairMarker(const std::string&) override { Unexpected(); }
    void MarkCacheFileCorrupt() override { Unexpected(); }
    IPasswordConverter& GetPasswordConverter() override { Unexpected(); }
    std::string GetMasterPassword() override { Unexpected(); }
    void ChangeMasterPassword(const std::string&) override { Unexpected(); }
    void ConvertPassword(SmConvertedPasswords&, const std::string&, const std::string&) override { Unexpected(); }
    SmConvertedPasswords RegisterTablePassword(const std::string&) override { Unexpected(); }
    void UnregisterPasswordSelection(uint32_t) override { Unexpected(); }
    void ApplyBankDescription(const SmBankSettingsUpdate&) override { Unexpected(); }
    void SetLastSuccessfulArchiveRun(const NmTimeStamp::CmTimeStamp&) override { Unexpected(); }
    void SetNextScheduledRun(const NmTimeStamp::CmTimeStamp&) override { Unexpected(); }
    std::string GetId() override { Unexpected(); }
    std::string GetDescription() override { Unexpected(); }
    NmTimeStamp::CmTimeSpan GetMaxAge() override { Unexpected(); }
    SmBankArchiveLink GetArchiveLink() override { Unexpected(); }
    uint64_t GetMaxSize() override { Unexpected(); }
    NmTimeStamp::CmTimeSpan GetArchiveSpan() override { Unexpected(); }
    // Returns a reference, so an override must keep the schedule in a member and not in a local
    // variable.
    const NmSchedule::CmSchedule& GetArchiveSchedule() override { Unexpected(); }
    NmTimeStamp::CmTimeStamp GetNextScheduledRun() override { Unexpected(); }

private:
    // The exception is not a CmError, so handlers in the code under test that catch only CmError
    // cannot swallow it or wrap it in a message of their own. Being static, it needs nothing from
    // the object.
    [[noreturn]] static void Unexpected() { throw std::logic_error("a call the test did not expect"); }
};
} // namespace NmDatabase
