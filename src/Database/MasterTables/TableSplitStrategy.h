#pragma once

#include "Database/Records/DatabaseConfiguration.h"

#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace NmDatabase
{
namespace NmInterface
{
class ImTable;
}

// Whether a live table should be split: it holds data and has reached the size limit or covers
// the time limit. A limit of 0 is no limit. The table's errors pass on.
bool IsTableSplitDue(NmInterface::ImTable& table, uint64_t sizeLimit, const NmTimeStamp::CmTimeSpan& timeLimit);

// Decides when one master table's live table is split. The live table handler asks on every
// checked batch; the strategy calls the split function at once, on a later call or not at all.
// One strategy belongs to one master table and is called by the threads writing to it, under
// the reservation of its name.
class ITableSplitStrategy
{
public:
    using split_t = std::function<void(NmInterface::ImTable*)>;

    // `split` is destroyed before the call returns, whether it ran or not. An error of the split
    // passes to the caller.
    virtual void HandleSplit(NmInterface::ImTable* table, bool splitWanted, split_t split) = 0;
    // Forgets a postponed split.
    virtual void ResetPending() = 0;

protected:
    ~ITableSplitStrategy() = default;
};

// Hands every master table its strategy. One per database; it must outlive its strategies.
class ITableSplitCoordinator
{
public:
    virtual ~ITableSplitCoordinator() = default;
    virtual std::shared_ptr<ITableSplitStrategy> CreateStrategy() = 0;
};

// Strategy 0 gives the no-spread coordinator, 1 the serialize coordinator; any other number is
// std::logic_error "Unknown strategy".
std::shared_ptr<ITableSplitCoordinator> CreateTableSplitCoordinator(const SmTableSplitSettings& settings);

// Splits whenever a split is wanted.
class NoSpreadTableSplitStrategy final : public ITableSplitStrategy
{
public:
    void HandleSplit(NmInterface::ImTable* table, bool splitWanted, split_t split) override;
    void ResetPending() override {}
};

class NoSpreadTableSplitCoordinator final : public ITableSplitCoordinator
{
public:
    std::shared_ptr<ITableSplitStrategy> CreateStrategy() override;
};

// Lets at most "maxconcurrent" splits run at once across all tables. A slot is searched under
// the lock; its byte is taken and given back atomically, so a split runs without the lock.
class SerializeTableSplitCoordinator final : public ITableSplitCoordinator
{
public:
    // A taken slot, or the spare byte when none was free.
    using slot_t = std::pair<bool, std::atomic<uint8_t>*>;

    explicit SerializeTableSplitCoordinator(const SmTableSplitSettings& settings);
    SerializeTableSplitCoordinator(const SerializeTableSplitCoordinator&) = delete;
    SerializeTableSplitCoordinator& operator=(const SerializeTableSplitCoordinator&) = delete;

    std::shared_ptr<ITableSplitStrategy> CreateStrategy() override;
    slot_t RequestSlot();
    static void ReleaseSlot(const slot_t& slot);
    size_t GetSlotCount() const { return m_slots.size(); }

    // The "maxconcurrent" option read as std::stoi reads it, its low 16 bits kept; 1 when it is
    // absent or has no number in range.
    static uint16_t ReadMaximumConcurrent(const SmTableSplitSettings& settings);

private:
    NmThread::CmCriticalSection m_lock;
    std::vector<std::atomic<uint8_t>> m_slots;
    std::atomic<uint8_t> m_spare{0};
    SmTableSplitSettings m_settings;
};

// Postpones a wanted split while every slot is busy and tries again on each later call; a table
// at twice its limits is split at once without a slot.
class SerializeTableSplitStrategy final : public ITableSplitStrategy
{
public:
    SerializeTableSplitStrategy(SerializeTableSplitCoordinator* coordinator, const SmTableSplitSettings& settings);

    void HandleSplit(NmInterface::ImTable* table, bool splitWanted, split_t split) override;
    void ResetPending() override { m_pending = 0; }
    uint32_t GetPendingCount() const { return m_pending; }

private:
    SerializeTableSplitCoordinator* m_coordinator;
    SmTableSplitSettings m_settings;
    uint32_t m_pending = 0;
};
} // namespace NmDatabase
