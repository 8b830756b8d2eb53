#include "Primitives/Thread/MessagePump.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/Thread/ThreadError.h"

#include "Platform/DebugOutput/DebugOutput.h"

#include <functional>

namespace NmThread
{
namespace
{
constexpr const char* StoppedMessage = "Called function on stopped thread.";

void ReportFailedCall(const std::string& text)
{
    NmPlatform::OutputDebugStringA(("NmThread::CmMessagePump: posted call failed: " + text + "\n").c_str());
}
} // namespace

CmMessagePump::CmCompletion::CmCompletion(std::shared_ptr<CmCondition> done)
    : m_done(std::move(done))
{
}

CmMessagePump::CmCompletion::~CmCompletion()
{
    try
    {
        m_done->Set();
    }
    catch (const NmError::CmError&)
    {
    }
}

CmMessagePump::CmMessagePump() = default;

CmMessagePump::~CmMessagePump()
{
    try
    {
        Stop();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmMessagePump::Start()
{
    // A thread not joined yet would make a second one fail to start after the flag was cleared.
    if (IsRunning(true))
        throw CmThreadError(QM_LOCATION, "Error running thread!", 0);
    {
        CmMutexGuard guard(m_mutex, true);
        m_stopped.exchange(false);
    }
    try
    {
        Run(0);
    }
    catch (const NmError::CmError&)
    {
        StopAndDrop();
        throw;
    }
}

void CmMessagePump::Stop()
{
    {
        CmMutexGuard guard(m_mutex, true);
        m_stopped.exchange(true);
    }
    m_wakeUp.Broadcast();
    Join();
    StopAndDrop();
}

void CmMessagePump::CallThread(Call call, uint32_t id)
{
    if (!Post({std::move(call), id}, nullptr, false))
        ThrowStopped(QM_LOCATION);
}

void CmMessagePump::CallThreadAt(Call call, const NmTimeStamp::CmTimeStamp& due, uint32_t id)
{
    if (!Post({std::move(call), id}, &due, true))
        ThrowStopped(QM_LOCATION);
}

void CmMessagePump::CallThreadIn(Call call, const NmTimeStamp::CmTimeSpan& delay, uint32_t id)
{
    if (m_stopped)
        ThrowStopped(QM_LOCATION);
    const NmTimeStamp::CmTimeStamp due = Now() + delay;
    if (!Post({std::move(call), id}, &due, false))
        ThrowStopped(QM_LOCATION);
}

void CmMessagePump::CallThreadWithRethrow(Call call)
{
    const std::exception_ptr failure = CallThreadBlocking<std::exception_ptr>(
        [call = std::move(call)]() -> std::exception_ptr
        {
            try
            {
                call(); // an empty callable throws the standard bad-function-call error
                return nullptr;
            }
            catch (abi::__forced_unwind&)
            {
                throw;
            }
            catch (...)
            {
                return std::current_exception();
            }
        });
    if (failure)
        std::rethrow_exception(failure);
}

void CmMessagePump::RemoveCalls(uint32_t id)
{
    std::deque<SmCall> removed;
    {
        CmMutexGuard guard(m_mutex, true);
        for (auto it = m_immediate.begin(); it != m_immediate.end();)
        {
            if (it->id == id)
            {
                removed.push_back(std::move(*it));
                it = m_immediate.erase(it);
            }
            else
                ++it;
        }
        for (auto it = m_delayedCallBacks.begin(); it != m_delayedCallBacks.end();)
        {
            if (it->second.id == id)
            {
                removed.push_back(std::move(it->second));
                it = m_delayedCallBacks.erase(it);
            }
            else
                ++it;
        }
    }
    m_wakeUp.Broadcast();
    // Destroyed outside the lock: a removed blocking call releases its caller here.
}

bool CmMessagePump::ThreadFunction(uint64_t)
{
    // However the loop ends, the pump counts as stopped and its pending calls are dropped, so
    // that no post queues and no blocking caller waits for a thread that has gone.
    struct SmOnExit
    {
        CmMessagePump& pump;
        ~SmOnExit()
        {
            try
            {
                pump.StopAndDrop();
            }
            catch (const NmError::CmError&)
            {
            }
        }
    } onExit{*this};

    while (!m_stopped)
    {
        std::optional<SmCall> next = TakeNextCall();
        if (next && !m_stopped)
            RunCall(next->call);
    }
    return true;
}

NmTimeStamp::CmTimeStamp CmMessagePump::Now()
{
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}

bool CmMessagePump::Post(SmCall entry, const NmTimeStamp::CmTimeStamp* due, bool reportDelayed)
{
    size_t delayedCount = 0;
    {
        CmMutexGuard guard(m_mutex, true);
        // Checked under the lock that Stop sets the flag under, so no post slips in after Stop has
        // dropped the pending calls.
        if (m_stopped)
            return false;
        if (due != nullptr && *due > Now())
        {
            // Equal due times keep the order of posting: a multimap inserts behind equal keys.
            m_delayedCallBacks.emplace(*due, std::move(entry));
            delayedCount = m_delayedCallBacks.size();
        }
        else
            m_immediate.push_back(std::move(entry));
    }
    if (reportDelayed && delayedCount > 1)
        NmPlatform::OutputDebugStringA(("m_delayedCallBacks.size() = " + std::to_string(delayedCount) + "\n").c_str());
    m_wakeUp.Broadcast();
    return true;
}

std::optional<CmMessagePump::SmCall> CmMessagePump::TakeNextCall()
{
    CmMutexGuard guard(m_mutex, true);
    while (!m_stopped)
    {
        if (!m_immediate.empty())
            break;
        if (m_delayedCallBacks.empty())
        {
            m_wakeUp.Wait(m_mutex);
            continue;
        }
        const NmTimeStamp::CmTimeStamp now = Now();
        const NmTimeStamp::CmTimeStamp& due = m_delayedCallBacks.begin()->first;
        if (due <= now)
            break;
        const NmTimeStamp::CmTimeSpan remaining = due - now;
        // A due time so far ahead that the span wraps is beyond any wait. Below one millisecond
        // the wait would only test: look again at once.
        if (remaining < NmTimeStamp::CmTimeSpan())
            m_wakeUp.Wait(m_mutex);
        else if (remaining.GetMilliseconds() >= 1)
            m_wakeUp.Wait(m_mutex, remaining);
    }
    if (m_stopped)
        return std::nullopt;
    std::optional<SmCall> next;
    if (!m_delayedCallBacks.empty() && m_delayedCallBacks.begin()->first <= Now())
    {
        next.emplace(std::move(m_delayedCallBacks.begin()->second));
        m_delayedCallBacks.erase(m_delayedCallBacks.begin());
    }
    else if (!m_immediate.empty())
    {
        next.emplace(std::move(m_immediate.front()));
        m_immediate.pop_front();
    }
    return next;
}

void CmMessagePump::RunCall(const Call& call)
{
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        ReportFailedCall(error.GetDescription());
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (const std::exception& error)
    {
        ReportFailedCall(error.what());
    }
    catch (...)
    {
        ReportFailedCall("unknown exception");
    }
}

void CmMessagePump::StopAndDrop()
{
    std::deque<SmCall> immediate;
    std::multimap<NmTimeStamp::CmTimeStamp, SmCall> delayed;
    {
        CmMutexGuard guard(m_mutex, true);
        m_stopped.exchange(true);
        immediate.swap(m_immediate);
        delayed.swap(m_delayedCallBacks);
    }
    // Destroyed outside the lock: dropped blocking calls release their callers here.
}

void CmMessagePump::CheckBlockingCaller(const std::string& location) const
{
    // The pump thread would wait for itself.
    if (IsCurrentThread())
        throw NmError::CmIntegrityError(location, "Blocking call on the pump's own thread", 2);
}

void CmMessagePump::ThrowStopped(const std::string& location)
{
    throw CmThreadError(location, StoppedMessage, 0);
}

void CmMessagePump::ThrowStoppedBlocking(const std::string& location)
{
    throw NmError::CmSystemError(location, StoppedMessage);
}
} // namespace NmThread
