#pragma once

#include "Platform/Ipp/IppTypes.h"

// Test seam of the primitives: makes start-up report a status or another processor's code path,
// and makes allocations fail. Safe to call from any thread; tests reset it when done.
namespace NmPlatform
{
// The status ippInit returns (ippStsNoErr by default).
void SetIppStartupStatus(IppStatus status);
// The code path ippInit selects: "px" (default), "y8" (SSE4.2), "e9" (AVX), "l9" or "h9" (AVX2).
void SetIppDetectedCodePath(const char* tag);
// The next `count` allocations of ippMalloc and ippsMalloc_8u return null.
void FailNextIppAllocations(int count);
// Number of successful ippMalloc and ippsMalloc_8u calls so far.
uint64_t GetIppAllocationCount();
// Bytes moved by ippsCopy_8u and ippiCopy_8u_C1R so far (pixel copies of image memory).
uint64_t GetIppCopiedByteCount();
// Back to the defaults, with the generic code path in use.
void ResetIppTestSeam();
} // namespace NmPlatform
