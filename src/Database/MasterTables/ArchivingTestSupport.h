/*
 * Lets a test follow archiving decisions from bank limits and schedules to queued tasks without
 * real storage or worker queues. A test attaches scripted banks to a bank manager, adds archives
 * under those banks, runs the code under test and reads back the recorded tasks or calls. The
 * choice of archives still comes from the real TableArchives walk, so only its input is scripted.
 * Records are kept under a mutex and handed out as copies, while the public settings have no such
 * protection against a test changing them and must be in place before other threads start.
 */
#pragma once

#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/MasterTables/DatabaseArchiver.h"
#include "Database/ArchiveTables/DatabaseArchives.h"
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableArchivesTestSupport.h"
#include "Database/Banks/BankManager.h"
#include "Database/Banks/StorageBankTestSupport.h"
#include "Database/Banks/BankCacheTestSupport.h"
#include "Primitives/Common/StringUtils.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace NmTimeStamp
{
// Spans and stamps in failure messages, as milliseconds.
inline void PrintTo(const CmTimeSpan& span, std::ostream* out)
{
    *out << span.GetMilliseconds() << " ms";
}
// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the types they print.
inline void PrintTo(const CmTimeStamp& stamp, std::ostream* out)
{
    *out << stamp.GetMilliseconds() << " ms since 1970";
}
} // namespace NmTimeStamp

// Stand-ins for what the archiver and the scheduler plan with: banks whose limits and schedules a
// test sets, the archives of all master tables, and a task manager that records what is queued.
// All may be called from several threads.
namespace NmDatabase::NmArchivingTest
{
using NmTableArchivesTest::CmScriptedTable;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

inline CmTimeStamp Now()
{
    CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}

// What python3 prints when it runs `script` on a file holding `input`, named as its argument.
inline std::string PythonOutput(const std::string& script, const std::string& input)
{
    NmTestSupport::CmTempDirectory temp;
    // Each temporary stream is closed at the end of its statement, so both files are complete
    // before the command starts.
    std::ofstream(temp / "script.py") << script;
    std::ofstream(temp / "input") << input;
    // Starts as a failure, so a status that is never filled in cannot pass for success.
    int status = -1;
    // The command is one line of shell text, so both paths are quoted in case the temporary folder
    // has spaces or special characters in its name.
    const std::string output = NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " +
                                                                NmTestSupport::ShellQuoted(temp / "script.py") + " " +
                                                                NmTestSupport::ShellQuoted(temp / "input"),
                                                            &status);
    // A failed run is reported together with its output but does not stop the helper, and the
    // caller still gets the text.
    EXPECT_EQ(0, status) << output;
    return output;
}

// The events of that number the sink kept, in order.
inline std::vector<SmEvent> EventsNumbered(NmBankCacheTest::CmRecordingSink& sink, uint32_t number)
{
    std::vector<SmEvent> events;
    for (const SmEvent& event : sink.Events())
        if (event.m_eventId == number)
            events.push_back(event);
    return events;
}

// A bank at a path, with the limits, archive link, schedule and run times the test gives it.
class CmScriptedBank : public CmStubStorageBank
{
public:
    // Banks made without an id all answer "storage-id", so a test that tells banks apart by GetId
    // must pass its own.
    explicit CmScriptedBank(std::string path, std::string id = "storage-id")
        : m_path(std::move(path))
        , m_id(std::move(id))
    {
        m_link.m_ownDirectory = NmFile::CmDirectory(m_path);
    }

    bool IsSameDirectory(const NmFile::CmDirectory& directory) override
    {
        // Paths are compared without regard to case: "/banks/Live" and "/banks/live" count as the
        // same directory.
        return NmCommon::CompareUtf8NoCase(directory.GetPath(), m_path) == 0;
    }
    bool ConflictsWith(const NmFile::CmDirectory& directory, const std::optional<std::string>&) override
    {
        // The id is ignored here, so two banks conflict by path alone.
        return IsSameDirectory(directory);
    }
    // Only the same directory overlaps. A folder inside the bank's own, such as "/banks/live/sub"
    // for "/banks/live", does not.
    bool OverlapsDirectory(const NmFile::CmDirectory& directory) override { return IsSameDirectory(directory); }
    uint64_t GetDiskAvailableSpace() override { return m_free; }
    NmFile::CmDirectory GetDirectory() override { return NmFile::CmDirectory(m_path); }
    std::string GetPath() override { return m_path; }
    std::string GetId() override { return m_id; }
    uint64_t GetMaxSize() override { return m_maxSize; }
    uint64_t GetUsedSpace() override { return m_used; }
    NmTimeStamp::CmTimeSpan GetMaxAge() override { return m_maxAge; }
    NmTimeStamp::CmTimeSpan GetArchiveSpan() override { return m_archiveAge; }
    SmBankArchiveLink GetArchiveLink() override
    {
        // The link is copied under the lock, since SetTarget may replace the target while another
        // thread plans with it.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_link;
    }
    // Hands out a reference without the lock, so the schedule must not change once other threads
    // use the bank.
    const NmSchedule::CmSchedule& GetArchiveSchedule() override { return m_schedule; }
    CmTimeStamp GetNextScheduledRun() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nextRun;
    }
    void SetNextScheduledRun(const CmTimeStamp& time) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nextRun = time;
    }
    void SetLastSuccessfulArchiveRun(const CmTimeStamp& time) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The failure comes before the time is stored, so LastRuns lists only the runs that were
        // recorded successfully.
        if (m_failRecording)
            throw NmError::CmError("CmScriptedBank::SetLastSuccessfulArchiveRun",
                                   "Error setting last successful archive run of bank!");
        m_lastRuns.push_back(time);
    }

    void SetTarget(const std::string& target, bool prune = false, uint64_t thinningTicks = 0)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_link.m_linkedDirectory = NmFile::CmDirectory(target);
        // Both settings are overwritten each time: calling SetTarget again with just a path turns
        // prune off and sets the thinning back to 0.
        m_link.m_flag = prune;
        m_link.m_value = thinningTicks;
    }
    std::vector<CmTimeStamp> LastRuns()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastRuns;
    }

    const std::string m_path;
    const std::string m_id;
    // Set before the bank is used.
    uint64_t m_free = 0;
    uint64_t m_maxSize = 0;
    uint64_t m_used = 0;
    CmTimeSpan m_maxAge;
    CmTimeSpan m_archiveAge;
    NmSchedule::CmSchedule m_schedule;
    bool m_failRecording = false;

private:
    // Guards the link, the next run and the list of last runs, which may change while the bank is
    // in use.
    std::mutex m_mutex;
    SmBankArchiveLink m_link;
    CmTimeStamp m_nextRun;
    std::vector<CmTimeStamp> m_lastRuns;
};

// A scripted bank put in service at a new folder of that path.
inline CmScriptedBank& AttachScriptedBank(CmBankManager& bankManager, const std::string& path)
{
    std::filesystem::create_directories(path);
    auto bank = std::make_unique<CmScriptedBank>(path);
    // The reference is taken before the pointer is moved away. The manager owns the bank
    // afterwards, so the reference must not be used once the bank has left it.
    CmScriptedBank& attached = *bank;
    // The path also serves as the id of the reservation, which keeps several attached banks apart
    // although their GetId answers are equal.
    bankManager.ReserveBankForAdd(path, path)->Commit(std::move(bank));
    return attached;
}

// The archives of all master tables by bank, selected by the register's own walk, and the live
// tables that exist. Records the banks that the selection was asked about, in order.
class CmScriptedArchives : public ImDatabaseArchives
{
public:
    std::shared_ptr<CmScriptedTable> Add(ImStorageBank& bank, const std::string& name, const std::string& source,
                                         const CmTimeStamp& begin, uint64_t size, bool locked = false)
    {
        auto table = std::make_shared<CmScriptedTable>();
        table->name = name;
        table->archiveSource = source;
        table->beginTime = begin;
        table->size = size;
        table->stickerFlag = locked;
        // The table is filled in completely before the lock is taken, so other threads never meet
        // a half-set archive.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_banks[GetBankIdentity(bank)].emplace(begin, table);
        // Adding an archive also makes its source a live table. RemoveLiveTable therefore has to
        // come after the last Add for that source, or the name is back.
        m_liveTables.insert(source);
        return table;
    }
    void RemoveLiveTable(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_liveTables.erase(name);
    }
    std::vector<uint64_t> AskedBanks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }

    CmTimeStamp GetEarliestArchiveTimeInBank(uint64_t bank, const CmTimeStamp& defaultTime) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_banks.find(bank);
        // The tables are ordered by begin, so the first key is the earliest time: with begins of
        // 300 and 100 it is 100. An unknown bank and one without archives both give the default.
        return found == m_banks.end() || found->second.empty() ? defaultTime : found->second.begin()->first;
    }
    void SelectArchivesOfBank(uint64_t bank, uint64_t sizeLimit, const CmTimeStamp& timeLimit, infos_t& selected,
                              CmArchiveFilter* filter) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The bank is noted before the selection runs, so it appears even if nothing is selected,
        // and once for each request. The other queries leave no trace here.
        m_asked.push_back(bank);
        selected.clear();
        // Indexing creates an empty entry for a bank not seen before, which the other queries
        // treat like a bank without archives.
        TableArchives::SelectArchivesToRemove(m_banks[bank], sizeLimit, timeLimit, selected, filter);
    }
    void GetArchivesOfBankOlderThan(uint64_t bank, infos_t& archives, const CmTimeSpan& age) override
    {
        // The begin of an archive decides, not its end. With an age of one hour, an archive that
        // began two hours ago is listed and one that began 30 minutes ago is not. The list is
        // added to and not cleared first, unlike in SelectArchivesOfBank.
        const CmTimeStamp limit = Now() - age;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [begin, table] : m_banks[bank])
            if (begin < limit)
                archives.push_back({table->GetName(), table->GetArchiveSource(), begin, table->GetSizeUnlocked()});
    }
    bool LiveTableExists(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_liveTables.count(name) > 0;
    }

private:
    std::mutex m_mutex;
    std::map<uint64_t, TableArchives::bank_tables_t> m_banks;
    std::set<std::string> m_liveTables;
    std::vector<uint64_t> m_asked;
};

// One queued task: "delete", "high", "low" or "move" (the queue without a duplicate check).
struct SmQueuedTask
{
    // Tells which of the two data members below is filled; the other keeps its default values.
    std::string m_queue;
    IArchiveTaskQueue::ArchiveTaskData m_archive;
    IDeleteTaskQueue::SmDeleteTaskData m_deletion;

    const std::string& TableName() const
    {
        // The reference points into this task, so it must not outlive the task, which matters when
        // the task comes from a temporary copy of the list.
        return m_queue == "delete" ? m_deletion.m_tableName : m_archive.m_tableName;
    }
    const SmEvent& Begun() const { return m_queue == "delete" ? m_deletion.m_beginEvent : m_archive.m_beginEvent; }
};

// Keeps every task in the order it came; archive queues refuse the tables named in m_refused.
class CmRecordingTaskManager : public ImArchiveTaskManager
{
public:
    bool CreateArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task) override { return Keep("move", task); }
    // Leaves the caller's list as it is: no progress is reported.
    void GetArchiveProgressInfo(std::list<SmArchiveProgressInfo>&, ImBankTextLookup&) override {}
    void CreateDeleteTask(const IDeleteTaskQueue::SmDeleteTaskData& task) override
    {
        {
            // The lock ends with this inner block, before the callback runs. A callback may then
            // call Tasks() or Summary(), which would otherwise lock the same mutex twice.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back({"delete", {}, task});
        }
        if (m_onTask)
            m_onTask();
    }
    bool CreateHighPriorityArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task) override
    {
        return Keep("high", task);
    }
    bool CreateLowPriorityArchiveTask(const IArchiveTaskQueue::ArchiveTaskData& task) override
    {
        return Keep("low", task);
    }
    // Answers from the same names that the archive queues refuse, so both views agree. Deletions
    // are kept even for these tables.
    bool IsTableBeingArchived(const std::string& tableName) override { return m_refused.count(tableName) > 0; }

    std::vector<SmQueuedTask> Tasks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tasks;
    }
    // "queue table" per task, in order.
    std::vector<std::string> Summary()
    {
        std::vector<std::string> summary;
        for (const SmQueuedTask& task : Tasks())
            summary.push_back(task.m_queue + " " + task.TableName());
        return summary;
    }

    // Set before the manager is used.
    std::set<std::string> m_refused;
    // Called after each task is kept.
    std::function<void()> m_onTask;

private:
    bool Keep(const char* queue, const IArchiveTaskQueue::ArchiveTaskData& task)
    {
        // A refused task leaves no record and does not trigger m_onTask; the caller learns of it
        // only from the false result.
        if (m_refused.count(task.m_tableName) > 0)
            return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back({queue, task, {}});
        }
        if (m_onTask)
            m_onTask();
        return true;
    }

    std::mutex m_mutex;
    std::vector<SmQueuedTask> m_tasks;
};
// Records what the scheduler asks of the archiver and answers as the test says.
class CmRecordingArchiver : public IDatabaseArchiver
{
public:
    bool ApplyStorageLimits(const banks_t& banks) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Two banks give "limits 2". The banks themselves are kept apart from the text, and only
        // those of the latest call.
        m_calls.push_back("limits " + std::to_string(banks.size()));
        m_banks = banks;
        return m_interrupted;
    }
    bool ArchiveBank(ImStorageBank& sourceBank, const CmTimeSpan& archiveAge) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("archive " + sourceBank.GetPath() + " " + archiveAge.GetAsString());
        return m_accepted;
    }
    void MoveTable(const NmFile::CmDirectory&, const std::string& tableName, const NmFile::CmDirectory&,
                   const std::string&, const std::string&, uint64_t) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the table name is noted, so a test cannot check the directories of a move through
        // Calls().
        m_calls.push_back("move " + tableName);
    }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    banks_t Banks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_banks;
    }

    // Set before the archiver is used.
    bool m_interrupted = false;
    // By default archive runs are accepted and limit passes report no interruption; a test changes
    // these to see how the scheduler reacts.
    bool m_accepted = true;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    banks_t m_banks;
};
} // namespace NmDatabase::NmArchivingTest
