/*
 * Takes one image-server connection through its life: connecting, queuing requests, updating
 * parameters, receiving multicast and tearing down. DoConnect stores the parameters and starts a
 * connect thread, whose outcome later creates the write and read threads that carry the traffic.
 * m_apiLock serialises the callers' operations, and m_stateLock guards what the worker threads
 * also touch; where both are needed the outer one is taken first. DoConnect and StartMulticast
 * begin with DoDisconnect, which joins the old threads without holding the state lock, because
 * those threads may be waiting for it. Pending capabilities and options can be set at any time and
 * become active at the next connect.
 */
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/ImageServer/Communication/CameraConnectThread.h"
#include "Toolkits/ImageServer/Communication/CameraWriteThread.h"
#include "Toolkits/ImageServer/Communication/MulticastCameraReadThread.h"

namespace NmImageServer
{
using NmThread::CmCriticalSectionScope;

CmImageServerConnection::CmImageServerConnection()
{
    try
    {
        m_socketClient.Open();
    }
    catch (const NmError::CmError&)
    {
        // The connect fails instead.
    }
}

// DoDisconnect runs first because the threads and the socket connection still use the socket
// client that is closed afterwards. It also calls OnReset, so an installed signalling object has
// to outlive the connection or be detached before with SetSignalling(nullptr).
CmImageServerConnection::~CmImageServerConnection()
{
    {
        CmCriticalSectionScope api(m_apiLock, true);
        DoDisconnect();
    }
    try
    {
        m_socketClient.Close();
    }
    catch (const NmError::CmError&)
    {
    }
}

// Takes only the state lock, which keeps DoDisconnect from destroying the write thread between the
// check and the call. True means that the request was queued, not that it was sent: a write that
// fails later shows up as OnConnectionLost.
bool CmImageServerConnection::SendRequest(const std::string& text, bool awaitsResponse, uint32_t requestId,
                                          const std::string& key)
{
    CmCriticalSectionScope state(m_stateLock, true);
    if (m_state != Connected || !m_writeThread)
        return false;
    return m_writeThread->QueueRequest(text, awaitsResponse, requestId, key);
}

// Overrides are called on the read thread with neither lock held by the caller, so they have to
// guard the data they compare.
bool CmImageServerConnection::IsStaleResponse(const CmResponseBase&)
{
    return false;
}

bool CmImageServerConnection::SetSignalling(CmImageServerSignalling* signalling)
{
    CmCriticalSectionScope api(m_apiLock, true);
    // The pointer may change only after the teardown, since the worker threads read m_signalling
    // without a lock. The old object gets its OnReset inside this call, while it is still
    // installed.
    DoDisconnect();
    m_signalling = signalling;
    if (m_signalling != nullptr)
        m_signalling->OnReset();
    return true;
}

bool CmImageServerConnection::Connect(const std::string& host, uint16_t port, const std::string& cameraId,
                                      const SmConnectParameters& parameters, const std::string& deviceXml, bool secure)
{
    CmCriticalSectionScope api(m_apiLock, true);
    return DoConnect(host, port, cameraId, parameters, deviceXml, false, false, secure);
}

// Copies what is stored, then goes through DoConnect, whose parameters are references and would
// otherwise refer to the members it overwrites. The stored description is passed on as the
// caller's own, so one received from the server at an earlier connect stays and is not replaced by
// the next connect response.
bool CmImageServerConnection::Reconnect()
{
    CmCriticalSectionScope api(m_apiLock, true);
    std::string deviceXml;
    {
        CmCriticalSectionScope state(m_stateLock, true);
        deviceXml = m_deviceXml;
    }
    const std::string host = m_host;
    const std::string cameraId = m_cameraId;
    const SmConnectParameters parameters = m_connectParameters;
    return DoConnect(host, m_port, cameraId, parameters, deviceXml, m_alwaysStandardJpeg, m_transcodeAllFrames,
                     m_secure);
}

bool CmImageServerConnection::PrepareMulticast(const std::string& groupAddress, uint16_t port, uint32_t streamId,
                                               const std::string& deviceXml, const std::string& privacyMask,
                                               int32_t privacyMaskVersion)
{
    CmCriticalSectionScope api(m_apiLock, true);
    return DoPrepareMulticast(groupAddress, port, streamId, true, deviceXml, true, privacyMask, privacyMaskVersion);
}

bool CmImageServerConnection::PrepareMulticast(const std::string& groupAddress, uint16_t port,
                                               const std::string& deviceXml)
{
    CmCriticalSectionScope api(m_apiLock, true);
    return DoPrepareMulticast(groupAddress, port, 0, false, deviceXml, false, "", 0);
}

// Both PrepareMulticast overloads end here. The short one passes no stream id and keepPrivacyMask
// false, which clears the capability, the mask text and the version; the long one leaves the
// capability as SetPrivacyMask set it. The threads that run are not touched, so the values take
// effect with StartMulticast.
bool CmImageServerConnection::DoPrepareMulticast(const std::string& groupAddress, uint16_t port, uint32_t streamId,
                                                 bool streamIdGiven, const std::string& deviceXml, bool keepPrivacyMask,
                                                 const std::string& privacyMask, int32_t privacyMaskVersion)
{
    // Cleared first, so a description that does not parse or has no camera element leaves the id
    // empty instead of keeping that of the previous device.
    m_cameraId.clear();
    try
    {
        NmXerces::CmXmlWrapper wrapper;
        const auto document = wrapper.LoadXml(deviceXml);
        if (const auto camera = document->SelectSingleNode("/camera"))
            camera->GetAttributeValue("cameraid", m_cameraId);
    }
    catch (const NmXerces::CmXmlError&)
    {
        // A description that does not parse names no camera.
    }
    m_host = groupAddress;
    m_port = port;
    CmCriticalSectionScope state(m_stateLock, true);
    m_deviceXml = deviceXml;
    m_activeCapabilities = m_pendingCapabilities;
    if (!keepPrivacyMask)
        m_activeCapabilities.privacyMask = false;
    m_multicastPrivacyMask = privacyMask;
    m_privacyMaskVersion = privacyMaskVersion;
    // These two are switched off whatever the pending settings say. The pending values themselves
    // stay, so a later DoConnect takes them again.
    m_activeCapabilities.multipartData = false;
    m_activeOptions.includeSignatures = false;
    m_multicastStreamIdGiven = streamIdGiven;
    // Without a given id the stored number is 0, and m_multicastStreamIdGiven tells the reader
    // that this 0 is no choice of stream.
    m_multicastStreamId = streamIdGiven ? streamId : 0;
    return true;
}

// There is no handshake to wait for, so the state goes from Disconnected straight to Connected. No
// write thread is made, and SendRequest therefore returns false during multicast although
// IsConnected is true.
bool CmImageServerConnection::StartMulticast()
{
    CmCriticalSectionScope api(m_apiLock, true);
    DoDisconnect();
    std::string privacyMask;
    {
        CmCriticalSectionScope state(m_stateLock, true);
        privacyMask = NmCommon::Trimmed(m_multicastPrivacyMask);
        // Before the reader starts, so that a failure it reports at once is not lost.
        m_state = Connected;
        m_disconnectReason = NoReason;
        m_errorText.clear();
        m_multicastActive = true;
    }
    try
    {
        auto reader = std::make_unique<CmMulticastCameraReadThread>(m_host, m_port, m_multicastStreamId,
                                                                    m_multicastStreamIdGiven, this, privacyMask);
        // The reader is stored and started under the state lock, so a failure it reports through
        // HandleConnectionBroken waits until m_readThread is in place.
        CmCriticalSectionScope state(m_stateLock, true);
        m_readThread = std::move(reader);
        m_readThread->Run(0);
    }
    catch (const NmError::CmError& error)
    {
        {
            // The lock taken in the try block was released when the exception left it, so it is
            // taken anew here. The state set ahead of the start is undone in the same step as the
            // reader is dropped.
            CmCriticalSectionScope state(m_stateLock, true);
            m_readThread.reset();
            m_state = Disconnected;
            m_multicastActive = false;
            m_disconnectReason = NotEstablished;
            m_errorText.clear();
        }
        // A socket error is an ordinary failure and is reported by OnConnectFailed and false.
        // Other errors go on to the caller without a signal, but with the state already back at
        // Disconnected.
        if (dynamic_cast<const NmSocket::CmSocketError*>(&error) == nullptr)
            throw;
        if (m_signalling != nullptr)
            m_signalling->OnConnectFailed();
        return false;
    }
    return true;
}

// The outer lock makes this wait for a connect or teardown in progress, so another thread does not
// see the Broken that DoDisconnect sets on its way to Disconnected. Broken after a lost connection
// is seen.
uint32_t CmImageServerConnection::GetState()
{
    CmCriticalSectionScope api(m_apiLock, true);
    CmCriticalSectionScope state(m_stateLock, true);
    return m_state;
}

bool CmImageServerConnection::IsConnected()
{
    return GetState() == Connected;
}

void CmImageServerConnection::Disconnect()
{
    CmCriticalSectionScope api(m_apiLock, true);
    DoDisconnect();
}

uint32_t CmImageServerConnection::GetDisconnectReason()
{
    CmCriticalSectionScope api(m_apiLock, true);
    CmCriticalSectionScope state(m_stateLock, true);
    // A refused connect update stores Refused but leaves the state Broken, so this still gives 0;
    // the following Disconnect then clears the stored reason. Refused and NotEstablished are seen
    // after a connect that failed.
    return m_state == Disconnected ? m_disconnectReason : NoReason;
}

std::string CmImageServerConnection::GetErrorText()
{
    CmCriticalSectionScope api(m_apiLock, true);
    CmCriticalSectionScope state(m_stateLock, true);
    return m_state == Disconnected ? m_errorText : std::string();
}

std::string CmImageServerConnection::GetCameraId()
{
    CmCriticalSectionScope api(m_apiLock, true);
    return m_cameraId;
}

std::string CmImageServerConnection::GetDeviceName()
{
    return "Unknown";
}

std::string CmImageServerConnection::GetHost()
{
    CmCriticalSectionScope api(m_apiLock, true);
    return m_host;
}

uint16_t CmImageServerConnection::GetPort()
{
    CmCriticalSectionScope api(m_apiLock, true);
    return m_port;
}

bool CmImageServerConnection::IsSecure()
{
    CmCriticalSectionScope api(m_apiLock, true);
    return m_secure;
}

void CmImageServerConnection::SetRequestEncoding(const std::string& encoding)
{
    CmCriticalSectionScope api(m_apiLock, true);
    m_requestBuilder.SetEncoding(encoding);
}

std::string CmImageServerConnection::GetDeviceXml()
{
    CmCriticalSectionScope api(m_apiLock, true);
    CmCriticalSectionScope state(m_stateLock, true);
    return m_deviceXml;
}

// Takes no lock: the version is atomic, because the read thread writes it while callers read it.
int32_t CmImageServerConnection::GetPrivacyMaskVersion()
{
    return m_privacyMaskVersion;
}

// Connect passes false to DoConnect and so overwrites this value, while Reconnect passes the
// stored one. Width and height are not parameters of DoConnect and therefore last over both.
void CmImageServerConnection::SetTranscodeAllFrames(bool transcode)
{
    CmCriticalSectionScope api(m_apiLock, true);
    m_transcodeAllFrames = transcode;
}

void CmImageServerConnection::SetTranscodeWidth(int32_t width)
{
    CmCriticalSectionScope api(m_apiLock, true);
    m_transcodeWidth = width;
}

void CmImageServerConnection::SetTranscodeHeight(int32_t height)
{
    CmCriticalSectionScope api(m_apiLock, true);
    m_transcodeHeight = height;
}

bool CmImageServerConnection::UpdateConnectParameters(const SmConnectParameters& parameters)
{
    // SupportsConnectUpdate takes the same lock again on this thread, so the outer lock has to be
    // re-entrant. Holding it over both calls keeps a connect or teardown from another thread out
    // between the check and the update.
    CmCriticalSectionScope api(m_apiLock, true);
    if (!SupportsConnectUpdate())
        return false;
    return DoConnectUpdate(parameters);
}

bool CmImageServerConnection::SupportsConnectUpdate()
{
    CmCriticalSectionScope api(m_apiLock, true);
    CmCriticalSectionScope state(m_stateLock, true);
    return m_connectUpdateSupported;
}

void CmImageServerConnection::SetMultipartData(bool multipart)
{
    CmCriticalSectionScope api(m_apiLock, true);
    CmCriticalSectionScope state(m_stateLock, true);
    m_pendingCapabilities.multipartData = multipart;
}

void CmImageServerConnection::SetIncludeSignatures(bool include)
{
    CmCriticalSectionScope api(m_apiLock, true);
    CmCriticalSectionScope state(m_stateLock, true);
    m_pendingOptions.includeSignatures = include;
}

void CmImageServerConnection::SetIncludeSequenceNumber(bool include)
{
    CmCriticalSectionScope state(m_stateLock, true);
    m_pendingOptions.includeSequenceNumber = include;
}

void CmImageServerConnection::SetIncludeHasMotionFlags(bool include)
{
    CmCriticalSectionScope state(m_stateLock, true);
    m_pendingOptions.includeHasMotionFlags = include;
}

// The slice and its flag change under one lock, so DoConnect, which copies the pending options
// under the same lock, never takes one without the other.
void CmImageServerConnection::SetTimeRestriction(const NmTimeStamp::CmTimeSlice& restriction)
{
    CmCriticalSectionScope state(m_stateLock, true);
    m_pendingOptions.timeRestriction = restriction;
    m_pendingOptions.timeRestricted = true;
}

// Needs the outer lock held. True means that the connect thread was started; HandleSocketConnected
// and HandleMethodResponse bring the outcome later, from other threads.
bool CmImageServerConnection::DoConnect(const std::string& host, uint16_t port, const std::string& cameraId,
                                        const SmConnectParameters& parameters, const std::string& deviceXml,
                                        bool alwaysStandardJpeg, bool transcodeAllFrames, bool secure)
{
    // Has to come first: the old threads read members such as m_activeOptions and m_connectRequest
    // without a lock, so these may be written only once the threads are gone.
    DoDisconnect();
    m_host = host;
    m_port = port;
    m_cameraId = cameraId;
    m_connectParameters = parameters;
    m_alwaysStandardJpeg = alwaysStandardJpeg;
    m_transcodeAllFrames = transcodeAllFrames;
    m_secure = secure;
    {
        CmCriticalSectionScope state(m_stateLock, true);
        m_deviceXml = deviceXml;
        m_activeCapabilities = m_pendingCapabilities;
        m_activeOptions = m_pendingOptions;
        m_state = Connecting;
        m_disconnectReason = NoReason;
        m_errorText.clear();
    }
    // The connect request takes id 0, so the first NextRequestId(false) after it gives 1.
    m_requestCounter = 0;
    m_lastRequestId = 0;
    // Built before the thread starts, because HandleSocketConnected queues this text from the
    // connect thread as soon as the socket is connected.
    m_connectRequest = m_requestBuilder.CreateConnectRequest(0, m_cameraId, m_connectParameters, alwaysStandardJpeg,
                                                             m_activeCapabilities, transcodeAllFrames, m_transcodeWidth,
                                                             m_transcodeHeight, m_activeOptions);
    if (secure)
        m_socketClient.EnableSSL("ROOT", false, "");
    try
    {
        m_connectThread = std::make_unique<CmCameraConnectThread>(port, host, &m_socketClient, this);
        m_connectThread->Run(0);
    }
    catch (const NmError::CmError&)
    {
        // When the thread cannot be started the error goes to the caller as an exception, with no
        // OnConnectFailed and the reason left at NoReason.
        m_connectThread.reset();
        CmCriticalSectionScope state(m_stateLock, true);
        m_state = Disconnected;
        throw;
    }
    return true;
}

// Needs the outer lock for the counter, the parameters and the request builder.
// UpdateConnectParameters has already checked for support; a caller that comes here directly gets
// true without anything being sent when the server lacks it.
bool CmImageServerConnection::DoConnectUpdate(const SmConnectParameters& parameters)
{
    {
        CmCriticalSectionScope state(m_stateLock, true);
        if (!m_connectUpdateSupported)
            return true;
    }
    // Stored before anything is sent, so the next Reconnect uses the new parameters even if the
    // request is not accepted into the queue.
    m_connectParameters = parameters;
    const int32_t id = NextRequestId(false);
    m_lastRequestId = id;
    const std::string text =
        m_requestBuilder.CreateConnectUpdateRequest(static_cast<uint32_t>(id), m_connectParameters);
    if (text.empty())
        return true;
    // Without a stream id the update is one of adaptive streaming, and a newer one replaces a
    // queued one.
    return SendRequest(text, true, static_cast<uint32_t>(id), m_connectParameters.streamId.empty() ? "adaptive" : "");
}

// Needs the outer lock held and may be called in any state, also when nothing runs; OnReset is
// called then too. The order matters: mark Broken, stop, join the threads, and only then close the
// socket connection they were using.
void CmImageServerConnection::DoDisconnect()
{
    {
        CmCriticalSectionScope state(m_stateLock, true);
        // Broken makes the worker threads' reports harmless: HandleSocketConnected starts no
        // threads, and HandleConnectionBroken returns without OnConnectionLost. An intended
        // teardown is thus not reported as a loss.
        m_state = Broken;
        m_multicastActive = false;
        if (m_readThread)
            m_readThread->Stop();
        if (m_writeThread)
            m_writeThread->Stop();
    }
    // Joined before the connection is closed below, because this thread is the one that writes
    // m_socketConnection. The state lock must be free here, as HandleSocketConnected needs it to
    // finish.
    if (m_connectThread)
    {
        // A connect thread that made its connection after the state became Broken started no
        // threads: those to stop were there already.
        m_connectThread->Cancel();
        try
        {
            m_connectThread->Join();
        }
        catch (const NmError::CmError&)
        {
        }
        m_connectThread.reset();
    }
    try
    {
        if (m_readThread)
            m_readThread->Join();
    }
    catch (const NmError::CmError&)
    {
    }
    try
    {
        if (m_writeThread)
            m_writeThread->Join();
    }
    catch (const NmError::CmError&)
    {
    }
    {
        // SendRequest checks and uses m_writeThread under this lock, so the pointers are cleared
        // under it as well.
        CmCriticalSectionScope state(m_stateLock, true);
        m_writeThread.reset();
        m_readThread.reset();
    }
    if (m_socketConnection != nullptr)
    {
        try
        {
            m_socketClient.CloseConnection(m_socketConnection);
        }
        catch (const NmError::CmError&)
        {
        }
        m_socketConnection = nullptr;
    }
    {
        CmCriticalSectionScope state(m_stateLock, true);
        m_state = Disconnected;
        m_multicastActive = false;
        m_disconnectReason = NoReason;
        m_errorText.clear();
    }
    if (m_signalling != nullptr)
        m_signalling->OnReset();
}

// Counts up and returns 0 in place of 10000: after 9998 come 9999, 0 and 1. The counter has no
// lock of its own, so callers hold the outer lock while other threads may number requests.
int32_t CmImageServerConnection::NextRequestId(bool reset)
{
    if (reset)
        m_requestCounter = 0;
    else if (++m_requestCounter == 10000)
        m_requestCounter = 0;
    return m_requestCounter;
}

std::shared_ptr<NmXerces::CmXmlDocumentWrapper> CmImageServerConnection::GetDeviceXmlDocument()
{
    // The text is copied under the lock and parsed after its release, so that a long description
    // does not hold up the worker threads.
    std::string xml;
    {
        CmCriticalSectionScope state(m_stateLock, true);
        if (m_state != Connected)
            return nullptr;
        xml = m_deviceXml;
    }
    try
    {
        NmXerces::CmXmlWrapper wrapper;
        return wrapper.LoadXml(xml);
    }
    catch (const NmXerces::CmXmlError&)
    {
        return nullptr;
    }
}

bool CmImageServerConnection::SetDeviceXml(const std::string& xml)
{
    // A non-empty text set while connecting also wins over the description in the connect
    // response, which is taken only when m_deviceXml is empty.
    CmCriticalSectionScope state(m_stateLock, true);
    m_deviceXml = xml;
    return true;
}

bool CmImageServerConnection::IsMulticastActive()
{
    CmCriticalSectionScope state(m_stateLock, true);
    return m_multicastActive;
}

int32_t CmImageServerConnection::GetAdaptiveStreamingVersion()
{
    CmCriticalSectionScope state(m_stateLock, true);
    return m_adaptiveStreamingVersion;
}

int32_t CmImageServerConnection::GetAdaptivePlaybackVersion()
{
    CmCriticalSectionScope state(m_stateLock, true);
    return m_adaptivePlaybackVersion;
}

void CmImageServerConnection::SetPrivacyMask(bool privacyMask)
{
    CmCriticalSectionScope state(m_stateLock, true);
    m_pendingCapabilities.privacyMask = privacyMask;
}
} // namespace NmImageServer
