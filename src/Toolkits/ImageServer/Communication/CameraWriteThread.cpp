/*
 * Sends queued request texts over a socket from a thread of its own, one at a time: a request that
 * awaits a response holds back the next until ResponseArrived reports its id. Callers queue and
 * signal, and the thread loop dequeues and writes. m_lock guards m_current, which both sides use.
 */
#include "Toolkits/ImageServer/Communication/CameraWriteThread.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"

namespace NmImageServer
{
namespace
{
const NmTimeStamp::CmTimeSpan WriteWait(0, 0, 0, 0, 20);
} // namespace

CmCameraWriteThread::CmCameraWriteThread(NmSocket::CmStreamSocketConnection* socket,
                                         CmImageServerConnection* connection)
    : m_socket(socket)
    , m_connection(connection)
{
}

CmCameraWriteThread::~CmCameraWriteThread()
{
    // The stop must come before the join, or the loop could wait on m_wakeUp and never end.
    Stop();
    try
    {
        Join();
    }
    catch (const NmError::CmError&)
    {
    }
}

bool CmCameraWriteThread::QueueRequest(const std::string& text, bool awaitsResponse, uint32_t requestId,
                                       const std::string& key)
{
    const bool queued = m_queue.EnqueueUnique(CmRequest{key, text, requestId, awaitsResponse});
    if (queued)
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        // With request 7 unanswered, queueing 8 wakes nobody; ResponseArrived(7) later clears the
        // flag and gives the wake-up.
        if (!m_current.awaitsResponse)
            m_wakeUp.Set();
    }
    return queued;
}

void CmCameraWriteThread::ResponseArrived(uint32_t requestId)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_current.awaitsResponse && m_current.requestId == requestId)
    {
        m_current.awaitsResponse = false;
        if (!m_queue.IsEmpty())
            m_wakeUp.Set();
    }
}

void CmCameraWriteThread::Stop()
{
    // Set before the wake-up, so that the woken loop sees it and returns.
    m_stop = 1;
    m_wakeUp.Set();
}

bool CmCameraWriteThread::ThreadFunction(uint64_t)
{
    while (m_stop == 0)
    {
        {
            NmThread::CmCriticalSectionScope scope(m_lock, true);
            if (MaySendNext())
                m_wakeUp.Set();
        }
        m_wakeUp.Wait();
        if (m_stop != 0)
            return true;
        std::string text;
        {
            // A wake-up given before the last request left is no leave for the next one while
            // that request awaits its answer.
            NmThread::CmCriticalSectionScope scope(m_lock, true);
            // The request becomes current before its bytes leave, so even a very quick response
            // finds its id here.
            if (m_current.awaitsResponse || !m_queue.Dequeue(m_current))
                continue;
            // Copied so that the write runs without the lock and ResponseArrived isn't held up by
            // a slow socket.
            text = m_current.text;
        }
        try
        {
            if (!Write(text))
                return true;
        }
        catch (const NmError::CmError&)
        {
            m_connection->HandleConnectionBroken();
            return true;
        }
    }
    return true;
}

bool CmCameraWriteThread::Write(const std::string& text)
{
    const uint64_t size = text.size();
    uint64_t sent = m_socket->Write(text.data(), size, NmSocket::CmStreamSocketConnection::mode_default);
    while (sent < size)
    {
        bool readable = false;
        bool writable = true;
        bool error = false;
        m_socket->Wait(readable, writable, error, WriteWait);
        if (m_stop != 0)
            return false;
        // Continues after a partial write: if 600 of 1000 bytes went, the next call offers 400
        // from offset 600.
        sent += m_socket->Write(text.data() + sent, size - sent, NmSocket::CmStreamSocketConnection::mode_default);
    }
    return true;
}
} // namespace NmImageServer
