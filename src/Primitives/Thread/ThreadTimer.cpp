/*
 * Runs a repeating tick on a thread of its own, with a stop event serving as the pause between
 * ticks. Start stores the interval under m_intervalSection, makes the event and runs the thread.
 * The loop copies the interval afresh each round, waits that long on the event and calls Tick only
 * if the wait timed out. Cancel sets the event, joins the thread and then frees the event.
 */
#include "Primitives/Thread/ThreadTimer.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Thread/ThreadError.h"

namespace NmThread
{
CmThreadTimer::CmThreadTimer() = default;

CmThreadTimer::~CmThreadTimer()
{
    try
    {
        // An error leaving a destructor would end the program, so it is dropped here.
        Cancel();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmThreadTimer::Start(const NmTimeStamp::CmTimeSpan& interval, uint64_t argument)
{
    try
    {
        {
            CmCriticalSectionScope scope(m_intervalSection, true);
            m_interval = interval;
        }
        // An existing event belongs to a thread not cancelled yet; Run refuses to start beside it.
        if (!m_stopEvent)
            m_stopEvent = std::make_unique<CmCondition>(false, false);
        Run(argument);
    }
    catch (const NmError::CmError& error)
    {
        throw CmThreadTimerError(QM_LOCATION, "Error starting thread timer!", 0, error);
    }
}

void CmThreadTimer::Cancel()
{
    if (!m_stopEvent)
        return;
    try
    {
        m_stopEvent->Set();
        Join();
        // The loop uses the event until the thread ends, so it is freed only after the join.
        m_stopEvent.reset();
    }
    catch (const NmError::CmError& error)
    {
        throw CmThreadTimerError(QM_LOCATION, "Error canceling thread timer!", 2, error);
    }
}

bool CmThreadTimer::Tick(uint64_t)
{
    return false;
}

bool CmThreadTimer::ThreadFunction(uint64_t argument)
{
    for (;;)
    {
        NmTimeStamp::CmTimeSpan interval;
        {
            CmCriticalSectionScope scope(m_intervalSection, true);
            interval = m_interval;
        }
        // The stop event, or a failed wait (a negative interval), ends the loop.
        try
        {
            if (m_stopEvent->Wait(interval))
                return false;
        }
        catch (const NmError::CmError&)
        {
            return false;
        }
        if (!Tick(argument))
            return false;
    }
}
} // namespace NmThread
