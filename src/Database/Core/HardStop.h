#pragma once

#include "Platform/Seam/SeamScope.h"

#include <atomic>
#include <string>

// The end of the process when going on would damage stored data (a corrupt file system under a
// bank, for instance). The message goes to the debugger output and the standard error stream,
// then the process ends by fail-fast: no unwinding, no destructors.
namespace NmDatabase
{
[[noreturn]] void HardStop(const std::string& message);

// The test seam of the hard stop: while injected, HardStop throws CmDatabaseError (type 0) with
// its message instead of ending the process, so the paths that lead to it can run in a test.
// With nothing injected a hard stop costs one atomic load more.
class CmHardStopFaults
{
public:
    static void Inject();
    static void Clear();
    static bool IsInjected();

private:
    static std::atomic<bool> s_injected;
};

// Hard stops throw for as long as the scope lasts.
using CmHardStopFaultScope = NmPlatform::CmSeamScope<CmHardStopFaults, NmPlatform::EmSeamStart::Inject>;
} // namespace NmDatabase
