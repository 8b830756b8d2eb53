#include "Database/ColumnStore/KeptStreams.h"

#include "Primitives/Process/Process.h"

#include <atomic>

namespace NmDatabase
{
namespace
{
// The rest stays for what the process opens otherwise: sockets, logs, other files.
constexpr int64_t ShareOfDescriptorLimit = 8;

std::atomic<int64_t>& Room()
{
    static std::atomic<int64_t> room{NmProcess::CmProcess::GetUpperFileHandlesLimit() / ShareOfDescriptorLimit};
    return room;
}
} // namespace

bool TakeKeptStreamRoom()
{
    std::atomic<int64_t>& room = Room();
    int64_t left = room.load(std::memory_order_relaxed);
    while (left > 0)
        if (room.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return true;
    return false;
}

void ReturnKeptStreamRoom()
{
    Room().fetch_add(1, std::memory_order_relaxed);
}
} // namespace NmDatabase
