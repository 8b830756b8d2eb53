/*
 * Checks the mutex, its use with a condition variable and its two scope helpers from the outside.
 * Since the owner of a recursive mutex can lock it again, ownership is probed from a second
 * thread, and several tests end by showing that such a thread can take the mutex. The tests cover
 * both recursive and plain locking, owners that end while holding the mutex, and unlocks by a
 * thread that does not hold it.
 */
#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/MutexGuard.h"

#include "Primitives/Thread/ThreadError.h"

#include <gtest/gtest.h>

#include <thread>

using namespace NmThread;

namespace
{
// Locks and unlocks on the same new thread, as a foreign unlock throws; the join makes the result
// readable without further locking.
bool TryFromOtherThread(CmMutex& mutex)
{
    bool acquired = false;
    std::thread other(
        [&]
        {
            acquired = mutex.TryLock();
            if (acquired)
                mutex.Unlock();
        });
    other.join();
    return acquired;
}
} // namespace

TEST(Mutex, IsRecursiveAndExclusive)
{
    CmMutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    // Two locks need two unlocks: after this one the count is 1, after the next 0.
    mutex.Unlock();
    EXPECT_FALSE(TryFromOtherThread(mutex)); // still held once
    mutex.Unlock();
    EXPECT_TRUE(TryFromOtherThread(mutex));
}

TEST(Mutex, PlainIsExclusiveRefusesForeignUnlocksAndServesConditionWaits)
{
    CmMutex mutex(EmMutexKind::Plain);
    mutex.Lock();
    EXPECT_FALSE(TryFromOtherThread(mutex));
    std::thread other([&] { EXPECT_THROW(mutex.Unlock(), CmMutexError); });
    other.join();
    mutex.Unlock();
    EXPECT_THROW(mutex.Unlock(), CmMutexError);
    EXPECT_TRUE(TryFromOtherThread(mutex));

    CmConditionVariable changed;
    bool ready = false;
    std::thread signaller(
        [&]
        {
            const CmMutexGuard guard(mutex, true);
            ready = true;
            changed.Signal();
        });
    {
        const CmMutexGuard guard(mutex, true);
        // The loop covers spurious wakes and a signal sent before the wait began, when ready is
        // already true and no wait happens.
        while (!ready)
            changed.Wait(mutex);
    }
    signaller.join();
    EXPECT_TRUE(TryFromOtherThread(mutex));
}

TEST(Mutex, OwnerThatEndsHoldingItAbandonsIt)
{
    CmMutex mutex;
    // The thread ends without unlocking; the next lock must still succeed instead of blocking or
    // failing.
    std::thread([&] { mutex.Lock(); }).join();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();

    std::thread([&] { mutex.Lock(); }).join();
    mutex.Lock(); // acquired from the dead owner, and usable afterwards
    mutex.Unlock();
    EXPECT_TRUE(TryFromOtherThread(mutex));
}

TEST(Mutex, UnlockWithoutHoldingItFails)
{
    CmMutex mutex;
    try
    {
        mutex.Unlock();
        FAIL() << "unlocked a free mutex";
    }
    catch (const CmMutexError& e)
    {
        EXPECT_EQ(3u, e.GetErrorCode());
        EXPECT_STREQ("Error unlocking mutex!", e.what());
        ASSERT_NE(nullptr, dynamic_cast<const NmError::CmSystemError*>(e.GetInnerError()));
        // A find result of 0 means the location starts with this text, whatever line number
        // follows.
        EXPECT_EQ(0u, e.GetLocation().find("NmThread::CmMutex::Unlock (line "));
    }
    mutex.Lock();
    std::thread other([&] { EXPECT_THROW(mutex.Unlock(), CmMutexError); });
    other.join();
    mutex.Unlock();
}

TEST(MutexGuard, LocksOrReleasesForTheScope)
{
    CmMutex mutex;
    {
        CmMutexGuard guard(mutex, true);
        EXPECT_FALSE(TryFromOtherThread(mutex));
        {
            CmMutexGuard release(mutex, false);
            EXPECT_TRUE(TryFromOtherThread(mutex));
        }
        EXPECT_FALSE(TryFromOtherThread(mutex));
    }
    EXPECT_TRUE(TryFromOtherThread(mutex));
    // Releasing a mutex the caller does not hold fails, and the guard that never was takes
    // nothing at its end.
    EXPECT_THROW(CmMutexGuard(mutex, false), CmMutexError);
    EXPECT_TRUE(TryFromOtherThread(mutex));
}

TEST(MutexLocker, UnlocksAtTheEndOnlyWhenHeld)
{
    CmMutex mutex;
    {
        CmMutexLocker locker(mutex, true);
        EXPECT_TRUE(locker.IsHeld());
        locker.Unlock();
        EXPECT_FALSE(locker.IsHeld());
        EXPECT_TRUE(TryFromOtherThread(mutex));
        // Taken again through TryLock, so the destructor has to unlock; the check after the scope
        // proves it.
        EXPECT_TRUE(locker.TryLock());
    }
    EXPECT_TRUE(TryFromOtherThread(mutex));

    mutex.Lock();
    std::thread other(
        [&]
        {
            CmMutexLocker locker(mutex, false);
            // The failed attempt leaves the locker not holding, so its destructor does not touch
            // the main thread's lock.
            EXPECT_FALSE(locker.TryLock());
            EXPECT_FALSE(locker.IsHeld());
        });
    other.join();
    mutex.Unlock();
}
