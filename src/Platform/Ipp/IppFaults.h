#pragma once

#include "Platform/Ipp/IppTypes.h"
#include "Platform/Seam/SeamScope.h"

#include <cstdint>

// The test seam of the primitives layer: start-up can be made to report a status or another
// processor's code path, allocations can be made to fail, and the layer counts its allocations
// and the image bytes it copies. Safe to use from any thread; with nothing injected a call costs
// one atomic load.
namespace NmPlatform
{
class CmIppFaults
{
public:
    // The status ippInit returns (ippStsNoErr unless injected).
    static void InjectStartupStatus(IppStatus status);
    // The code path ippInit selects: "px" (the default), "y8" (SSE4.2), "e9" (AVX), "l9" or "h9"
    // (AVX2); an unknown tag selects "px".
    static void InjectCodePath(const char* tag);
    // The next `count` allocations of ippMalloc, ippsMalloc_8u and ippsMalloc_16s return null.
    static void InjectAllocationFailures(int count);
    // The next `count` calls of the deinterlacing filter return `status` and write nothing.
    static void InjectDeinterlaceStatus(IppStatus status, int count);
    // Back to the defaults, with the generic code path in use.
    static void Clear();

    // Successful ippMalloc, ippsMalloc_8u and ippsMalloc_16s calls so far.
    static uint64_t AllocationCount();
    // Bytes moved by ippsCopy_8u and ippiCopy_8u_C1R so far (pixel copies of image memory).
    static uint64_t CopiedByteCount();
};

using CmIppFaultScope = CmSeamScope<CmIppFaults>;
} // namespace NmPlatform
