#pragma once

#include "Platform/Ipp/IppTypes.h"

#include <atomic>
#include <cstdint>

// The seam's state, shared by the start-up, memory and copy files of the layer. Constant
// initialised, so it is usable while the library's globals are constructed.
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
extern std::atomic<int> g_failingAllocations;
extern std::atomic<uint64_t> g_allocationCount;
extern std::atomic<uint64_t> g_copiedBytes;
extern std::atomic<IppStatus> g_deinterlaceStatus;
extern std::atomic<int> g_deinterlaceFailures;

// The status the next deinterlacing call is to return instead of filtering, or ippStsNoErr.
inline IppStatus TakeInjectedDeinterlaceStatus()
{
    int pending = g_deinterlaceFailures.load();
    while (pending > 0 && !g_deinterlaceFailures.compare_exchange_weak(pending, pending - 1))
    {
    }
    return pending > 0 ? g_deinterlaceStatus.load() : ippStsNoErr;
}

inline void CountCopiedBytes(uint64_t bytes)
{
    g_copiedBytes.fetch_add(bytes, std::memory_order_relaxed);
}
} // namespace NmPlatform::NmIppDetail
