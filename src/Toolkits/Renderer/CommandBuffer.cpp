/*
 * Queues commands under a mutex and runs them one at a time outside it. Push drops queued commands
 * that the new one supersedes, remembers a held command for replay, and signals the condition a
 * waiter may be blocked on. Wait uses one condition for any command and another for those that
 * interrupt, and the wake flag ends both kinds of wait.
 */
#include "Toolkits/Renderer/CommandBuffer.h"

#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <algorithm>

namespace NmToolkit
{
namespace
{
NmTimeStamp::CmTimeSpan Span(int64_t milliseconds)
{
    return NmTimeStamp::CmTimeSpan::FromTicks(milliseconds * NmTimeStamp::CmTimeSpan::TicksPerMillisecond);
}
} // namespace

CmCommandBuffer::~CmCommandBuffer()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    m_queue.clear();
    m_held.reset();
}

void CmCommandBuffer::Push(std::shared_ptr<CmCmdBase> command)
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    const bool wasEmpty = m_queue.empty();
    // Worked out before the queue changes: with an interrupting command already queued, the wait's
    // condition is met and needs no further signal.
    const bool interruptDue = command->InterruptsWait() && !HasInterruptingCommand();
    const uint32_t superseded = command->GetSupersededTypes();
    std::erase_if(m_queue, [&](const auto& queued) { return (queued->GetType() & superseded) != 0; });
    // Must come before the move below, which empties command.
    if (command->IsHeld())
        m_held = command;
    m_queue.push_back(std::move(command));
    if (wasEmpty)
        m_available.Signal();
    if (interruptDue)
        m_interrupt.Signal();
}

void CmCommandBuffer::Wake()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    // Stays set until a wait clears it, so a wake-up that arrives between two waits is not lost.
    m_wake = true;
    m_available.Signal();
    m_interrupt.Signal();
}

void CmCommandBuffer::ExecuteNext()
{
    std::shared_ptr<CmCmdBase> command;
    {
        NmThread::CmMutexGuard guard(m_mutex, true);
        if (m_queue.empty())
            return;
        command = std::move(m_queue.front());
        m_queue.pop_front();
    }
    command->Execute();
}

void CmCommandBuffer::ReplayHeldCommand()
{
    std::shared_ptr<CmCmdBase> held;
    {
        NmThread::CmMutexGuard guard(m_mutex, true);
        // A copy, so the command stays held, and lives on if a push replaces it while it runs.
        held = m_held;
    }
    if (held)
        held->Execute();
}

void CmCommandBuffer::Wait(int64_t milliseconds)
{
    if (milliseconds == 0)
        return;
    NmThread::CmMutexGuard guard(m_mutex, true);
    if (milliseconds > 0)
    {
        while (!m_wake && m_queue.empty())
            if (!m_available.Wait(m_mutex, Span(milliseconds)))
                break;
    }
    else if (milliseconds == -1)
    {
        while (!m_wake && m_queue.empty())
            m_available.Wait(m_mutex);
    }
    else
    {
        // Ordinary commands do not signal m_interrupt, so a wait of -5000 can last 5000 ms while
        // they queue up.
        while (!m_wake && !HasInterruptingCommand())
            if (!m_interrupt.Wait(m_mutex, Span(-milliseconds)))
                break;
    }
    m_wake = false;
}

size_t CmCommandBuffer::Size()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    return m_queue.size();
}

bool CmCommandBuffer::HasInterruptingCommand() const
{
    return std::any_of(m_queue.begin(), m_queue.end(), [](const auto& queued) { return queued->InterruptsWait(); });
}
} // namespace NmToolkit
