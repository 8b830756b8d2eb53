/*
 * Counts the heap bytes requested through the plain forms of operator new, so tests can measure a
 * peak. Each allocation stores its size ahead of the pointer it returns, and the matching delete
 * steps back to read it. The two counters are atomic and shared by all threads of the executable.
 */
#include "Database/BankDocuments/HeapTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Each block carries its size in front, at the alignment operator new promises.
constexpr size_t Header = alignof(std::max_align_t);

std::atomic<size_t> inUse{0};
std::atomic<size_t> peak{0};

void* Allocate(size_t size) noexcept
{
    void* block = std::malloc(size + Header);
    if (block == nullptr)
        return nullptr;
    *static_cast<size_t*>(block) = size;
    // fetch_add returns the value before the addition, so the size is added again to get this
    // thread's total.
    const size_t now = inUse.fetch_add(size, std::memory_order_relaxed) + size;
    size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once the peak is at least `now`,
    // whichever thread raised it.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed))
    {
    }
    return static_cast<char*>(block) + Header;
}

void* AllocateOrThrow(size_t size)
{
    if (void* block = Allocate(size))
        return block;
    throw std::bad_alloc();
}

void Release(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    // Only pointers from Allocate may arrive here, as the size is read from in front of them.
    void* block = static_cast<char*>(pointer) - Header;
    inUse.fetch_sub(*static_cast<size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}
} // namespace

void* operator new(size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* pointer) noexcept
{
    Release(pointer);
}
void operator delete[](void* pointer) noexcept
{
    Release(pointer);
}
void operator delete(void* pointer, size_t) noexcept
{
    Release(pointer);
}
void operator delete[](void* pointer, size_t) noexcept
{
    Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    Release(pointer);
}

namespace NmDatabase::NmBankDocumentsTest
{
size_t HeapInUse()
{
    return inUse.load();
}

size_t HeapPeak()
{
    return peak.load();
}

void ResetHeapPeak()
{
    // The peak restarts from what is still held, not from zero.
    peak.store(inUse.load());
}
} // namespace NmDatabase::NmBankDocumentsTest
