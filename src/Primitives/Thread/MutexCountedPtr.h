#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/MutexGuard.h"

#include <cstdint>

namespace NmCountedPtr
{
namespace NmDetail
{
// A count changed only under its own mutex: for objects shared with code that already guards
// its state by mutexes rather than atomics.
struct SmMutexCounting
{
    struct Count
    {
        explicit Count(uint32_t initial)
            : m_count(initial)
        {
        }
        NmThread::CmMutex m_mutex;
        uint32_t m_count;
    };
    static void Add(Count& c)
    {
        const NmThread::CmMutexGuard guard(c.m_mutex, true);
        ++c.m_count;
    }
    static bool ReleaseIsLast(Count& c)
    {
        const NmThread::CmMutexGuard guard(c.m_mutex, true);
        return --c.m_count == 0;
    }
    static uint32_t Read(const Count& c) { return c.m_count; }
};
} // namespace NmDetail

// Copies of one pointer may be made and released on different threads, as with
// CmCountedPtrTSFast.
template <class T> using CmCountedPtrMutex = NmDetail::CmCountedPtrBase<T, NmDetail::SmMutexCounting>;
} // namespace NmCountedPtr
