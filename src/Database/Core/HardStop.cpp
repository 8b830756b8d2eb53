/*
 * Ends the process after writing out a last message, or throws instead while a process-wide flag
 * is set.
 */
#include "Database/Core/HardStop.h"

#include "Database/Core/DatabaseError.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Process/Process.h"

#include <cstdio>

namespace NmDatabase
{
std::atomic<bool> CmHardStopFaults::s_injected{false};

void CmHardStopFaults::Inject()
{
    s_injected.store(true);
}

void CmHardStopFaults::Clear()
{
    s_injected.store(false);
}

bool CmHardStopFaults::IsInjected()
{
    return s_injected.load();
}

void HardStop(const std::string& message)
{
    // Tested before any output, so an injected stop leaves no message behind.
    if (CmHardStopFaults::IsInjected())
        throw CmDatabaseError("NmDatabase::HardStop", __LINE__, message);
    const std::string line = message + "\n";
    NmPlatform::OutputDebugStringA(line.c_str());
    std::fputs(line.c_str(), stderr);
    // Fail-fast runs no exit handlers that would flush the stream later.
    std::fflush(stderr);
    NmProcess::CmProcess::FailFast();
}
} // namespace NmDatabase
