#pragma once

#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Tasks/BackgroundProgress.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/ThreadQueue.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace NmDatabase
{
// The database's table directories waiting for the repair thread, with the progress of the
// current batch (the repairs from the first path taken after the queue was empty until it is
// empty again). One consumer runs RunRepairs; any thread may add, ask and cancel. The counters
// lock is taken before the queue's own; nobody waits for room while holding it, so the repair
// thread can always count its work and drain the queue.
class RepairQueue : public SmRepairInfo
{
public:
    using repair_t = std::function<void(const std::string& path, SmRepairInfo& info)>;

    explicit RepairQueue(uint64_t capacity);

    // Each path is counted when it is queued; a full queue is retried every 10 ms. After Cancel
    // the paths are queued without waiting (a full queue drops them) so that CancelAndCollect
    // still finds them.
    void AddTables(const std::vector<std::string>& paths);
    void Cancel();
    // The paths still waiting, by parent directory (the part before the last "/" or "\").
    std::map<std::string, std::set<std::string>> CancelAndCollect();
    SmRepairProgress GetProgress();
    bool HasPendingRepairs();
    // Repairs until Cancel. A failed repair is dropped, or after Cancel put back for collection.
    void RunRepairs(std::function<void()> batchStart, std::function<void()> batchEnd, repair_t repair);

private:
    NmThread::CmThreadQueue<std::string> m_queue;
    NmThread::CmCriticalSection m_countersLock;
    uint64_t m_done = 0;
    uint64_t m_total = 0;
    NmTimeStamp::CmTimeStamp m_batchStart;
};
} // namespace NmDatabase
