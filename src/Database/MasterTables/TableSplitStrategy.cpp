/*
 * Decides when a live table is split and how many splits run at once. A coordinator is chosen by
 * the strategy number and hands out strategies; the serializing ones share its slots. Such a
 * strategy asks for a slot, runs the split and gives the slot back, or remembers the split for a
 * later call. A table at twice its limits goes past the slots.
 */
#include "Database/MasterTables/TableSplitStrategy.h"

#include "Database/Core/ITable.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace NmDatabase
{
namespace
{
constexpr const char* MaximumConcurrentKey = "maxconcurrent";

// Twice a limit, kept at the largest value rather than wrapping to a small one.
uint64_t Twice(uint64_t limit)
{
    // 0 stays 0, so a limit that is off stays off when doubled. A wrapped value would be a tiny
    // limit that splits nearly every table.
    return limit > std::numeric_limits<uint64_t>::max() / 2 ? std::numeric_limits<uint64_t>::max() : limit * 2;
}
} // namespace

bool IsTableSplitDue(NmInterface::ImTable& table, uint64_t sizeLimit, const NmTimeStamp::CmTimeSpan& timeLimit)
{
    if (!table.HasRecords())
        return false;
    if (sizeLimit != 0 && table.GetSize() >= sizeLimit)
        return true;
    // A zero time limit must end here, since any duration would reach it.
    if (timeLimit == NmTimeStamp::CmTimeSpan())
        return false;
    return table.GetDuration() >= timeLimit;
}

std::shared_ptr<ITableSplitCoordinator> CreateTableSplitCoordinator(const SmTableSplitSettings& settings)
{
    switch (settings.m_strategy)
    {
    case 0: return std::make_shared<NoSpreadTableSplitCoordinator>();
    case 1: return std::make_shared<SerializeTableSplitCoordinator>(settings);
    default: throw std::logic_error("Unknown strategy");
    }
}

void NoSpreadTableSplitStrategy::HandleSplit(NmInterface::ImTable* table, bool splitWanted, split_t split)
{
    if (splitWanted)
        split(table);
}

std::shared_ptr<ITableSplitStrategy> NoSpreadTableSplitCoordinator::CreateStrategy()
{
    return std::make_shared<NoSpreadTableSplitStrategy>();
}

// The slots are sized from the parameter because m_settings is declared later and is not yet
// constructed at that point. Their number never changes, so pointers to them stay valid.
SerializeTableSplitCoordinator::SerializeTableSplitCoordinator(const SmTableSplitSettings& settings)
    : m_slots(ReadMaximumConcurrent(settings))
    , m_settings(settings)
{
}

uint16_t SerializeTableSplitCoordinator::ReadMaximumConcurrent(const SmTableSplitSettings& settings)
{
    uint16_t result = 1;
    for (const auto& [key, value] : settings.m_options)
    {
        if (key != MaximumConcurrentKey)
            continue;
        try
        {
            // The cast keeps the low 16 bits: "70000" gives 70000 - 65536 = 4464 and "-1" gives
            // 65535. "0" gives no slots at all.
            result = static_cast<uint16_t>(std::stoi(value));
        }
        catch (const std::logic_error&)
        {
            // No digits, or a number beyond a 32-bit integer: one slot.
            result = 1;
        }
    }
    return result;
}

std::shared_ptr<ITableSplitStrategy> SerializeTableSplitCoordinator::CreateStrategy()
{
    return std::make_shared<SerializeTableSplitStrategy>(this, m_settings);
}

SerializeTableSplitCoordinator::slot_t SerializeTableSplitCoordinator::RequestSlot()
{
    // The lock makes finding a free byte and taking it one step among requesters; otherwise two
    // could take the same slot.
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (std::atomic<uint8_t>& slot : m_slots)
    {
        if (slot.load() == 0)
        {
            slot.exchange(1);
            return {true, &slot};
        }
    }
    return {false, &m_spare};
}

void SerializeTableSplitCoordinator::ReleaseSlot(const slot_t& slot)
{
    // The spare byte was never taken, so there is nothing to give back.
    if (slot.first)
        slot.second->store(0);
}

SerializeTableSplitStrategy::SerializeTableSplitStrategy(SerializeTableSplitCoordinator* coordinator,
                                                         const SmTableSplitSettings& settings)
    : m_coordinator(coordinator)
    , m_settings(settings)
{
}

void SerializeTableSplitStrategy::HandleSplit(NmInterface::ImTable* table, bool splitWanted, split_t split)
{
    // Limits are looked at only for a wanted split; a mere retry needs a slot.
    if (splitWanted &&
        IsTableSplitDue(*table, Twice(m_settings.m_sizeLimit), m_settings.m_timeLimit + m_settings.m_timeLimit))
    {
        m_pending = 0;
        split(table);
        return;
    }
    if (!splitWanted && m_pending == 0)
        return;
    const SerializeTableSplitCoordinator::slot_t slot = m_coordinator->RequestSlot();
    if (!slot.first)
    {
        ++m_pending;
        return;
    }
    // Cleared before the split runs, so a split that throws is not retried unless wanted again.
    m_pending = 0;
    try
    {
        split(table);
    }
    catch (...)
    {
        SerializeTableSplitCoordinator::ReleaseSlot(slot);
        throw;
    }
    SerializeTableSplitCoordinator::ReleaseSlot(slot);
}
} // namespace NmDatabase
