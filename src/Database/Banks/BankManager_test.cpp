/*
 * Exercises the bank manager with fake banks over temporary directories, then with real banks made
 * by the factory. A bank enters service in two steps: a reservation for its directory and id
 * returns an adder, and Commit on that adder hands the bank over. Removal mirrors this with a
 * remover, and dropping either one uncommitted undoes its reservation. Clashes with a bank in
 * service throw, while clashes with a pending add or removal return an adder that is not reserved.
 * Tests share no state, as the fixture gives each its own directory and manager.
 */
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/BankManager.h"
#include "Database/Banks/Storage.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBankFactory.h"
#include "Database/Banks/StorageBankTestSupport.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/StringUtils.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
// A bank that knows its place on disk and keeps the settings it was given.
class CmFakeBank : public CmStubStorageBank
{
public:
    // The counter is borrowed and must outlive the bank, because the destructor writes to it. It
    // is atomic since banks may be destroyed on several threads.
    CmFakeBank(std::string path, std::string id, std::atomic<int>* destroyed = nullptr)
        : m_path(std::move(path))
        , m_id(std::move(id))
        , m_destroyed(destroyed)
    {
    }
    ~CmFakeBank() override
    {
        if (m_destroyed != nullptr)
            ++*m_destroyed;
    }

    bool IsSameDirectory(const NmFile::CmDirectory& directory) override
    {
        // Ignores case, so a bank at ".../a" also answers to ".../A" whatever the file system
        // does.
        return NmCommon::CompareUtf8NoCase(directory.GetPath(), m_path) == 0;
    }
    // Tries the path first, then the probe, then nesting in either direction. The probe covers
    // what path text cannot show: a file placed in the candidate directory turns up under this
    // bank's path when both names lead to one directory.
    bool ConflictsWith(const NmFile::CmDirectory& directory, const std::optional<std::string>& probe) override
    {
        if (IsSameDirectory(directory))
            return true;
        if (probe && std::filesystem::exists(m_path + "/" + *probe))
            return true;
        return OverlapsDirectory(directory);
    }
    uint64_t GetDiskAvailableSpace() override { return 1000; }
    std::string GetPath() override { return m_path; }
    bool ContainsDirectory(const NmFile::CmDirectory& directory) override
    {
        return CmDatabaseStorage::IsSubdirectoryOf(directory, NmFile::CmDirectory(m_path));
    }
    // True when either directory lies inside the other, so a new bank can neither sit within this
    // one nor enclose it.
    bool OverlapsDirectory(const NmFile::CmDirectory& directory) override
    {
        return ContainsDirectory(directory) ||
               CmDatabaseStorage::IsSubdirectoryOf(NmFile::CmDirectory(m_path), directory);
    }
    void ApplyBankDescription(const SmBankSettingsUpdate& update) override
    {
        // Settings arrive from several threads, so the fields are written under the same mutex
        // that GetDescription takes for its copy.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Throws before anything is assigned, so a failed apply leaves the earlier settings whole.
        if (m_failApply)
            throw NmError::CmError("B::Apply", "disk gone");
        // An absent field keeps its value: an update holding just a size of 7 changes the size and
        // leaves the description alone.
        if (update.m_description.has_value())
            m_description = update.m_description.value();
        if (update.m_maximumSize.has_value())
            m_maximumSize = update.m_maximumSize.value();
        ++m_applied;
    }
    std::string GetId() override { return m_id; }
    std::string GetDescription() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_description;
    }
    SmBankArchiveLink GetArchiveLink() override { return m_link; }
    const NmSchedule::CmSchedule& GetArchiveSchedule() override { return m_schedule; }
    NmTimeStamp::CmTimeStamp GetNextScheduledRun() override { return NmTimeStamp::CmTimeStamp(); }

    std::string m_path;
    std::string m_id;
    std::atomic<int>* m_destroyed;
    std::mutex m_mutex;
    // Set by a test to make later calls of ApplyBankDescription throw.
    bool m_failApply = false;
    std::string m_description;
    uint64_t m_maximumSize = 0;
    int m_applied = 0;
    SmBankArchiveLink m_link;
    NmSchedule::CmSchedule m_schedule;
};

class BankManagerTest : public ::testing::Test
{
protected:
    // Reserves and commits; the bank's pointer stays valid while the manager lives.
    CmFakeBank* Add(const std::string& path, const std::string& id)
    {
        auto adder = m_manager.ReserveBankForAdd(path, id);
        EXPECT_TRUE(adder->IsReserved());
        auto bank = std::make_unique<CmFakeBank>(path, id);
        // Taken before the move, since the unique pointer is null once Commit has been given the
        // bank.
        CmFakeBank* raw = bank.get();
        adder->Commit(std::move(bank));
        return raw;
    }
    std::string Dir(const std::string& name)
    {
        // Missing parents are created too, so "banks/one" works on an empty temporary directory.
        const std::string path = m_temp / name;
        std::filesystem::create_directories(path);
        return path;
    }
    std::vector<std::string> Ids()
    {
        // Keeps the manager's own order, which lets a test see that a restored bank comes back
        // last.
        const auto ids = m_manager.GetBankIds();
        return std::vector<std::string>(ids.begin(), ids.end());
    }

    // Declared before the manager so that it is destroyed after it: the banks go while their
    // directories still exist.
    NmTestSupport::CmTempDirectory m_temp;
    CmBankManager m_manager;
};

// Turns a thrown error into its message. A call that does not throw yields "no error", so a
// missing refusal shows up as a plain text mismatch; exceptions of other types pass through and
// fail the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const NmError::CmError& error)
    {
        return error.GetMessage();
    }
    return "no error";
}
} // namespace

TEST_F(BankManagerTest, AddsAreRefusedForTheSameOrOverlappingDirectoriesOrIds)
{
    const std::string lower = Dir("banks/one");
    Add(lower, "A");
    const std::string upper = m_temp / "BANKS/ONE";
    const std::string parent = m_temp / "banks";
    // Each case clashes with bank "A" in one way: same path, same path in other case, same id in
    // other case with a directory of its own, a parent directory, and a directory inside the bank.
    const struct
    {
        std::string path;
        std::string id;
        std::string message;
    } cases[] = {
        {lower, "B", "Bank '" + lower + "' has already been added!"},
        {upper, "B", "Bank '" + upper + "' has already been added!"},
        {Dir("two"), "a", "Alternateid 'a' is already in use."},
        {parent, "C", "Cannot add a bank '" + parent + "' overlaps bank '" + lower + "'!"},
        {lower + "/inner", "C", "Cannot add a bank '" + lower + "/inner' overlaps bank '" + lower + "'!"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(test.message, ErrorOf([&] { m_manager.ReserveBankForAdd(test.path, test.id); }));
    }
    // A refused reservation must leave the list of banks as it was.
    EXPECT_EQ(std::vector<std::string>{"A"}, Ids());
}

TEST_F(BankManagerTest, ASecondAddOfOneDirectoryIsNotReserved)
{
    std::atomic<int> destroyed{0};
    const std::string path = Dir("one");
    // While this reservation is pending there is no bank to name in an error, so the two rival
    // calls below return unreserved adders instead of throwing. One clashes by directory, the
    // other by id ignoring case.
    auto first = m_manager.ReserveBankForAdd(path, "A");
    auto second = m_manager.ReserveBankForAdd(path, "B");
    auto sameId = m_manager.ReserveBankForAdd(Dir("two"), "a");
    EXPECT_TRUE(first->IsReserved());
    EXPECT_FALSE(second->IsReserved());
    EXPECT_FALSE(sameId->IsReserved());
    // Commit takes the bank even without a reservation and destroys it at once, which brings the
    // counter to 1.
    second->Commit(std::make_unique<CmFakeBank>(path, "B", &destroyed));
    EXPECT_EQ(1, destroyed.load());
    // The first add is reserved but not committed, so no id is listed yet.
    EXPECT_TRUE(Ids().empty());
    first->Commit(std::make_unique<CmFakeBank>(path, "A", &destroyed));
    EXPECT_EQ(std::vector<std::string>{"A"}, Ids());

    // An abandoned add frees its reservation.
    const std::string three = Dir("three");
    // Dropping the adder without Commit is what abandons the add.
    m_manager.ReserveBankForAdd(three, "C").reset();
    // This adder is a temporary, so its reservation ends with the statement.
    EXPECT_TRUE(m_manager.ReserveBankForAdd(three, "C")->IsReserved());
    // The counter dies with this test, the manager later.
    m_manager.DeleteAllBanks();
    // One bank was refused earlier and one was deleted just now, which makes 2.
    EXPECT_EQ(2, destroyed.load());
}

TEST_F(BankManagerTest, RemovalsCommitOrPutTheBankBackAtTheEnd)
{
    CmFakeBank* a = Add(Dir("a"), "A");
    Add(Dir("b"), "B");
    // With the two real banks this record makes three entries; counting the second record as well
    // would make four.
    m_manager.AddUnavailableBank({"U", "/gone"});
    m_manager.AddUnavailableBank({"u", "/gone again"});
    // Ids compare ignoring case: the second record is not added.
    EXPECT_EQ(3u, m_manager.GetAllBanks().size());

    try
    {
        // An unknown id throws an integrity error, so callers can tell it from other failures by
        // type and code.
        m_manager.ReserveBankForRemove("X");
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(2, error.GetErrorCode());
        EXPECT_EQ("Could not remove bank. It has not been added!", error.GetMessage());
    }
    // An unavailable bank is only a record, so the remover has no bank object to return. The
    // record leaves the manager on reservation, before any commit.
    auto unavailable = m_manager.ReserveBankForRemove("u");
    EXPECT_EQ(nullptr, unavailable->GetBank());
    EXPECT_FALSE(m_manager.HasUnavailableBanks());

    {
        // The bank drops out of the lists and lookups as soon as the removal is reserved. Leaving
        // this scope without Commit rolls it back.
        auto remover = m_manager.ReserveBankForRemove("a");
        EXPECT_EQ(a, remover->GetBank());
        EXPECT_EQ(std::vector<std::string>{"B"}, Ids());
        EXPECT_EQ(nullptr, m_manager.FindBankByID("A"));
    }
    // The bank was first before the removal and is now last, because a rollback appends it.
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), Ids());

    auto remover = m_manager.ReserveBankForRemove("A");
    remover->Commit();
    // Destroying the remover after Commit must not trigger the rollback.
    remover.reset();
    EXPECT_EQ(std::vector<std::string>{"B"}, Ids());
    // Still alive for whoever held it until every bank is deleted.
    EXPECT_EQ("A", a->GetId());
    m_manager.DeleteAllBanks();
    EXPECT_TRUE(Ids().empty());
}

TEST_F(BankManagerTest, LookupsReportAMissingBankAsTheirKindSays)
{
    const std::string path = Dir("a");
    CmFakeBank* a = Add(path, "A");
    a->m_description = "front door";
    a->m_link.m_linkedDirectory = NmFile::CmDirectory(m_temp / "archive");
    m_manager.AddUnavailableBank({"U", "/gone"});

    // Lookups by directory ignore case. This group of calls reports a missing bank with an empty
    // string, zero or an empty optional, so callers must test the result.
    EXPECT_EQ("A", m_manager.GetBankId(NmFile::CmDirectory(m_temp / "A")));
    EXPECT_EQ("", m_manager.GetBankId(NmFile::CmDirectory(m_temp / "b")));
    EXPECT_EQ(a, m_manager.FindBankByArchiveLink(NmFile::CmDirectory(m_temp / "ARCHIVE")));
    EXPECT_EQ(1000u, m_manager.GetAvailableSpaceByID("a"));
    EXPECT_EQ(0u, m_manager.GetAvailableSpaceByID("b"));
    EXPECT_EQ("", m_manager.GetBankPathByID("b"));
    EXPECT_EQ("front door", m_manager.GetBankConfiguration("A"));
    EXPECT_FALSE(m_manager.GetBankArchiveLink(nullptr).has_value());
    // These calls throw for a missing bank instead. MakeDirectory is the odd one out: it throws
    // because a bank was found around the requested directory.
    const struct
    {
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {[&] { m_manager.FindExistingBank(NmFile::CmDirectory("/x")); }, "Could not find bank '/x'"},
        {[&] { m_manager.FindExistingBankByID("X"); }, "Could not find bank 'X'"},
        {[&] { m_manager.GetBankConfiguration("X"); }, "Bank 'X' was not found!"},
        {[&] { m_manager.MakeDirectory(NmFile::CmDirectory(path + "/sub")); },
         "Cannot create directory '" + path + "/sub' within an existing bank '" + path + "'!"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.message, ErrorOf(test.action));
    // Neither "new" nor "deep" exists yet, so the missing parent has to be created as well.
    m_manager.MakeDirectory(NmFile::CmDirectory(m_temp / "new/deep"));
    EXPECT_TRUE(std::filesystem::is_directory(m_temp / "new/deep"));

    // Banks in service come first and unavailable records after them, marked by m_available.
    const auto all = m_manager.GetAllBanks();
    ASSERT_EQ(2u, all.size());
    EXPECT_TRUE(all.front().m_available);
    EXPECT_EQ("U", all.back().m_id);
    EXPECT_FALSE(all.back().m_available);
    const auto volumes = m_manager.GetVolumes();
    // Summed over the volumes, because how banks are grouped does not matter here. The unavailable
    // record is on no volume, so the total is 1.
    size_t banks = 0;
    for (const auto& [key, list] : volumes)
        banks += list.size();
    EXPECT_EQ(1u, banks);
}

TEST_F(BankManagerTest, PostponedSettingsMergeFieldByFieldAndWaitForTheBank)
{
    const std::string path = Dir("a");
    // No bank is at this path yet, so the manager has to hold both updates. The second has no
    // size, so merging gives the description "new" and keeps the size 100 from the first.
    SmBankSettingsUpdate first;
    first.m_path = path;
    first.m_description = std::string("old");
    first.m_maximumSize = uint64_t{100};
    SmBankSettingsUpdate second;
    second.m_path = path;
    second.m_description = std::string("new");
    m_manager.ApplyBankSettings({first, second});

    CmFakeBank* bank = Add(path, "A");
    NmBankCacheTest::CmRecordingSink sink;
    // Hands the merged record to the bank. The sink stays empty because success is not reported.
    m_manager.ApplyPostponedSettings(*bank, sink);
    EXPECT_EQ("new", bank->m_description);
    EXPECT_EQ(100u, bank->m_maximumSize);
    EXPECT_TRUE(sink.Events().empty());

    // Once in service the merged update reaches the bank at once.
    SmBankSettingsUpdate third;
    third.m_path = path;
    third.m_maximumSize = uint64_t{7};
    m_manager.ApplyBankSettings({third});
    EXPECT_EQ(7u, bank->m_maximumSize);
    EXPECT_EQ("new", bank->m_description);

    // The call below reaches the bank again, so the manager still keeps the merged record after
    // applying it. The bank's error must not escape; it becomes one event that carries the bank's
    // path.
    bank->m_failApply = true;
    m_manager.ApplyPostponedSettings(*bank, sink);
    const auto events = sink.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(5073u, events[0].m_eventId);
    EXPECT_EQ(1u, events[0].m_severity);
    // Position 0 means the text starts with this heading; the bank's own error may stand anywhere
    // after it.
    EXPECT_EQ(0u, events[0].m_text.find("Error applying postponed offline configuration!\n"));
    EXPECT_NE(std::string::npos, events[0].m_text.find("disk gone"));
    EXPECT_EQ(path, events[0].m_path);
}

TEST_F(BankManagerTest, OnlyTheFirstAvailabilityHolderReleasesIt)
{
    // IsLocked tells whether someone else already held the lock, so false marks the caller that
    // now owns it.
    auto first = m_manager.AcquireAvailabilityLock();
    EXPECT_FALSE(first->IsLocked());
    {
        auto second = m_manager.AcquireAvailabilityLock();
        EXPECT_TRUE(second->IsLocked());
    }
    // The second holder is gone, yet the lock is still taken: a holder that found it locked
    // releases nothing.
    EXPECT_TRUE(m_manager.AcquireAvailabilityLock()->IsLocked());
    first.reset();
    EXPECT_FALSE(m_manager.AcquireAvailabilityLock()->IsLocked());
}

TEST_F(BankManagerTest, ANewBankDirectoryIsFoundThroughAnyAliasOfABank)
{
    CmStorage storage;
    const std::string fresh = m_temp / "fresh";
    // A relative path is refused even before there is any bank to clash with.
    EXPECT_FALSE(m_manager.VerifyDirectoryAsNewBank(NmFile::CmDirectory("relative/dir"), storage));
    EXPECT_TRUE(m_manager.VerifyDirectoryAsNewBank(NmFile::CmDirectory(fresh), storage));
    EXPECT_FALSE(std::filesystem::exists(fresh));

    const std::string bank = Dir("bank");
    Add(bank, "A");
    const std::string alias = m_temp / "alias";
    // A symbolic link gives the bank's directory a second name that comparing paths would not
    // match.
    ASSERT_EQ(0, std::system(("ln -s " + bank + " " + alias).c_str()));
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is checked.
    std::ofstream(m_temp / "plain-file") << "x";
    // "fresh" is tried again now that a bank exists to be compared with. The plain file is refused
    // because it cannot serve as a directory.
    const struct
    {
        std::string path;
        bool isNew;
    } cases[] = {
        {alias, false}, {bank, false}, {bank + "/inner", false}, {fresh, true}, {m_temp / "plain-file", false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(test.isNew, m_manager.VerifyDirectoryAsNewBank(NmFile::CmDirectory(test.path), storage));
        // The probe file must be gone after every check, whichever way the check went.
        EXPECT_FALSE(std::filesystem::exists(bank + "/identitycheck.txt"));
    }
    // Checking must not leave behind directories that it was merely asked about.
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_FALSE(std::filesystem::exists(bank + "/inner"));
}

// A bank taken out by a removal not yet committed is not added again meanwhile, by its directory
// or by its id: a rollback puts it back once; after the commit it can be added again.
TEST_F(BankManagerTest, AnAddWaitsForAPendingRemovalOfTheSameBank)
{
    const std::string path = Dir("bank");
    Add(path, "B");
    const struct
    {
        const char* name;
        std::string path;
        std::string id;
    } cases[] = {{"same directory and id", path, "B"}, {"same directory", path, "C"}, {"same id", Dir("other"), "B"}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        {
            // Declared before the adder and so destroyed after it: the refused add is over by the
            // time the rollback runs.
            auto remover = m_manager.ReserveBankForRemove("B");
            auto adder = m_manager.ReserveBankForAdd(test.path, test.id);
            EXPECT_FALSE(adder->IsReserved());
            // Without a reservation this must have no effect, or the rollback would leave two
            // banks in the list.
            adder->Commit(std::make_unique<CmFakeBank>(test.path, test.id));
        }
        EXPECT_EQ(std::vector<std::string>{"B"}, Ids()) << "the rollback brought it back once";
    }
    // The temporary remover is destroyed right after its commit, so nothing is pending when the
    // bank is added again.
    m_manager.ReserveBankForRemove("B")->Commit();
    EXPECT_TRUE(Ids().empty());
    Add(path, "B");
    EXPECT_EQ(std::vector<std::string>{"B"}, Ids());
}

TEST_F(BankManagerTest, TransactionsHoldUnderConcurrentCallers)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i)
        paths.push_back(Dir("bank" + std::to_string(i)));
    std::atomic<int> destroyed{0};
    std::atomic<int> committed{0};
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    // Thread t works on bank (t + round) % 8, so thread 3 in round 6 takes bank 1. Threads in step
    // use different banks and collide once they drift apart. The index t is captured by value
    // because the loop goes on changing it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 50; ++round)
                {
                    const int i = (t + round) % 8;
                    const std::string id = "B" + std::to_string(i);
                    try
                    {
                        auto adder = m_manager.ReserveBankForAdd(paths[i], id);
                        const bool reserved = adder->IsReserved();
                        // Counted just before the bank is made, whether or not it was reserved. If
                        // the reservation throws, no bank is made and nothing is counted.
                        ++made;
                        adder->Commit(std::make_unique<CmFakeBank>(paths[i], id, &destroyed));
                        if (reserved)
                            ++committed;
                    }
                    catch (const NmError::CmError&)
                    {
                    }
                    // Another thread may remove this bank right after the lookup. The pointer can
                    // still be used, since removed banks live until DeleteAllBanks.
                    if (ImStorageBank* bank = m_manager.FindBankByID(id))
                    {
                        EXPECT_EQ(id, bank->GetId());
                    }
                    // The bank may be absent at this moment, in which case the update is kept as a
                    // postponed one.
                    SmBankSettingsUpdate update;
                    update.m_path = paths[i];
                    update.m_description = "t" + std::to_string(t);
                    m_manager.ApplyBankSettings({update});
                    m_manager.GetBankSpaceList();
                    try
                    {
                        auto remover = m_manager.ReserveBankForRemove(id);
                        // Rounds 0, 3, 6 up to 48 commit, 17 of 50; the others roll back, so both
                        // endings are mixed under load.
                        if (round % 3 == 0)
                            remover->Commit();
                    }
                    catch (const NmError::CmError&)
                    {
                    }
                }
            });
    // The threads use this test's locals by reference, so they must end before the checks.
    for (std::thread& thread : threads)
        thread.join();
    // Every bank in service is there once.
    auto ids = Ids();
    // Sorting puts equal ids side by side, the only place adjacent_find looks for them.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids.end(), std::adjacent_find(ids.begin(), ids.end()));
    m_manager.DeleteAllBanks();
    // Every bank ever made was destroyed exactly once: refused adds at once, the rest here.
    EXPECT_EQ(made.load(), destroyed.load());
    // Guards against a run in which every add was refused and the other checks had nothing to
    // prove.
    EXPECT_GT(committed.load(), 0);
    // No reservation was left behind.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(m_manager.ReserveBankForAdd(paths[i], "B" + std::to_string(i))->IsReserved());
}
} // namespace NmDatabase

namespace NmDatabase
{
TEST_F(BankManagerTest, RealBanksTakeSettingsFromConcurrentCallers)
{
    // The banks are given this sink, so the test deletes them at its end, while the sink still
    // exists.
    NmBankCacheTest::CmRecordingSink sink;
    NmTestSupport::CmScopedEnvironmentVariable master{"QM_DATABASE_DEFAULT_MASTER_PASSWORD", "default-pass14"};
    const std::vector<std::string> paths = {Dir("real/one"), Dir("real/two")};
    StorageBankFactory factory;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        auto bank = factory.CreateStorageBank(std::make_shared<RootStorage>(false, true, &sink),
                                              NmFile::CmDirectory(paths[i]), "R" + std::to_string(i), sink, 0, "");
        bank->OpenNew("bank-master-01");
        auto adder = m_manager.ReserveBankForAdd(paths[i], "");
        ASSERT_TRUE(adder->IsReserved());
        adder->Commit(std::move(bank));
        // Sets a limit of 1 << 30, that is 1073741824 bytes, which bounds the available space
        // checked in the threads below.
        SmBankSettingsUpdate limit;
        limit.m_path = paths[i];
        limit.m_maximumSize = uint64_t{1} << 30;
        m_manager.ApplyBankSettings({limit});
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 10; ++round)
                {
                    SmBankSettingsUpdate update;
                    // With two banks, threads 0 and 2 write to the same one when in step, so
                    // updates of one configuration file compete.
                    update.m_path = paths[(t + round) % 2];
                    update.m_description = "t" + std::to_string(t) + "r" + std::to_string(round);
                    m_manager.ApplyBankSettings({update});
                    for (const auto& space : m_manager.GetBankSpaceList())
                        EXPECT_LE(space.m_bank->GetAvailableSpace(), uint64_t{1} << 30);
                    m_manager.GetArchiveSchedules();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    // Each bank's file holds the description it reports, as python reads the file.
    for (const std::string& path : paths)
    {
        const std::string description = m_manager.FindExistingBank(NmFile::CmDirectory(path)).GetDescription();
        // Which thread wrote last is not fixed, so just the leading "t" shared by their
        // descriptions is checked.
        EXPECT_EQ(description.substr(0, 1), "t");
        // A separate XML parser reads the file, which proves it is well formed and matches memory.
        // The added newline is the one print writes.
        EXPECT_EQ(NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() +
                                               " -c 'import sys, xml.etree.ElementTree as e; "
                                               "print(e.parse(sys.argv[1]).getroot().findtext(\"description\"))' " +
                                               NmTestSupport::ShellQuoted(path + "/config.xml")),
                  description + "\n");
    }

    // An alias of a bank directory is that bank; the probe is gone again.
    const std::string alias = m_temp / "alias";
    ASSERT_EQ(0, std::system(("ln -s " + NmTestSupport::ShellQuoted(paths[0]) + " " + alias).c_str()));
    CmStorage storage;
    EXPECT_FALSE(m_manager.VerifyDirectoryAsNewBank(NmFile::CmDirectory(alias), storage));
    EXPECT_FALSE(std::filesystem::exists(paths[0] + "/" + CmBankManager::ProbeFileName));
    EXPECT_TRUE(m_manager.VerifyDirectoryAsNewBank(NmFile::CmDirectory(Dir("real/three")), storage));

    m_manager.ReserveBankForRemove(m_manager.GetBankId(NmFile::CmDirectory(paths[0])))->Commit();
    EXPECT_FALSE(m_manager.HasBank(NmFile::CmDirectory(paths[0])));
    // Removal takes the bank out of the manager but leaves its files, so the password still checks
    // against the directory.
    EXPECT_TRUE(CmStorageBank::CheckMasterPassword("bank-master-01", paths[0]));
    m_manager.DeleteAllBanks();
}
} // namespace NmDatabase
