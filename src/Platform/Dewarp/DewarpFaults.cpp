/*
 * Holds the process-wide record of injected failures, call counts and mesh size. Tests fill it
 * through the Inject calls and reset it with Clear; the camera reads it through Take and
 * MeshDensity.
 */
#include "Platform/Dewarp/DewarpFaults.h"

#include "Platform/Seam/FaultList.h"

#include <array>
#include <atomic>

namespace NmPlatform
{
namespace
{
constexpr uint32_t DefaultColumns = 32;
constexpr uint32_t DefaultRows = 24;

struct SmDewarpSeam
{
    CmFaultList<EmDewarpCall, unsigned int> faults;
    std::array<std::atomic<uint64_t>, static_cast<size_t>(EmDewarpCall::Count)> calls{};
    std::atomic<uint32_t> columns{DefaultColumns};
    std::atomic<uint32_t> rows{DefaultRows};
};

SmDewarpSeam& Seam()
{
    // Built on first use, which the language guards across threads, so no static initialisation
    // order matters.
    static SmDewarpSeam seam;
    return seam;
}
} // namespace

void CmDewarpFaults::Inject(EmDewarpCall call, unsigned int code, uint32_t count, uint32_t skip)
{
    Seam().faults.Inject(call, code, count, skip);
}

void CmDewarpFaults::InjectMeshDensity(uint32_t columns, uint32_t rows)
{
    Seam().columns = columns;
    Seam().rows = rows;
}

void CmDewarpFaults::Clear()
{
    SmDewarpSeam& seam = Seam();
    seam.faults.Clear();
    for (auto& count : seam.calls)
        count = 0;
    seam.columns = DefaultColumns;
    seam.rows = DefaultRows;
}

uint64_t CmDewarpFaults::CallCount(EmDewarpCall call)
{
    // Count marks the end of the array and has no slot, so it answers 0.
    return call < EmDewarpCall::Count ? Seam().calls[static_cast<size_t>(call)].load() : 0;
}

unsigned int CmDewarpFaults::Take(EmDewarpCall call)
{
    SmDewarpSeam& seam = Seam();
    // Counted before the fault lookup, so a call made to fail still counts.
    ++seam.calls[static_cast<size_t>(call)];
    return seam.faults.Take(call).value_or(0u);
}

void CmDewarpFaults::MeshDensity(uint32_t& columns, uint32_t& rows)
{
    columns = Seam().columns;
    rows = Seam().rows;
}
} // namespace NmPlatform
