/*
 * Turns the reports of a connection's threads into results that a toolkit's caller can wait for.
 * The state decides where a response goes: while connected, a media response enters the move
 * queue; while live, it enters the live queue along with live statuses; in other states it is
 * dropped. State changes are written under the lock before an event is set or a queue broken, so a
 * woken wait, which retakes the lock, picks its result from the new state. A live run goes through
 * WaitForConnect, ActivateLive, repeated WaitForLiveResponse calls and WaitForStopLive.
 */
#include "Toolkits/ImageServer/SourceToolkit/ImageServerStateSignalling.h"

#include "Primitives/Thread/MutexGuard.h"
#include "Toolkits/ImageServer/SourceToolkit/MediaDataAdapter.h"
#include "Toolkits/ImageServer/SourceToolkit/OutOfBandDataAdapter.h"

namespace NmToolkit
{
using NmImageServer::CmResponseBase;

NmTimeStamp::CmTimeSpan WaitSpan(int64_t milliseconds)
{
    if (milliseconds < 0)
        return NmTimeStamp::CmTimeSpan(1001, 0, 0, 0);
    return NmTimeStamp::CmTimeSpan(0, 0, 0, 0, milliseconds);
}

namespace
{
// How long a stop acknowledgement or the answer to a move may take.
constexpr int64_t AnswerWaitMilliseconds = 30'000;

// Crosses from the queue's data interface to the wrapper interface that both adapters also
// implement, and takes the response out of the item. An item that is null or no wrapper gives
// null.
std::unique_ptr<CmResponseBase> Release(const CmLiveDataQueue::data_ptr_t& item)
{
    auto* wrapper = dynamic_cast<ImResponseBaseWrapper*>(item.Get());
    return wrapper != nullptr ? wrapper->ReleaseResponse() : nullptr;
}
} // namespace

CmImageServerStateSignalling::CmImageServerStateSignalling(uint64_t maximumQueueSize)
    : m_moveQueue(1)
    , m_connectEvent(false, true)
    , m_stopEvent(false, false)
    , m_liveQueue(maximumQueueSize)
{
}

CmImageServerStateSignalling::~CmImageServerStateSignalling()
{
    try
    {
        NmThread::CmMutexGuard guard(m_lock, true);
        m_state = StateNotConnected;
        m_connected = false;
        m_connectEvent.Set();
    }
    catch (...)
    {
        // Nothing waits on an object being destroyed; the members go regardless.
    }
}

void CmImageServerStateSignalling::OnConnected()
{
    NmThread::CmMutexGuard guard(m_lock, true);
    m_state = StateConnected;
    m_connected = true;
    m_connectEvent.Set();
}

void CmImageServerStateSignalling::OnConnectFailed()
{
    NmThread::CmMutexGuard guard(m_lock, true);
    m_state = StateNotConnected;
    m_connected = false;
    m_connectEvent.Set();
}

void CmImageServerStateSignalling::OnConnectionLost()
{
    // Both events are set and both queues broken because a caller may be blocked in any one of the
    // four waits; each then finds StateNotConnected.
    NmThread::CmMutexGuard guard(m_lock, true);
    m_state = StateNotConnected;
    m_connected = false;
    m_connectEvent.Set();
    m_stopEvent.Set();
    m_liveQueue.Break();
    m_moveQueue.Break();
}

void CmImageServerStateSignalling::OnMethodResponse(std::unique_ptr<CmResponseBase> response)
{
    NmThread::CmMutexGuard guard(m_lock, true);
    // A stop response counts only while live. Other method responses, and a stop response in
    // another state, are discarded here.
    if (m_state == StateLive && response && response->GetType() == NmImageServer::EmResponseType::Stop)
    {
        m_state = StateStopAcknowledged;
        m_stopEvent.Set();
    }
}

void CmImageServerStateSignalling::OnLiveStatus(std::unique_ptr<NmImageServer::CmLiveStatusInfoResponse> response)
{
    NmThread::CmMutexGuard guard(m_lock, true);
    if (m_state == StateLive)
        m_liveQueue.Push(CmLiveDataQueue::data_ptr_t(new CmOutOfBandDataAdapter(std::move(response))));
}

void CmImageServerStateSignalling::OnMediaResponse(std::unique_ptr<NmImageServer::CmMediaResponse> response)
{
    // The item owns the response from here on, so one that neither queue takes is freed with it.
    const CmLiveDataQueue::data_ptr_t item(new CmMediaDataAdapter(std::move(response)));
    CmLiveDataQueue* woken = nullptr;
    {
        NmThread::CmMutexGuard guard(m_lock, true);
        if (m_state == StateConnected && m_moveQueue.PushWithoutWaking(item))
            woken = &m_moveQueue;
        else if (m_state == StateLive && m_liveQueue.PushWithoutWaking(item))
            woken = &m_liveQueue;
    }
    // The waiter, once woken, takes this lock back on its way out.
    if (woken != nullptr)
        woken->Wake();
}

void CmImageServerStateSignalling::Stop()
{
    NmThread::CmMutexGuard guard(m_lock, true);
    // Unlike a lost connection, this leaves m_connected alone, so ActivateLive or the next
    // WaitForMoveResponse can carry on from StateStopped.
    m_state = StateStopped;
    m_connectEvent.Set();
    m_stopEvent.Set();
    m_liveQueue.Break();
    m_moveQueue.Break();
}

void CmImageServerStateSignalling::ActivateLive()
{
    NmThread::CmMutexGuard guard(m_lock, true);
    // From StateNotConnected or StateStopAcknowledged the call does nothing. The queues are
    // emptied before the state changes, so no item of an earlier run is taken for one of the new
    // run.
    if (m_state == StateConnected || m_state == StateLive || m_state == StateStopped)
    {
        m_liveQueue.Clear();
        m_moveQueue.Clear();
        m_state = StateLive;
    }
}

void CmImageServerStateSignalling::DeactivateLive()
{
    NmThread::CmMutexGuard guard(m_lock, true);
    if (m_state == StateLive)
    {
        m_liveQueue.Clear();
        m_state = StateConnected;
    }
}

void CmImageServerStateSignalling::ClearMoveAnswers()
{
    NmThread::CmMutexGuard guard(m_lock, true);
    m_moveQueue.Clear();
}

CmImageServerStateSignalling::wait_t CmImageServerStateSignalling::WaitForConnect(int64_t timeout)
{
    NmThread::CmMutexGuard guard(m_lock, true);
    bool set = false;
    {
        // The inner guard gives the lock up for the wait and takes it back at the closing brace,
        // so the checks after it run locked again.
        NmThread::CmMutexGuard released(m_lock, false);
        set = m_connectEvent.Wait(WaitSpan(timeout));
    }
    if (!set)
        return WaitTimedOut;
    // Tested before the state: if OnConnected and then Stop ran before this thread got the lock
    // back, the result is still WaitDone.
    if (m_connected)
        return WaitDone;
    if (m_state == StateStopped)
        m_state = StateNotConnected;
    return WaitEnded;
}

CmImageServerStateSignalling::wait_t CmImageServerStateSignalling::WaitForLiveResponse(
    int64_t timeout, std::unique_ptr<CmResponseBase>& response)
{
    NmThread::CmMutexGuard guard(m_lock, true);
    response.reset();
    if (m_state != StateLive)
        return WaitNotLive;
    CmLiveDataQueue::data_ptr_t item;
    bool taken = false;
    {
        NmThread::CmMutexGuard released(m_lock, false);
        taken = m_liveQueue.Pop(item, WaitSpan(timeout));
    }
    // An item already taken is delivered even if the state changed during the wait; the state only
    // explains why nothing came.
    if (taken)
    {
        response = Release(item);
        return WaitDone;
    }
    return m_state == StateNotConnected || m_state == StateStopped ? WaitEnded : WaitTimedOut;
}

CmImageServerStateSignalling::wait_t CmImageServerStateSignalling::WaitForStopLive()
{
    NmThread::CmMutexGuard guard(m_lock, true);
    // The event may still be set from earlier. For example, Stop sets it and ActivateLive then
    // goes live without resetting it: the first wait returns at once, the state is still
    // StateLive, and the loop resets the event and waits again. Each round has the full 30
    // seconds.
    for (;;)
    {
        bool set = false;
        {
            NmThread::CmMutexGuard released(m_lock, false);
            set = m_stopEvent.Wait(WaitSpan(AnswerWaitMilliseconds));
        }
        if (!set)
        {
            // After an unanswered stop the object counts as not connected: later media responses
            // are dropped and ActivateLive has no effect.
            m_state = StateNotConnected;
            return WaitTimedOut;
        }
        if (m_state == StateNotConnected || m_state == StateStopped || !m_connected)
            return WaitEnded;
        if (m_state == StateStopAcknowledged)
        {
            // Items that came in before the acknowledgement are discarded, and from here media
            // responses answer moves again.
            m_liveQueue.Clear();
            m_state = StateConnected;
            return WaitDone;
        }
        // Reset under the lock, which OnMethodResponse also holds while it sets the event, so an
        // acknowledgement cannot slip in between the state check and the reset.
        m_stopEvent.Reset();
    }
}

CmImageServerStateSignalling::wait_t CmImageServerStateSignalling::WaitForMoveResponse(
    std::unique_ptr<NmImageServer::CmMediaResponse>& response)
{
    NmThread::CmMutexGuard guard(m_lock, true);
    response.reset();
    if (m_state == StateNotConnected)
        return WaitEnded;
    // An earlier Stop is used up here: without StateConnected, OnMediaResponse would not put the
    // answer in the move queue, and without ResetBreak the break that Stop left there would
    // remain. Both happen before the lock is released, so a Stop arriving later still ends this
    // wait.
    if (m_state == StateStopped)
        m_state = StateConnected;
    m_moveQueue.ResetBreak();
    CmLiveDataQueue::data_ptr_t item;
    bool taken = false;
    {
        NmThread::CmMutexGuard released(m_lock, false);
        taken = m_moveQueue.Pop(item, WaitSpan(AnswerWaitMilliseconds));
    }
    if (taken)
    {
        std::unique_ptr<CmResponseBase> released = Release(item);
        // The type check is what makes the static_cast valid; a response of another type is freed
        // at the end of this block.
        if (released && released->GetType() == NmImageServer::EmResponseType::Media)
            response.reset(static_cast<NmImageServer::CmMediaResponse*>(released.release()));
        return WaitDone;
    }
    // Stop came during this wait. It is reported once and the state goes back to connected, ready
    // for another move.
    if (m_state == StateStopped)
    {
        m_state = StateConnected;
        return WaitEnded;
    }
    return m_state != StateNotConnected ? WaitTimedOut : WaitEnded;
}

uint32_t CmImageServerStateSignalling::GetState()
{
    NmThread::CmMutexGuard guard(m_lock, true);
    return m_state;
}

uint64_t CmImageServerStateSignalling::TakeDroppedLiveItems()
{
    // Mostly nothing was dropped, and that is told without the lock.
    if (m_liveQueue.GetDroppedCount() == m_reportedDrops.load(std::memory_order_relaxed))
        return 0;
    NmThread::CmMutexGuard guard(m_lock, true);
    // The reported count stays untouched here, so drops not yet told are left for a call made
    // while live.
    if (m_state != StateLive)
        return 0;
    const uint64_t dropped = m_liveQueue.GetDroppedCount();
    // With 12 drops in total and 9 already reported, this call returns 3 and the next returns 0,
    // unless more are dropped.
    const uint64_t unreported = dropped - m_reportedDrops.load(std::memory_order_relaxed);
    m_reportedDrops.store(dropped, std::memory_order_relaxed);
    return unreported;
}
} // namespace NmToolkit
