/*
 * Stands in for the database when the task queues are tested: it records the calls it gets and
 * lets a test steer how they go. An archive run of a chosen table stops in the middle and
 * announces that it is held, and the test thread waits for that before it looks at the queue. Each
 * recorder guards its state with one mutex and signals changes through one condition variable, so
 * worker threads and the test thread can share it. Two small builders supply task data with
 * default banks.
 */
#pragma once

#include "Database/Tasks/BackgroundWork.h"
#include "Database/Tasks/TaskQueueInterfaces.h"
#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Recording stand-ins for the database faces the task queues and monitors call.
namespace NmArchiveTest
{
// The defaults put tasks into one common session; a test passes other banks when it wants a second
// one.
inline NmDatabase::IArchiveTaskQueue::ArchiveTaskData Task(const std::string& table, const std::string& source = "/a",
                                                           const std::string& destination = "/b")
{
    NmDatabase::IArchiveTaskQueue::ArchiveTaskData task;
    task.m_tableName = table;
    task.m_sourceBank = NmFile::CmDirectory(source);
    task.m_destinationBank = NmFile::CmDirectory(destination);
    return task;
}

// Records the calls; archive runs of the tables named in `holds` wait at 50 % until released.
class CmRecordingExecution : public NmDatabase::IArchivingExecution
{
public:
    virtual ~CmRecordingExecution() = default;

    void ArchivingBegun(const NmFile::CmDirectory& source, const NmFile::CmDirectory& destination) override
    {
        Record("begun " + source.GetPath() + " " + destination.GetPath());
    }
    void ArchivingCompleted(const NmFile::CmDirectory& source, const NmFile::CmDirectory& destination) override
    {
        Record("completed " + source.GetPath() + " " + destination.GetPath());
    }
    void ArchiveTable(NmDatabase::ImArchiveProgressCallback& progress,
                      const NmDatabase::IArchiveTaskQueue::ArchiveTaskData& task) override
    {
        progress.Begin();
        // Recorded before the lock below is taken: Record locks the same mutex, which must not be
        // locked twice by one thread.
        Record("archive " + task.m_tableName);
        std::unique_lock<std::mutex> lock(m_lock);
        // Looked up once, when the run gets here, so a test names its holds before it queues the
        // table.
        if (m_holds.count(task.m_tableName))
        {
            // The progress is set before the hold is announced, so a test that has seen the hold
            // can count on 50 %.
            progress.SetProgress(50);
            m_held.insert(task.m_tableName);
            m_changed.notify_all();
            // Waiting gives up the mutex, so the test thread can still call Release or read the
            // calls.
            m_changed.wait(lock, [&] { return m_released.count(task.m_tableName) > 0; });
            // Keeps the queue's answer after the hold; with several held runs, the last one to get
            // here decides.
            m_refusedAfterRelease = !progress.SetProgress(75);
        }
        if (m_holdsUntilCancelled.count(task.m_tableName))
        {
            m_held.insert(task.m_tableName);
            m_changed.notify_all();
            // Nothing signals this condition variable when a queue stops, so the loop looks at the
            // flag again about every millisecond.
            while (!progress.IsCancelled())
                m_changed.wait_for(lock, std::chrono::milliseconds(1));
            m_refusedAfterRelease = !progress.SetProgress(75);
        }
        // Reached by a cancelled run too: cancelling shows in the refused progress, not in an
        // exception.
        progress.Finish();
    }

    void Hold(const std::string& table)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_holds.insert(table);
    }
    // The run of `table` waits until its queue stops.
    void HoldUntilCancelled(const std::string& table)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_holdsUntilCancelled.insert(table);
    }
    void Release(const std::string& table)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The release is remembered, so it also works if it comes before the run is held, and
        // later runs of that table pass straight through.
        m_released.insert(table);
        m_changed.notify_all();
    }
    // Waits (at most ten seconds of real time) until the run of `table` is held.
    bool WaitUntilHeld(const std::string& table)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // False after the time limit, so a test fails instead of hanging. The set of held tables
        // is never emptied: after a release the answer stays true.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_held.count(table) > 0; });
    }
    // Waits until `count` calls have been recorded.
    bool WaitForCalls(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Counts begin, archive and completion calls alike, up to ten seconds. It waits for at
        // least this many, so a surplus shows only when the list is compared.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_calls.size() >= count; });
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A copy made under the lock; workers may go on recording while the test compares it.
        return m_calls;
    }
    bool RefusedAfterRelease()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_refusedAfterRelease;
    }

private:
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(call);
        m_changed.notify_all();
    }

    // Guards the members below. Every change a test can wait for is followed by a notification of
    // the condition variable.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    std::set<std::string> m_holds;
    std::set<std::string> m_holdsUntilCancelled;
    std::set<std::string> m_held;
    std::set<std::string> m_released;
    // Stays false as long as no held run has gone on, so a test first makes sure that one did.
    bool m_refusedAfterRelease = false;
};
// Counts deletions; the first `failures` throw.
class CmRecordingDeletion : public NmDatabase::IArchivingDeletion
{
public:
    explicit CmRecordingDeletion(int failures = 0)
        : m_failures(failures)
    {
    }
    virtual ~CmRecordingDeletion() = default;

    void DeleteTable(const NmDatabase::IDeleteTaskQueue::SmDeleteTaskData& task) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Recorded before a possible throw, so failed attempts count too. With one failure set,
        // two deletions of t1 leave two entries, although the first one threw.
        m_deleted.push_back(task.m_tableName);
        m_changed.notify_all();
        if (m_failures > 0)
        {
            --m_failures;
            // The guard releases the mutex as the exception leaves, so the next deletion can
            // enter.
            throw NmError::CmError("here", "deletion failed");
        }
    }
    bool WaitForDeletions(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_deleted.size() >= count; });
    }
    std::vector<std::string> Deleted()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_deleted;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_deleted;
    // The failures still to come; each one thrown lowers it, and at 0 deletions succeed.
    int m_failures;
};

// The bank is a plain path here, not a directory object as in an archive task.
inline NmDatabase::IDeleteTaskQueue::SmDeleteTaskData DeleteTask(const std::string& table,
                                                                 const std::string& bank = "/a")
{
    NmDatabase::IDeleteTaskQueue::SmDeleteTaskData task;
    task.m_tableName = table;
    task.m_bankPath = bank;
    return task;
}
} // namespace NmArchiveTest
