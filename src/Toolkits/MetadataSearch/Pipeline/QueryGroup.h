#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/ThreadQueue.h"
#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <deque>
#include <string>
#include <utility>

namespace NmToolkit
{
using ResultQueue = NmThread::CmThreadQueue<std::shared_ptr<ImData>>;

// The meeting point of the query tasks of one search: merges their results by begin time, passes
// the merged stream through the group's transformer chain, limits the number of results and hands
// them to the search's output queue. An item is released only once every joined task has
// something queued, so no task can still deliver an earlier one; the stream ends once every task
// has left, or once the limit is passed. The merge, the chain and the limit run under the group's
// lock; the hand-over to the output queue runs outside it, batch after batch in the order the
// merge released them, so that a task waiting on a full queue holds up no other task's merging.
// A batch goes into the queue in one operation, which wakes the reader once per round.
class CmQueryGroup
{
public:
    CmQueryGroup(std::shared_ptr<ResultQueue> output, uint32_t maximumResults);
    CmQueryGroup(const CmQueryGroup&) = delete;
    CmQueryGroup& operator=(const CmQueryGroup&) = delete;
    virtual ~CmQueryGroup() = default;

    // Appends to the chain; only before the tasks run.
    void AddTransformer(std::shared_ptr<ImDataTransformer> transformer);
    // Registers a task; every task joins before the first one runs. An id already registered:
    // NmError::CmError.
    void JoinGroup(const std::string& taskId);
    // Queues one result of the task (never the end marker) and hands on what became ready. False
    // tells the task to stop: the queue was cancelled or the stream has ended. An unknown id:
    // NmError::CmError.
    bool EnqueueData(const std::string& taskId, std::shared_ptr<ImData> item);
    // As EnqueueData for each of `items` in order (none of them the end marker), in one merge and
    // one hand-over, so that the reader is woken once for the lot.
    bool EnqueueData(const std::string& taskId, DataList items);
    // How many results a task gathers before it hands them over: what the output queue holds.
    size_t GetBatchSize() const { return static_cast<size_t>(m_output->GetCapacity()); }
    // Queues the task's end and hands on what became ready. An unknown id: NmError::CmError.
    void LeaveGroup(const std::string& taskId);
    // Cancels the output queue, so that a task waiting to hand results to a consumer that no
    // longer reads returns; the stream ends for its reader.
    void CancelOutput() { m_output->CancelBlocking(); }

private:
    // By time; equal times in arrival order. Results mostly come in time order, so an entry goes
    // to the back.
    using TaskQueue = std::deque<std::pair<int64_t, std::shared_ptr<ImData>>>;

    // Under the lock: queues the entry, then merges, transforms and limits what became ready.
    // `ticket` orders the batch's hand-over.
    DataList Queue(const std::string& taskId, DataList items, const char* unknownText, uint64_t& ticket);
    DataList Merge();
    // Hands the batch over after every earlier batch; false when the queue refused an item or,
    // with `stopAtEnd`, once an end marker went over.
    bool HandOver(const DataList& batch, uint64_t ticket, bool stopAtEnd);

    NmThread::CmCriticalSection m_lock;
    const uint32_t m_maximumResults;
    uint32_t m_resultCount = 0;
    std::map<std::string, TaskQueue> m_queues;
    std::list<std::shared_ptr<ImDataTransformer>> m_chain;
    std::shared_ptr<ResultQueue> m_output;
    uint64_t m_nextTicket = 0;

    // The ticket whose batch goes over now, and the hand-overs waiting for theirs.
    std::atomic<uint64_t> m_turn{0};
    std::mutex m_turnLock;
    std::condition_variable m_turnChanged;
    int m_waiting = 0;
};
} // namespace NmToolkit
