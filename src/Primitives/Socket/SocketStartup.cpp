/*
 * Keeps an atomic count of socket-layer starts, raised and lowered by the two functions below.
 */
#include "Primitives/Socket/SocketStartup.h"

#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <atomic>

namespace NmSocket
{
namespace
{
std::atomic<int> g_startups{0};
}

void InitializeSockets()
{
    g_startups.fetch_add(1);
}

void DeinitializeSockets()
{
    int count = g_startups.load();
    do
    {
        // Checked again after each failed exchange, which reloads count, so racing ends cannot
        // take the total below zero.
        if (count <= 0)
        {
            NmPlatform::SetLastError(10093); // WSANOTINITIALISED
            throw NmError::CmError(QM_LOCATION, "Error deinitializing windows sockets!");
        }
    } while (!g_startups.compare_exchange_weak(count, count - 1));
}

int GetSocketStartupCount()
{
    return g_startups.load();
}
} // namespace NmSocket
