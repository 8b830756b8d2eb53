#pragma once

#include "Platform/Seam/SeamScope.h"

#include <cstdint>

// The test seam of the processor times: a test gives GetSystemTimes the times of its choice, so a
// load is what the test says, or makes the call fail. Safe to use from any thread; with nothing
// injected a call costs one atomic load.
namespace NmPlatform
{
struct SmSystemTimes
{
    uint64_t idle = 0;   // 100-ns units
    uint64_t kernel = 0; // idle included
    uint64_t user = 0;
};

class CmSystemTimesFaults
{
public:
    // The times every later call answers, until replaced or cleared.
    static void Inject(const SmSystemTimes& times);
    // After `skip` calls that go ahead, the next `count` calls fail with the system error `code`.
    static void InjectFailure(uint32_t code, uint32_t count = 1, uint32_t skip = 0);
    // Back to the system's times, with no failure to come.
    static void Clear();

    // Used by the stand-in: builds the seam's state when it does not exist yet, consuming nothing.
    static void Initialize();
    // Used by the stand-in: the code the call is to fail with (one pending failure is used up),
    // or 0 when it is to go ahead.
    static uint32_t TakeFailure();
    // True with the injected times in `times`.
    static bool GetInjected(SmSystemTimes& times);
};

using CmSystemTimesFaultScope = CmSeamScope<CmSystemTimesFaults>;
} // namespace NmPlatform
