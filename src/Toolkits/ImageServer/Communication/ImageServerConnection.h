#pragma once

#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketConnection.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Toolkits/ImageServer/Communication/CommandRequestBuilder.h"
#include "Toolkits/ImageServer/Communication/ConnectParameters.h"
#include "Toolkits/ImageServer/Communication/ImageServerSignalling.h"
#include "Toolkits/ImageServer/Communication/StopableThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace NmImageServer
{
class CmCameraConnectThread;
class CmCameraWriteThread;

// The client end of the image-server protocol for one device on one image server. It keeps the
// connection's parameters, owns the socket client and the connect, write and read threads,
// numbers the requests and hands them to the write thread, and passes every response the read
// thread delivers to the signalling object its owner installs. It never waits for a response
// itself: the owner waits on its signalling object, with time-outs.
//
// Connect only begins connecting: the outcome arrives as OnConnected or OnConnectFailed, and the
// attempt has no time limit of its own (Disconnect ends it). Commands never throw for protocol
// conditions: while not connected, or with 10 requests waiting, they return false.
//
// Threads: the public operations take the outer (API) lock, then the state lock; the worker
// threads take only the state lock, so a teardown that holds the outer lock while it joins them
// cannot deadlock. A signalling object calls back into no operation from its slots. A derived
// connection that overrides IsStaleResponse disconnects in its own destructor, before its part
// is gone while the read thread may still ask.
class CmImageServerConnection
{
public:
    enum EmState : uint32_t
    {
        Disconnected = 1,
        Connecting = 2,
        Connected = 3,
        // Unusable (lost, refused while connected, or being torn down) until the owner
        // disconnects or connects again.
        Broken = 4,
    };
    enum EmDisconnectReason : uint32_t
    {
        NoReason = 0,
        NotEstablished = 1,
        Refused = 2,
    };

    CmImageServerConnection();
    CmImageServerConnection(const CmImageServerConnection&) = delete;
    CmImageServerConnection& operator=(const CmImageServerConnection&) = delete;
    virtual ~CmImageServerConnection();

    // Queues a request built by the caller; false when not connected or the queue is full.
    virtual bool SendRequest(const std::string& text, bool awaitsResponse, uint32_t requestId, const std::string& key);
    // Whether a media or stop response answers a request that a later one has superseded (it
    // then reaches no signalling); never here.
    virtual bool IsStaleResponse(const CmResponseBase& response);
    // Tears the connection down (OnReset of the old object), stores `signalling` (may be null)
    // and calls its OnReset. Always true.
    virtual bool SetSignalling(CmImageServerSignalling* signalling);
    // Begins connecting; true.
    virtual bool Connect(const std::string& host, uint16_t port, const std::string& cameraId,
                         const SmConnectParameters& parameters, const std::string& deviceXml, bool secure);
    // Connects again with everything stored.
    virtual bool Reconnect();
    // Store what the next StartMulticast receives: the group (an IPv4 or IPv6 address) and UDP
    // port, the RTP stream (SSRC) to take, else the first one seen, and the stream's privacy
    // mask (a "PrivacyMask:" value) in the given version, else none. The camera id comes from
    // the description's "cameraid". Nothing starts and the state stays; always true.
    virtual bool PrepareMulticast(const std::string& groupAddress, uint16_t port, uint32_t streamId,
                                  const std::string& deviceXml, const std::string& privacyMask,
                                  int32_t privacyMaskVersion);
    virtual bool PrepareMulticast(const std::string& groupAddress, uint16_t port, const std::string& deviceXml);
    // Tears down what runs and starts the multicast reader: Connected at once, with no
    // OnConnected (true says it). The reader reports a lost connection when it cannot receive.
    virtual bool StartMulticast();
    virtual uint32_t GetState();
    virtual bool IsConnected();
    virtual void Disconnect();
    // Meaningful while Disconnected; 0 and empty in every other state.
    virtual uint32_t GetDisconnectReason();
    virtual std::string GetErrorText();
    virtual std::string GetCameraId();
    virtual std::string GetDeviceName();
    virtual std::string GetHost();
    virtual uint16_t GetPort();
    virtual bool IsSecure();
    virtual void SetRequestEncoding(const std::string& encoding);
    virtual std::string GetDeviceXml();
    // -1 until a connect response grants a version.
    virtual int32_t GetPrivacyMaskVersion();
    // For the next Reconnect.
    virtual void SetTranscodeAllFrames(bool transcode);
    // For every later connect; values below 1 are not sent.
    virtual void SetTranscodeWidth(int32_t width);
    virtual void SetTranscodeHeight(int32_t height);
    // A connect update when the server supports it; otherwise false and nothing changes.
    virtual bool UpdateConnectParameters(const SmConnectParameters& parameters);
    virtual bool SupportsConnectUpdate();
    // The pending client capabilities and connect options, taken at every connect.
    virtual void SetMultipartData(bool multipart);
    virtual void SetIncludeSignatures(bool include);
    virtual void SetIncludeSequenceNumber(bool include);
    virtual void SetIncludeHasMotionFlags(bool include);
    virtual void SetTimeRestriction(const NmTimeStamp::CmTimeSlice& restriction);

    // For the device connections, with the outer lock held.
    bool DoConnect(const std::string& host, uint16_t port, const std::string& cameraId,
                   const SmConnectParameters& parameters, const std::string& deviceXml, bool alwaysStandardJpeg,
                   bool transcodeAllFrames, bool secure);
    bool DoConnectUpdate(const SmConnectParameters& parameters);
    bool DoPrepareMulticast(const std::string& groupAddress, uint16_t port, uint32_t streamId, bool streamIdGiven,
                            const std::string& deviceXml, bool keepPrivacyMask, const std::string& privacyMask,
                            int32_t privacyMaskVersion);
    // The parameters of the next Reconnect, taken without any request.
    void SetStoredConnectParameters(const SmConnectParameters& parameters) { m_connectParameters = parameters; }
    // Stops and joins the threads, closes the socket connection and calls OnReset; sends
    // nothing to the server.
    void DoDisconnect();
    // Request ids run 1, 2, ..., 9999, 0, 1, ...; with reset the counter starts over at 0.
    int32_t NextRequestId(bool reset);
    // The parsed device description while connected; null otherwise or when it does not parse.
    std::shared_ptr<NmXerces::CmXmlDocumentWrapper> GetDeviceXmlDocument();
    bool SetDeviceXml(const std::string& xml);
    bool IsMulticastActive();
    void SetPrivacyMask(bool privacyMask);
    // The server's adaptive-streaming capabilities from the last connect response.
    int32_t GetAdaptiveStreamingVersion();
    int32_t GetAdaptivePlaybackVersion();

    // For the worker threads.
    void HandleSocketConnected(NmSocket::CmStreamSocketConnection* connection);
    void HandleMethodResponse(std::unique_ptr<CmResponseBase> response);
    // A read or write failed, or a method response did not parse: Broken, and OnConnectionLost
    // (with the state lock held) when connecting or connected.
    void HandleConnectionBroken();
    void HandleLiveStatus(std::unique_ptr<CmLiveStatusInfoResponse> response);
    void HandleMediaResponse(std::unique_ptr<CmMediaResponse> response);
    // From the multicast reader: irregularities of reception, for the signalling.
    void HandleMulticastNotice(uint16_t kind, uint32_t value);
    // What the current read thread was started with; fixed until the next connect.
    const SmClientCapabilities& GetActiveClientCapabilities() const { return m_activeCapabilities; }
    const SmStreamOptions& GetActiveConnectOptions() const { return m_activeOptions; }

protected:
    // The outer lock, which the commands hold while they number and build their requests.
    NmThread::CmCriticalSection& GetApiLock() { return m_apiLock; }
    CmCommandRequestBuilder& GetRequestBuilder() { return m_requestBuilder; }

private:
    std::string m_deviceXml;
    std::atomic<int32_t> m_privacyMaskVersion{-1};
    NmThread::CmCriticalSection m_apiLock;
    // Guards the state, reason and error text, what the connect response sets, the pending
    // capabilities and options, and which threads exist.
    NmThread::CmCriticalSection m_stateLock;
    uint32_t m_state = Disconnected;
    uint32_t m_disconnectReason = NoReason;
    std::string m_errorText;
    NmSocket::CmStreamSocketClient m_socketClient;
    NmSocket::CmStreamSocketConnection* m_socketConnection = nullptr;
    std::unique_ptr<CmCameraConnectThread> m_connectThread;
    int32_t m_requestCounter = 0;
    int32_t m_lastRequestId = 0;
    std::string m_connectRequest;
    std::string m_host;
    uint16_t m_port = 0;
    std::string m_cameraId;
    std::unique_ptr<CmCameraWriteThread> m_writeThread;
    std::unique_ptr<CmStopableThread> m_readThread;
    bool m_alwaysStandardJpeg = false;
    bool m_transcodeAllFrames = false;
    bool m_secure = false;
    bool m_multicastActive = false;
    std::string m_multicastPrivacyMask;
    uint32_t m_multicastStreamId = 0;
    bool m_multicastStreamIdGiven = false;
    int32_t m_transcodeWidth = -1;
    int32_t m_transcodeHeight = -1;
    bool m_connectUpdateSupported = false;
    SmClientCapabilities m_activeCapabilities;
    SmClientCapabilities m_pendingCapabilities;
    SmStreamOptions m_activeOptions;
    SmStreamOptions m_pendingOptions;
    SmConnectParameters m_connectParameters;
    CmImageServerSignalling* m_signalling = nullptr;
    int32_t m_adaptiveStreamingVersion = 0;
    int32_t m_adaptivePlaybackVersion = 0;
    CmCommandRequestBuilder m_requestBuilder;
};
} // namespace NmImageServer
