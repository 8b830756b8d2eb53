/*
 * Allocates aligned blocks and copies or fills arrays. Every allocator goes through one helper,
 * which applies injected failures and counts successes. The array calls check pointers before
 * lengths and write nothing when they return an error.
 */
#include "Platform/Ipp/IppMemory.h"

#include "Platform/Ipp/IppSeamState.h"

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace NmPlatform::NmIppDetail;

namespace
{
constexpr size_t kAlignment = 64;

void* Allocate(int length)
{
    if (length <= 0)
        return nullptr;
    // Asked only after the length check, so a rejected length does not use up an injected failure.
    if (TakeInjectedAllocationFailure())
        return nullptr;
    // aligned_alloc wants a multiple of the alignment.
    const size_t size = (static_cast<size_t>(length) + kAlignment - 1) / kAlignment * kAlignment;
    // Lengths 1 to 64 take 64 bytes, and 65 takes 128.
    void* block = std::aligned_alloc(kAlignment, size);
    if (block != nullptr)
        g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    return block;
}
} // namespace

void* ippMalloc(int length)
{
    return Allocate(length);
}

void ippFree(void* block)
{
    // A null block is allowed and does nothing; the allocation count is not lowered.
    std::free(block);
}

Ipp8u* ippsMalloc_8u(int length)
{
    return static_cast<Ipp8u*>(Allocate(length));
}

void ippsFree(void* block)
{
    std::free(block);
}

Ipp16s* ippsMalloc_16s(int length)
{
    // Keeps the doubling below within int: the largest accepted length, 1073741823, gives
    // 2147483646 bytes.
    if (length <= 0 || length > INT_MAX / 2)
        return nullptr;
    return static_cast<Ipp16s*>(Allocate(length * 2));
}

IppStatus ippsCopy_8u(const Ipp8u* src, Ipp8u* dst, int length)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (length <= 0)
        return ippStsSizeErr;
    // memmove keeps the result right when the ranges overlap.
    std::memmove(dst, src, static_cast<size_t>(length));
    CountCopiedBytes(static_cast<uint64_t>(length));
    return ippStsNoErr;
}

IppStatus ippsSet_8u(Ipp8u value, Ipp8u* dst, int length)
{
    if (dst == nullptr)
        return ippStsNullPtrErr;
    if (length <= 0)
        return ippStsSizeErr;
    std::memset(dst, value, static_cast<size_t>(length));
    return ippStsNoErr;
}

IppStatus ippsCopy_16s(const Ipp16s* src, Ipp16s* dst, int length)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (length <= 0)
        return ippStsSizeErr;
    // Widening before the multiplication keeps the byte count from overflowing int. These bytes
    // are not added to the copy counter.
    std::memmove(dst, src, static_cast<size_t>(length) * sizeof(Ipp16s));
    return ippStsNoErr;
}

IppStatus ippsZero_16s(Ipp16s* dst, int length)
{
    if (dst == nullptr)
        return ippStsNullPtrErr;
    if (length <= 0)
        return ippStsSizeErr;
    std::memset(dst, 0, static_cast<size_t>(length) * sizeof(Ipp16s));
    return ippStsNoErr;
}
