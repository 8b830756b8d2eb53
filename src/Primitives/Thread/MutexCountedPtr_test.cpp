/*
 * Stresses the count of a mutex-guarded counted pointer: eight threads copy and release handles to
 * one object, round after round, while a destructor counter shows how often the objects died.
 */
#include "Primitives/Thread/MutexCountedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> g_deleted{0};

struct SmObject
{
    virtual ~SmObject() { ++g_deleted; }
};
} // namespace

// Copies made and released on several threads at once delete the object exactly once.
TEST(CountedPtrMutex, ConcurrentCopiesAndReleasesDeleteOnce)
{
    g_deleted = 0;
    for (int round = 0; round < 100; ++round)
    {
        NmCountedPtr::CmCountedPtrMutex<SmObject> origin(new SmObject);
        std::vector<NmCountedPtr::CmCountedPtrMutex<SmObject>> copies(8, origin);
        // The origin and its eight copies: 1 + 8 = 9.
        EXPECT_EQ(9u, origin.GetReferenceCount());
        // Leaves just the vector's copies, so the last release falls to one of the threads.
        origin.Release();
        std::vector<std::thread> threads;
        for (auto& copy : copies)
            threads.emplace_back(
                [&copy]
                {
                    for (int i = 0; i < 20; ++i)
                    {
                        NmCountedPtr::CmCountedPtrMutex<SmObject> local = copy;
                        local.Release();
                    }
                    copy.Release();
                });
        for (auto& t : threads)
            t.join();
    }
    EXPECT_EQ(100, g_deleted);
}
