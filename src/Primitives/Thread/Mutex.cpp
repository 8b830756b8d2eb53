/*
 * Each operation runs the platform layer's call and turns a nonzero result into a thrown
 * CmMutexError.
 */
#include "Primitives/Thread/Mutex.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/ThreadError.h"

namespace NmThread
{
CmMutex::CmMutex(EmMutexKind kind)
{
    // The CmMutexOS base is already constructed here, so its destructor still runs when this
    // throws.
    if (const int result = CreateOS(kind == EmMutexKind::Plain); result != 0)
        ThrowSystemFailure<CmMutexError>(result, QM_LOCATION, "Error initializing mutex!", 0);
}

void CmMutex::Lock()
{
    if (const int result = LockOS(); result != 0)
        ThrowSystemFailure<CmMutexError>(result, QM_LOCATION, "Error locking mutex!", 2);
}

bool CmMutex::TryLock()
{
    bool acquired = false;
    // A mutex held by another thread is no failure: the result is 0 and `acquired` is false.
    if (const int result = TryLockOS(acquired); result != 0)
        ThrowSystemFailure<CmMutexError>(result, QM_LOCATION, "Error trying to lock mutex!", 2);
    return acquired;
}

void CmMutex::Unlock()
{
    if (const int result = UnlockOS(); result != 0)
        ThrowSystemFailure<CmMutexError>(result, QM_LOCATION, "Error unlocking mutex!", 3);
}
} // namespace NmThread
