#pragma once

#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/Mutex.h"
#include "Toolkits/Framework/Core/LiveDataQueue.h"
#include "Toolkits/ImageServer/Communication/ImageServerSignalling.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace NmToolkit
{
// What an image-server source toolkit waits on: the connection's threads report here, and the
// toolkit's caller waits for the connect result, the next live item, a stop acknowledgement or
// the answer to a move. One object per connect; never reused for another connection.
//
// Every operation holds the lock for its body; the waits release it while they block, so the
// reporting threads and a second caller (Break calls Stop) go ahead meanwhile. A media response
// wakes its waiter only after the lock is released. Lock order:
// this lock, then a queue's own.
class CmImageServerStateSignalling final : public NmImageServer::CmImageServerSignalling
{
public:
    enum state_t : uint32_t
    {
        StateNotConnected = 0,
        StateConnected = 1, // media responses answer moves
        StateLive = 2,      // media and live-status responses are live items
        StateStopAcknowledged = 3,
        StateStopped = 5, // by the toolkit
    };
    enum wait_t : uint32_t
    {
        WaitDone = 0,
        WaitTimedOut = 1,
        WaitEnded = 2, // failed, lost or stopped
        WaitNotLive = 3,
    };

    explicit CmImageServerStateSignalling(uint64_t maximumQueueSize);
    CmImageServerStateSignalling(const CmImageServerStateSignalling&) = delete;
    CmImageServerStateSignalling& operator=(const CmImageServerStateSignalling&) = delete;
    ~CmImageServerStateSignalling() override;

    void OnConnected() override;
    void OnConnectFailed() override;
    void OnConnectionLost() override;
    void OnMethodResponse(std::unique_ptr<NmImageServer::CmResponseBase> response) override;
    void OnLiveStatus(std::unique_ptr<NmImageServer::CmLiveStatusInfoResponse> response) override;
    void OnMediaResponse(std::unique_ptr<NmImageServer::CmMediaResponse> response) override;

    // Ends every wait.
    void Stop();
    // From connected, live or stopped: empty queues, and live. Called before the live request
    // goes out, so that no answer to it can find the state of moves.
    void ActivateLive();
    // Back from live to connected, with an empty live queue: the live request did not go out.
    void DeactivateLive();
    // Drops answers that no move waits for; called before a move request goes out, so that the
    // next answer taken is the move's own.
    void ClearMoveAnswers();

    // Time-outs in milliseconds; a negative one waits without limit.
    wait_t WaitForConnect(int64_t timeout);
    wait_t WaitForLiveResponse(int64_t timeout, std::unique_ptr<NmImageServer::CmResponseBase>& response);
    // Both wait the fixed answer time, 30 seconds.
    wait_t WaitForStopLive();
    // The response is null when the item taken was no media response.
    wait_t WaitForMoveResponse(std::unique_ptr<NmImageServer::CmMediaResponse>& response);

    uint32_t GetState();
    // While live: the live items the queue dropped since the last call (a consumer that fell
    // behind); 0 otherwise.
    uint64_t TakeDroppedLiveItems();

private:
    CmLiveDataQueue m_moveQueue;
    NmThread::CmCondition m_connectEvent;
    NmThread::CmCondition m_stopEvent;
    NmThread::CmMutex m_lock;
    uint32_t m_state = StateNotConnected;
    bool m_connected = false;
    CmLiveDataQueue m_liveQueue;
    // The queue's drop count at the last TakeDroppedLiveItems; changed under the lock.
    std::atomic<uint64_t> m_reportedDrops{0};
};

// A wait of `milliseconds`; a negative one is 1001 days, which every wait treats as no limit.
NmTimeStamp::CmTimeSpan WaitSpan(int64_t milliseconds);
} // namespace NmToolkit
