#pragma once

#include "Platform/Seam/SeamScope.h"
#include "Platform/Window/Window.h"

#include <cstdint>

// The test seam of the window stand-in: session changes as the system would post them, and
// windows that cannot be created. Safe from any thread.
namespace NmPlatform
{
class CmWindowFaults
{
public:
    // Posts WM_WTSSESSION_CHANGE with `event` (WTS_...) to every window registered for session
    // notifications; each window's thread receives it when it dispatches.
    static void InjectSessionChange(WPARAM event);
    // The next `count` calls of CreateWindowExA return null with ERROR_NOT_ENOUGH_MEMORY.
    static void InjectCreateWindowFailure(uint32_t count = 1);
    // Whether the process runs in a remote desktop session, for GetSystemMetrics.
    static void InjectRemoteSession(bool remote);
    // No failures pending, no message waiting on any thread, a local session.
    static void Clear();

    // Windows alive, and those of them registered for session notifications.
    static uint64_t LiveWindowCount();
    static uint64_t SessionWindowCount();
};

using CmWindowFaultScope = CmSeamScope<CmWindowFaults>;
} // namespace NmPlatform
