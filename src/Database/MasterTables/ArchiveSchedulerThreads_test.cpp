/*
 * Runs limit passes, scheduled runs and triggered runs of one scheduler on three threads and
 * checks that no two of them are inside the archiver's planning calls together. A wrapper round
 * the real archiver counts the callers inside and keeps a flag once it has seen more than one.
 * After the joins, the queued tasks and the recorded run times are held against exact totals, so a
 * lost or doubled run shows as well.
 */
#include "Database/MasterTables/ArchiveScheduler.h"
#include "Database/MasterTables/ArchivingTestSupport.h"
#include "Database/Tasks/ScheduleTestSupport.h"
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/ColumnStore/RepairInfo.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmArchivingTest;

// The real archiver, watched for two plans at once.
class CmWatchedArchiver : public IDatabaseArchiver
{
public:
    explicit CmWatchedArchiver(IDatabaseArchiver& archiver)
        : m_archiver(archiver)
    {
    }
    bool ApplyStorageLimits(const banks_t& banks) override
    {
        const Watch watch(*this);
        return m_archiver.ApplyStorageLimits(banks);
    }
    bool ArchiveBank(ImStorageBank& sourceBank, const CmTimeSpan& archiveAge) override
    {
        const Watch watch(*this);
        return m_archiver.ArchiveBank(sourceBank, archiveAge);
    }
    void MoveTable(const NmFile::CmDirectory& sourceBank, const std::string& tableName,
                   const NmFile::CmDirectory& targetBank, const std::string& displayName, const std::string& baseName,
                   uint64_t size) override
    {
        // Passed on without a watch, so a move does not count as planning.
        m_archiver.MoveTable(sourceBank, tableName, targetBank, displayName, baseName, size);
    }

    std::atomic<bool> m_overlapped{false};

private:
    // The count goes down when the wrapped call returns or throws, so an exception cannot leave it
    // raised.
    struct Watch
    {
        explicit Watch(CmWatchedArchiver& owner)
            : m_owner(owner)
        {
            // Increment and read are one atomic step: of two callers inside together, the later
            // one reads 2. The flag is not reset, so a single overlap in any round lasts until the
            // final check.
            if (++m_owner.m_active > 1)
                m_owner.m_overlapped = true;
        }
        ~Watch() { --m_owner.m_active; }
        CmWatchedArchiver& m_owner;
    };

    IDatabaseArchiver& m_archiver;
    std::atomic<int> m_active{0};
};

TEST(ArchiveSchedulerThreads, LimitPassScheduledAndTriggeredRunsPlanOneAtATime)
{
    NmTestSupport::CmTempDirectory temp;
    CmBankManager bankManager;
    CmScriptedBank& source = AttachScriptedBank(bankManager, temp / "live");
    CmScriptedBank& target = AttachScriptedBank(bankManager, temp / "archive");
    source.m_maxSize = 100;
    source.m_used = 1000;
    source.m_archiveAge = CmTimeSpan(1, 0, 0, 0);
    source.SetTarget(target.m_path);
    target.m_schedule = NmSchedule::CmSchedule(NmScheduleTest::Local(2026, 1, 1), NmScheduleTest::Daily(1),
                                               NmScheduleTest::Once(NmScheduleTest::Clock(3)));
    CmScriptedArchives archives;
    // The ages run from 4.5 days for cam_0 down to 12 hours for cam_4, so four of the five exceed
    // the source's archive age of one day.
    for (int i = 0; i < 5; ++i)
        archives.Add(source, "cam_" + std::to_string(i), "cam", Now() - CmTimeSpan(4 - i, 12, 0, 0), 100);

    CmRecordingTaskManager tasks;
    NmBankCacheTest::CmRecordingSink sink;
    SmRepairInfo repair;
    const CmTimeSpan splitSpan(0, 1, 0, 0);
    const uint64_t deleteLimit = 0;
    const uint64_t archiveLimit = 0;
    CmDatabaseArchiver archiver(archives, repair, sink, bankManager, tasks, splitSpan, deleteLimit, archiveLimit);
    CmWatchedArchiver watched(archiver);
    ArchiveScheduler scheduler(bankManager, watched, sink);

    constexpr int Rounds = 50;
    std::vector<std::thread> threads;
    threads.emplace_back(
        [&]
        {
            for (int i = 0; i < Rounds; ++i)
                EXPECT_TRUE(scheduler.ApplyStorageLimits());
        });
    threads.emplace_back(
        [&]
        {
            for (int i = 0; i < Rounds; ++i)
            {
                // Putting the next run five seconds back makes the bank due in each round;
                // otherwise the daily time would leave the later rounds with nothing to do.
                target.SetNextScheduledRun(Now() - CmTimeSpan(0, 0, 0, 5));
                scheduler.ProcessArchiveSchedules();
            }
        });
    threads.emplace_back(
        [&]
        {
            for (int i = 0; i < Rounds; ++i)
                EXPECT_TRUE(scheduler.TriggerArchivingOfBank(target.m_path));
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_FALSE(watched.m_overlapped);
    size_t low = 0;
    size_t high = 0;
    for (const SmQueuedTask& task : tasks.Tasks())
        (task.m_queue == "low" ? low : high) += 1;
    // Each run moves the four archives older than a day; each pass moves all five, as the bank
    // stays 900 bytes over its size.
    EXPECT_EQ(2u * Rounds * 4, low);
    // 50 passes of 5 archives make 250 tasks, while 50 scheduled and 50 triggered runs of 4
    // archives make 400 on the low queue.
    EXPECT_EQ(Rounds * 5u, high);
    EXPECT_EQ(2u * Rounds, target.LastRuns().size());
}
} // namespace
} // namespace NmDatabase
