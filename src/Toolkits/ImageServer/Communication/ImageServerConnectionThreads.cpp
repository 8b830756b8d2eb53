// What the worker threads report to the connection.
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/ImageServer/Communication/CameraReadThread.h"
#include "Toolkits/ImageServer/Communication/CameraWriteThread.h"

namespace NmImageServer
{
using NmThread::CmCriticalSectionScope;

// Runs on the connect thread; a null connection means that none was made. The state stays
// Connecting on success, until the connect response arrives and HandleMethodResponse decides.
void CmImageServerConnection::HandleSocketConnected(NmSocket::CmStreamSocketConnection* connection)
{
    bool failed = false;
    {
        CmCriticalSectionScope state(m_stateLock, true);
        // A connection made after a teardown began is closed by that teardown.
        m_socketConnection = connection;
        if (m_state != Connecting)
            return;
        if (connection != nullptr)
        {
            // Both threads start with the state lock held, so a response or failure they report
            // waits until the connect request is queued. The write thread comes first because
            // HandleMediaResponse, on the read thread, uses m_writeThread without a lock.
            m_writeThread = std::make_unique<CmCameraWriteThread>(connection, this);
            m_writeThread->Run(0);
            m_readThread = std::make_unique<CmCameraReadThread>(connection, this);
            m_readThread->Run(0);
            // The connect request always carries id 0.
            m_writeThread->QueueRequest(m_connectRequest, true, 0, "");
        }
        else
        {
            m_state = Disconnected;
            m_multicastActive = false;
            m_disconnectReason = NotEstablished;
            m_errorText.clear();
            failed = true;
        }
    }
    // Called after the lock is released. Reading m_signalling without it works because
    // SetSignalling joins this thread before it changes the pointer.
    if (failed && m_signalling != nullptr)
        m_signalling->OnConnectFailed();
}

// Runs on the read thread in two steps: the state changes under the lock, then the signalling is
// called without it. A response that arrives while not yet connected is dropped after its effect
// on the state, so the answer to the connect request shows up as OnConnected or OnConnectFailed
// and not as a method response.
void CmImageServerConnection::HandleMethodResponse(std::unique_ptr<CmResponseBase> response)
{
    bool wasConnected = false;
    bool connected = false;
    bool lost = false;
    bool failed = false;
    {
        CmCriticalSectionScope state(m_stateLock, true);
        // Taken before the state changes, so the response that refuses a connect update still
        // reaches OnMethodResponse, ahead of OnConnectionLost.
        wasConnected = m_state == Connected;
        if (wasConnected && response->GetType() == EmResponseType::ConnectUpdate)
        {
            const auto& update = static_cast<const CmConnectUpdateResponse&>(*response);
            if (!update.connected)
            {
                m_state = Broken;
                m_multicastActive = false;
                m_disconnectReason = Refused;
                m_errorText = update.errorReason;
                lost = true;
            }
        }
        else if (m_state == Connecting && response->GetType() == EmResponseType::Connect)
        {
            const auto& answer = static_cast<const CmConnectResponse&>(*response);
            if (answer.connected)
            {
                // A description the caller gave stays.
                if (m_deviceXml.empty())
                    m_deviceXml = answer.cameraDescription;
                m_errorText.clear();
                m_state = Connected;
                m_privacyMaskVersion = answer.privacyMaskVersion;
                m_connectUpdateSupported = answer.connectUpdateSupported;
                m_adaptiveStreamingVersion = answer.adaptiveStreamingVersion;
                m_adaptivePlaybackVersion = answer.adaptivePlaybackVersion;
                connected = true;
            }
            else
            {
                // The threads and the socket connection stay after a refusal, since the read
                // thread cannot join itself here; the next DoDisconnect clears them away.
                m_state = Disconnected;
                m_multicastActive = false;
                m_privacyMaskVersion = -1;
                m_disconnectReason = Refused;
                m_errorText = answer.errorReason;
                failed = true;
            }
        }
        // The write thread holds back its queue until the awaited id arrives. After a refusal or
        // during a teardown it is not told, so this response lets no queued request go out on a
        // connection that is finished.
        if (m_state != Disconnected && m_state != Broken && m_writeThread)
            m_writeThread->ResponseArrived(response->GetRequestId());
    }
    // A stop answer for an earlier stop (one that Break overtook, say) must not end the live
    // stream started since.
    if (wasConnected && m_signalling != nullptr && !IsStaleResponse(*response))
        m_signalling->OnMethodResponse(std::move(response));
    else
        response.reset();
    if (m_signalling == nullptr)
        return;
    // At most one of the three flags is set, since a response is either a connect update or a
    // connect answer.
    if (connected)
        m_signalling->OnConnected();
    else if (lost)
        m_signalling->OnConnectionLost();
    else if (failed)
        m_signalling->OnConnectFailed();
}

// The first report wins: the state is Broken afterwards, so when the read and write threads both
// fail, OnConnectionLost is called once. The slot runs with the state lock held and must not wait
// for a thread that needs this lock, for example one inside SendRequest.
void CmImageServerConnection::HandleConnectionBroken()
{
    CmCriticalSectionScope state(m_stateLock, true);
    if (m_state != Connecting && m_state != Connected)
        return;
    m_state = Broken;
    m_multicastActive = false;
    if (m_signalling != nullptr)
        m_signalling->OnConnectionLost();
}

void CmImageServerConnection::HandleLiveStatus(std::unique_ptr<CmLiveStatusInfoResponse> response)
{
    if (m_signalling != nullptr)
        m_signalling->OnLiveStatus(std::move(response));
}

void CmImageServerConnection::HandleMulticastNotice(uint16_t kind, uint32_t value)
{
    if (m_signalling != nullptr)
        m_signalling->OnMulticastNotice(kind, value);
}

// Takes no state lock, so a stream of images does not compete with callers for it. The state is
// not checked either: media responses can still reach the signalling during a teardown, until the
// read thread has been joined.
void CmImageServerConnection::HandleMediaResponse(std::unique_ptr<CmMediaResponse> response)
{
    // The write thread and the signalling change only while no read thread runs.
    if (m_writeThread)
        m_writeThread->ResponseArrived(response->GetRequestId());
    // The response is moved away here, so its request id has to be read before this point.
    if (m_signalling != nullptr && !IsStaleResponse(*response))
        m_signalling->OnMediaResponse(std::move(response));
}
} // namespace NmImageServer
