/*
 * Applies storage limits to real banks, tables and an archive register, and checks which archives
 * are picked for deletion and which for a move. ApplyStorageLimits on the scheduler leads to the
 * archiver, which learns of the archives through CmRegisterArchives and hands tasks to the real
 * queues by way of the task manager. The queues end in recorders, so no table is really deleted or
 * moved and a second pass over the same bank can pick the same archives again. Tasks run on the
 * queues' own threads, so a test has to wait for the recorded calls before it compares names.
 */
#include "Database/Tasks/ArchiveQueue.h"
#include "Database/Tasks/ArchiveTaskQueue.h"
#include "Database/Tasks/ArchiveTestSupport.h"
#include "Database/Tasks/DeleteTaskQueue.h"
#include "Database/MasterTables/ArchiveScheduler.h"
#include "Database/MasterTables/ArchivingTestSupport.h"
#include "Database/ArchiveTables/TableCreationTestSupport.h"
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Tables/Table.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using Names = std::set<std::string>;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

constexpr uint64_t Ms = 10'000;
// Stamps count ticks, 10,000 to a millisecond. The base is fixed, so the begins of the tables do
// not depend on the clock.
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 1'700'000'000'000 * Ms;
const std::string Video = "2df16e48-06be-11e1-a0ff-e1314924019b";

// The archives of one master table, "cam", in its real register: what the master table manager
// answers for a database of one camera.
class CmRegisterArchives : public ImDatabaseArchives
{
public:
    explicit CmRegisterArchives(TableArchives& archives)
        : m_archives(archives)
    {
    }
    CmTimeStamp GetEarliestArchiveTimeInBank(uint64_t bank, const CmTimeStamp& defaultTime) override
    {
        const CmTimeStamp earliest = m_archives.GetEarliestArchiveTimeInBank(bank);
        // UINT64_MAX ticks from the register stands for no archive and must not pass as a real
        // time, so the caller's default replaces it.
        return earliest == CmTimeStamp::FromTicks(UINT64_MAX) ? defaultTime : earliest;
    }
    void SelectArchivesOfBank(uint64_t bank, uint64_t sizeLimit, const CmTimeStamp& timeLimit, infos_t& selected,
                              CmArchiveFilter* filter) override
    {
        // Earlier contents of the list are dropped, then the work takes two steps: the register
        // gathers the bank's candidates, and SelectArchivesToRemove picks from them under the same
        // limits and filter.
        selected.clear();
        TableArchives::bank_tables_t candidates;
        m_archives.SelectArchivesOfBank(bank, sizeLimit, timeLimit, candidates, filter);
        TableArchives::SelectArchivesToRemove(candidates, sizeLimit, timeLimit, selected, filter);
    }
    void GetArchivesOfBankOlderThan(uint64_t bank, infos_t& archives, const CmTimeSpan& age) override
    {
        m_archives.GetArchivesOfBankOlderThan(bank, archives, age);
    }
    bool LiveTableExists(const std::string& name) override { return name == "cam"; }

private:
    TableArchives& m_archives;
};

// Two real banks in a real bank manager, "live" with the camera's live table and three archives
// of it, "archive" as the target its link may name, and the real task queues on their pools,
// whose archive runs and deletions are recorded.
class ArchivingEndToEndTest : public ::testing::Test
{
protected:
    ArchivingEndToEndTest()
    {
        m_live = AddBank("live");
        m_archive = AddBank("archive");
        m_certificate.Generate("cam", Signatures::CertificateAlgorithm::ECDSA);
        m_factory = std::make_shared<CmTableFactory>(&m_parameters, m_certificate, 3600, &m_sink);
        // The live table is kept in m_tables[0] but not added to the register, so the selection
        // cannot pick it although it begins earliest.
        m_tables.push_back(MakeTable("cam", "", 0));
        for (uint64_t i = 1; i <= 3; ++i)
        {
            // The archives begin 1000, 2000 and 3000 ms after T0, which makes cam_1 the oldest.
            // Their source "cam" is the one name LiveTableExists accepts.
            m_tables.push_back(MakeTable("cam_" + std::to_string(i), "cam", i * 1000));
            m_register.AddArchiveTable("cam", m_tables.back());
        }
        for (TaskQueue* queue : std::initializer_list<TaskQueue*>{&m_deletes, &m_low, &m_high})
            queue->SetQueueStrategy(ArchiveQueueHelper::StrategyRoundRobin);
        m_deletes.Start(m_deletion, 2);
        m_low.Start(m_execution, 1);
        m_high.Start(m_execution, 4);
    }
    ~ArchivingEndToEndTest() override
    {
        // The queues stop first, so no task is still running when the register is cleared and the
        // tables are closed.
        m_high.Stop();
        m_low.Stop();
        m_deletes.Stop();
        // The tables go before the banks that hold them.
        m_register.Clear();
        for (const auto& table : m_tables)
            table->Close();
        m_tables.clear();
    }

    CmStorageBank* AddBank(const std::string& name)
    {
        const NmFile::CmDirectory directory(m_root / name);
        auto bank = std::make_unique<CmStorageBank>(
            std::make_shared<RootStorage>(false, true, &m_sink), directory, "id-" + name, m_sink,
            std::make_shared<CacheController>(directory, &m_sink), std::make_shared<PasswordManager>());
        bank->OpenNew(NmTableCreationTest::Master);
        // The pointer is taken before the bank is moved into the manager. From then on m_banks
        // owns the bank, and the pointer is good only while the manager keeps it.
        CmStorageBank* raw = bank.get();
        m_banks.ReserveBankForAdd(directory.GetPath(), "id-" + name)->Commit(std::move(bank));
        return raw;
    }
    // A table in the live bank with ten records of the video column from `begin` milliseconds on.
    std::shared_ptr<NmInterface::ImTable> MakeTable(const std::string& name, const std::string& source, uint64_t begin)
    {
        // The table is filled in a fixed order: columns, open, archive source, then records
        // through a write cursor that is closed before the table is handed out.
        auto table = m_factory->CreateTable(m_live->CreateNewTableBank(name, "", "", ""));
        table->CreateTableColumns({NmCommon::cistring_t(Video)});
        table->Open();
        if (!source.empty())
            table->SetArchiveSource(source);
        auto handle = table->OpenTableWriteCursorWithoutIntegrity();
        const NmCommon::cistring_t id = table->GetColumnId(handle, NmCommon::cistring_t(Video));
        for (uint64_t i = 0; i < 10; ++i)
        {
            // Records of 10 ms follow each other without a gap. For cam_1, i = 3 gives 1030 to
            // 1040 ms, and the whole table covers 1000 to 1100 ms.
            const uint64_t at = T0 + (begin + i * 10) * Ms;
            CmRecord record = NmColumnStoreTest::MakeRecord(at, at + 10 * Ms, 1, std::string(4000, 'v'));
            table->AddRecords(handle, {id}, {{&record, 0}}, 0);
        }
        table->CloseTableWriteCursor(handle);
        return table;
    }
    // Lets the live bank grow only to its present size minus one byte more than an archive.
    void LimitLiveBank(bool withTarget)
    {
        SmBankSettingsUpdate update;
        update.m_path = m_live->GetPath();
        // The bank ends up one byte more over its limit than one archive can free. With 200 bytes
        // used and archives of 50, the limit is 149: removing one leaves 150, still too much, and
        // removing the second leaves 100. The tests therefore expect two archives, which relies on
        // the archives being of equal size.
        update.m_maximumSize = m_live->GetUsedSpace() - m_tables[1]->GetSizeUnlocked() - 1;
        if (withTarget)
            update.m_archiveLink = SmBankArchiveLink{m_live->GetDirectory(), m_archive->GetDirectory(), false, 0};
        m_live->ApplyBankDescription(update);
    }
    Names Deleted()
    {
        // A set is enough here, since the order in which the deletions are recorded does not
        // matter to the tests.
        const std::vector<std::string> deleted = m_deletion.Deleted();
        return Names(deleted.begin(), deleted.end());
    }
    // The tables archived once `runs` archive runs were recorded; a session may end between two
    // of them, so each adds up to three calls (begun, archive, completed).
    Names Archived(size_t runs)
    {
        Names names;
        // The number of calls that holds all runs is not known beforehand, so the wait grows by
        // one call at a time. For two runs in separate sessions, the fifth call can be the second
        // "archive"; in a shared session it can be the third. Waiting for six at once would fail
        // when a session is shared.
        for (size_t calls = runs; names.size() < runs && calls <= 3 * runs; ++calls)
        {
            EXPECT_TRUE(m_execution.WaitForCalls(calls));
            // Calls() gives the whole record again each round, so the names are collected afresh.
            names.clear();
            for (const std::string& call : m_execution.Calls())
                if (call.rfind("archive ", 0) == 0)
                    names.insert(call.substr(8));
        }
        return names;
    }

    // Declared first and so destroyed last, after the banks and tables that keep their files in
    // it.
    NmTestSupport::CmTempDirectory m_root;
    NmBankCacheTest::CmRecordingSink m_sink;
    CmBankManager m_banks;
    CmStorageBank* m_live = nullptr;
    CmStorageBank* m_archive = nullptr;
    SmServerParameters m_parameters;
    Signatures::CmCertificate m_certificate;
    std::shared_ptr<CmTableFactory> m_factory;
    std::vector<std::shared_ptr<NmInterface::ImTable>> m_tables;
    TableArchives m_register{m_sink};
    // The members from here on are built from ones declared above them, so the declaration order
    // has to stay: register, queues, task manager, archiver, scheduler.
    CmRegisterArchives m_archives{m_register};
    NmArchiveTest::CmRecordingExecution m_execution;
    NmArchiveTest::CmRecordingDeletion m_deletion;
    ArchiveTaskQueue m_low;
    ArchiveTaskQueue m_high;
    DeleteTaskQueue m_deletes;
    CmArchiveTaskManager m_taskManager{m_low, m_high, m_deletes};
    SmRepairInfo m_repair;
    CmTimeSpan m_splitSpan{0, 1, 0, 0};
    uint64_t m_deleteLimit = 0;
    uint64_t m_archiveLimit = 0;
    CmDatabaseArchiver m_archiver{m_archives,    m_repair,    m_sink,        m_banks,
                                  m_taskManager, m_splitSpan, m_deleteLimit, m_archiveLimit};
    ArchiveScheduler m_scheduler{m_banks, m_archiver, m_sink};
};

TEST_F(ArchivingEndToEndTest, BankOverItsSizeDeletesItsOldestArchivesOrMovesThem)
{
    ASSERT_GT(m_tables[1]->GetSizeUnlocked(), 0u);
    // Archives are looked up by bank identity. If table and bank disagreed on it, the selection
    // would find nothing in the live bank.
    ASSERT_EQ(GetBankIdentity(*m_live), GetBankIdentity(*m_tables[1]));
    LimitLiveBank(false);
    EXPECT_TRUE(m_scheduler.ApplyStorageLimits());
    ASSERT_TRUE(m_deletion.WaitForDeletions(2));
    EXPECT_EQ((Names{"cam_1", "cam_2"}), Deleted());

    // Nothing was deleted for real: with a target the same archives move there instead.
    LimitLiveBank(true);
    EXPECT_TRUE(m_scheduler.ApplyStorageLimits());
    EXPECT_EQ((Names{"cam_1", "cam_2"}), Archived(2));
    EXPECT_EQ("begun " + m_live->GetPath() + " " + m_archive->GetPath(), m_execution.Calls().front());
    // Still the two deletions of the first pass: the second pass added none.
    EXPECT_EQ(2u, m_deletion.Deleted().size());
}

TEST_F(ArchivingEndToEndTest, StickerLockedArchiveMovesButIsNeverDeleted)
{
    // The sticker spans 1000 to 1010 ms, the first record of cam_1. The other archives begin at
    // 2000 and 3000 ms and stay unlocked.
    m_register.SetStickers(
        {{"evidence", CmTimeStamp::FromTicks(T0 + 1000 * Ms), CmTimeStamp::FromTicks(T0 + 1010 * Ms)}});
    ASSERT_TRUE(m_tables[1]->GetStickerFlag());
    LimitLiveBank(false);
    EXPECT_TRUE(m_scheduler.ApplyStorageLimits());
    ASSERT_TRUE(m_deletion.WaitForDeletions(2));
    // Two archives are still needed to get below the limit, so the deletion passes over cam_1 and
    // takes the next two.
    EXPECT_EQ((Names{"cam_2", "cam_3"}), Deleted());

    LimitLiveBank(true);
    EXPECT_TRUE(m_scheduler.ApplyStorageLimits());
    // A move keeps the data, so the lock does not count and the two oldest go.
    EXPECT_EQ((Names{"cam_1", "cam_2"}), Archived(2));
}
} // namespace
} // namespace NmDatabase
