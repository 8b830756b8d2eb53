#pragma once

#include "Primitives/Thread/posix/ConditionOS.h"

#include "Primitives/TimeStamp/TimeSpan.h"

namespace NmThread
{
// An event: set or clear, with manual or automatic reset. Waiting on an automatic-reset event
// takes its signal, so one `Set` releases one waiter. Safe from any number of threads; every
// failure throws CmConditionVariableError.
class CmCondition : public CmConditionOS
{
public:
    CmCondition(bool initiallySet, bool autoReset);

    void Set();
    void Reset();
    // Whether the event is signalled, without blocking; consumes the signal of an
    // automatic-reset event.
    bool IsSet();
    // Waits without limit until the event is signalled.
    void Wait();
    // True when signalled within `span`, false when it ran out. A span below one millisecond only
    // tests; one of 0xFFFFFFFF ms or more waits without limit; a negative one fails.
    bool Wait(const NmTimeStamp::CmTimeSpan& span);
};
} // namespace NmThread
