#include "Toolkits/MetadataSearch/Pipeline/QueryGroup.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <iterator>
#include <limits>

namespace NmToolkit
{
namespace
{
constexpr int64_t EndTime = std::numeric_limits<int64_t>::max();
}

CmQueryGroup::CmQueryGroup(std::shared_ptr<ResultQueue> output, uint32_t maximumResults)
    : m_maximumResults(maximumResults)
    , m_output(std::move(output))
{
}

void CmQueryGroup::AddTransformer(std::shared_ptr<ImDataTransformer> transformer)
{
    m_chain.push_back(std::move(transformer));
}

void CmQueryGroup::JoinGroup(const std::string& taskId)
{
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (!m_queues.try_emplace(taskId).second)
        throw NmError::CmError(QM_LOCATION,
                               "Failed to join query group. Specified task id is already part of the group!");
}

bool CmQueryGroup::EnqueueData(const std::string& taskId, std::shared_ptr<ImData> item)
{
    return EnqueueData(taskId, DataList{std::move(item)});
}

bool CmQueryGroup::EnqueueData(const std::string& taskId, DataList items)
{
    uint64_t ticket = 0;
    const DataList batch =
        Queue(taskId, std::move(items), "Failed to enqueue data. Specified task id does not belong to group!", ticket);
    return HandOver(batch, ticket, true);
}

void CmQueryGroup::LeaveGroup(const std::string& taskId)
{
    uint64_t ticket = 0;
    const DataList batch = Queue(taskId, DataList{nullptr},
                                 "Failed to leave query group. Specified task id does not belong to group!", ticket);
    HandOver(batch, ticket, false);
}

DataList CmQueryGroup::Queue(const std::string& taskId, DataList items, const char* unknownText, uint64_t& ticket)
{
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto queue = m_queues.find(taskId);
    if (queue == m_queues.end())
        throw NmError::CmError(QM_LOCATION, unknownText);
    TaskQueue& entries = queue->second;
    for (auto& item : items)
    {
        const int64_t time = item ? item->GetBeginTimeStamp() : EndTime;
        auto place = entries.end();
        while (place != entries.begin() && std::prev(place)->first > time)
            --place;
        entries.emplace(place, time, std::move(item));
    }

    DataList batch = Merge();
    for (const auto& transformer : m_chain)
        batch = transformer->Transform(std::move(batch));
    for (auto next = batch.begin(); next != batch.end(); ++next)
        if (++m_resultCount > m_maximumResults)
        {
            *next = nullptr;
            batch.erase(std::next(next), batch.end());
            break;
        }
    ticket = m_nextTicket++;
    return batch;
}

DataList CmQueryGroup::Merge()
{
    DataList batch;
    for (;;)
    {
        TaskQueue* earliest = nullptr;
        for (auto& [id, queue] : m_queues)
        {
            if (queue.empty())
                return batch;
            if (earliest == nullptr || queue.begin()->first < earliest->begin()->first)
                earliest = &queue;
        }
        if (earliest == nullptr)
            return batch;
        if (!earliest->begin()->second)
        {
            // Every task has left and everything before is out; the end marker stays queued.
            batch.push_back(nullptr);
            return batch;
        }
        batch.push_back(std::move(earliest->front().second));
        earliest->pop_front();
    }
}

bool CmQueryGroup::HandOver(const DataList& batch, uint64_t ticket, bool stopAtEnd)
{
    // Batches go over in the order the merge released them, or a full queue would let a later
    // batch overtake an earlier one that waits for room.
    if (m_turn.load(std::memory_order_acquire) != ticket)
    {
        std::unique_lock<std::mutex> turn(m_turnLock);
        ++m_waiting;
        m_turnChanged.wait(turn, [&] { return m_turn.load(std::memory_order_relaxed) == ticket; });
        --m_waiting;
    }
    // Only the last item of a batch can be an end marker.
    const bool goOn = m_output->EnqueueBlocking(batch.begin(), batch.end()) == batch.size() &&
                      !(stopAtEnd && !batch.empty() && !batch.back());
    bool wake = false;
    {
        const std::lock_guard<std::mutex> turn(m_turnLock);
        m_turn.store(ticket + 1, std::memory_order_release);
        wake = m_waiting != 0;
    }
    if (wake)
        m_turnChanged.notify_all();
    return goOn;
}
} // namespace NmToolkit
