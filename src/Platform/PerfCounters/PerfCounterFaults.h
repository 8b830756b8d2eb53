#pragma once

#include "Platform/Seam/SeamScope.h"

#include <cstdint>

// The test seam of the performance counters: each provider and consumer call can be made to fail with a code
// of the test's choice, so the callers' failure paths run. Safe to use from any thread; with
// nothing injected a call costs one atomic load.
namespace NmPlatform
{
enum class EmPerfCall : uint32_t
{
    StartProvider,
    SetCounterSetInfo,
    CreateInstance,
    SetULongCounterValue,
    DeleteInstance,
    StopProvider,
    OpenQueryHandle,
    AddCounters,
    QueryCounterData,
    DeleteCounters,
    CloseQueryHandle,
};

class CmPerfCounterFaults
{
public:
    // After `skip` calls that go ahead, the next `count` calls of `call` fail with the system
    // error `code` and change nothing.
    static void Inject(EmPerfCall call, uint32_t code, uint32_t count = 1, uint32_t skip = 0);
    // Forgets every fault.
    static void Clear();

    // Used by the stand-in: builds the seam's state when it does not exist yet, consuming nothing.
    static void Initialize();
    // Used by the stand-in: the code the call is to fail with (one pending failure is used up),
    // or 0 when it is to go ahead.
    static uint32_t Take(EmPerfCall call);
};

using CmPerfCounterFaultScope = CmSeamScope<CmPerfCounterFaults>;
} // namespace NmPlatform
