#pragma once

#include "Primitives/Socket/StreamSocketConnection.h"
#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Thread.h"
#include "Primitives/Thread/ThreadQueue.h"
#include "Toolkits/ImageServer/Communication/Request.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace NmImageServer
{
class CmImageServerConnection;

// Sends the requests a connection queues, strictly in queue order, one at a time. After a
// request that awaits its answer nothing more leaves until ResponseArrived reports that
// request's id; there is no time limit on that wait, only Stop ends it. A write that fails
// reports the connection broken and ends the thread: the server never got that request whole,
// so its answer will not come.
class CmCameraWriteThread : public NmThread::CmThread
{
public:
    static constexpr uint64_t QueueCapacity = 10;

    // `socket` and `connection` are borrowed and outlive the thread.
    CmCameraWriteThread(NmSocket::CmStreamSocketConnection* socket, CmImageServerConnection* connection);
    ~CmCameraWriteThread() override;

    // False when 10 requests wait already. A request with a key replaces, in its place, a
    // queued one with the same key.
    bool QueueRequest(const std::string& text, bool awaitsResponse, uint32_t requestId, const std::string& key);
    // A response with this request id has arrived.
    void ResponseArrived(uint32_t requestId);
    // Asks the thread to end; it sends nothing more, not even the rest of a request it is
    // writing. Requests still queued are dropped with the thread.
    void Stop();

protected:
    bool ThreadFunction(uint64_t argument) override;

private:
    // Whether the next request may leave now; with m_lock held.
    bool MaySendNext() { return !m_current.awaitsResponse && !m_queue.IsEmpty(); }
    // The whole text, waiting for room in steps of 20 ms; false when the stop flag ended it.
    // The socket's errors pass.
    bool Write(const std::string& text);

    std::atomic<uint8_t> m_stop{0};
    NmSocket::CmStreamSocketConnection* m_socket;
    CmImageServerConnection* m_connection;
    NmThread::CmThreadQueue<CmRequest> m_queue{QueueCapacity};
    // Guards the current request and the decisions to wake the thread.
    NmThread::CmCriticalSection m_lock;
    CmRequest m_current;
    NmThread::CmCondition m_wakeUp{false, true};
};
} // namespace NmImageServer
