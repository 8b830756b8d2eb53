/*
 * Forwards the fault calls to one process-wide list, shared by tests that inject and counter calls
 * that take.
 */
#include "Platform/PerfCounters/PerfCounterFaults.h"

#include "Platform/Seam/FaultList.h"

namespace NmPlatform
{
namespace
{
CmFaultList<EmPerfCall>& Faults()
{
    // Built on first use, which C++ makes safe when several threads arrive together.
    static CmFaultList<EmPerfCall> faults;
    return faults;
}
} // namespace

void CmPerfCounterFaults::Inject(EmPerfCall call, uint32_t code, uint32_t count, uint32_t skip)
{
    Faults().Inject(call, code, count, skip);
}

void CmPerfCounterFaults::Clear()
{
    Faults().Clear();
}

void CmPerfCounterFaults::Initialize()
{
    Faults();
}

uint32_t CmPerfCounterFaults::Take(EmPerfCall call)
{
    // No pending fault becomes 0, which callers read as "go ahead".
    return Faults().Take(call).value_or(0);
}
} // namespace NmPlatform
