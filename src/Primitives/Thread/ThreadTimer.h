#pragma once

#include "Primitives/Thread/Thread.h"
#include "Primitives/Thread/posix/ThreadTimerOS.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>

namespace NmThread
{
// A thread that waits one interval, calls Tick and repeats while Tick returns true. Each pause
// starts when the previous tick has returned, so the ticks drift by the tick's own duration and
// never catch up. Start and Cancel belong to the owner, never to the tick (Cancel joins). A
// derived class cancels in its own destructor, before its Tick goes away.
class CmThreadTimer : public CmThread, public CmThreadTimerOS
{
public:
    CmThreadTimer();
    ~CmThreadTimer() override;

    // Starts the thread; the first tick comes one interval later. Fails while a thread started
    // earlier is not cancelled yet.
    void Start(const NmTimeStamp::CmTimeSpan& interval, uint64_t argument);
    // Stops the timer and waits for its thread; a running tick completes first. Without a
    // started timer it does nothing.
    void Cancel();

protected:
    // True to go on, false to stop. The base stops.
    virtual bool Tick(uint64_t argument);

private:
    bool ThreadFunction(uint64_t argument) final;

    NmTimeStamp::CmTimeSpan m_interval;
};
} // namespace NmThread
