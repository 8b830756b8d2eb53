#pragma once

#include "Platform/Ipp/IppTypes.h"
#include "Platform/Seam/FaultList.h"

#include <atomic>
#include <cstdint>

// The seam's state, shared by the start-up, memory and copy files of the layer. The values are
// constant initialised and the failure list is made on first use, so both are usable while the
// library's globals are constructed.
namespace NmPlatform::NmIppDetail
{
struct SmCodePath
{
    const char* tag;
    const char* name;
};

extern const SmCodePath g_codePaths[];
extern const int g_codePathCount;

extern std::atomic<IppStatus> g_startupStatus;
extern std::atomic<int> g_detectedCodePath;
extern std::atomic<int> g_codePathInUse;
extern std::atomic<uint64_t> g_allocationCount;
extern std::atomic<uint64_t> g_copiedBytes;

// The calls the seam makes fail; the three allocating calls share one entry.
enum class EmIppCall
{
    Allocation,
    Deinterlace,
};

// Each injected failure with the status its call returns (an allocation returns null instead).
CmFaultList<EmIppCall, IppStatus>& InjectedFailures();

// Whether the next allocation is to return null.
inline bool TakeInjectedAllocationFailure()
{
    return InjectedFailures().Take(EmIppCall::Allocation).has_value();
}

// The status the next deinterlacing call is to return instead of filtering, or ippStsNoErr.
inline IppStatus TakeInjectedDeinterlaceStatus()
{
    return InjectedFailures().Take(EmIppCall::Deinterlace).value_or(ippStsNoErr);
}

inline void CountCopiedBytes(uint64_t bytes)
{
    g_copiedBytes.fetch_add(bytes, std::memory_order_relaxed);
}
} // namespace NmPlatform::NmIppDetail
