#pragma once

#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace NmXerces
{
class CmXmlDocumentWrapper;
} // namespace NmXerces

namespace NmImageServer
{
// An image-server connection bound to one device of the server, and the commands every kind of
// device takes: live streaming, playback moves, adaptive-streaming changes and generic method
// calls. Each command numbers one request under the outer lock and queues it; none waits for
// the answer, which arrives through the signalling. True means queued: false while not
// connected, with 10 requests waiting, or when the request could not be built (its id is used
// up all the same).
//
// The playback commands (StartLive, StopLive and the moves) remember their id: a stop or media
// response for any other id answers a superseded command and counts as stale, except while
// receiving multicast. Before the first of them every stop or media response of a TCP
// connection is stale.
//
// This kind knows no device description: it connects from none and answers false to the
// description operations; the audio and camera kinds fill them.
class CmImageServerDatabaseConnection : public CmImageServerConnection
{
public:
    using stream_selection_t = CmCommandRequestBuilder::stream_selection_t;

    CmImageServerDatabaseConnection() = default;
    ~CmImageServerDatabaseConnection() override;

    bool IsStaleResponse(const CmResponseBase& response) override;
    std::string GetDeviceName() override;

    // Connects with everything the description says (server, device id, connect parameters,
    // transcoding, time restriction); false, with nothing changed, when it lacks any of them.
    // Errors of the connect parameters and of the time-restriction stamps reach the caller.
    virtual bool ConnectFromDeviceXml(const std::string& deviceXml, bool alwaysStandardJpeg);
    // Connect of the base connection with the device's own transcoding rule.
    virtual bool Connect(const std::string& host, uint16_t port, const std::string& cameraId,
                         const SmConnectParameters& parameters, const std::string& deviceXml, bool alwaysStandardJpeg,
                         bool secure);
    using CmImageServerConnection::Connect;
    // Takes the new description and its connect parameters, and sends a connect update when the
    // server supports one (true without sending otherwise).
    virtual bool UpdateFromDeviceXml(const std::string& deviceXml);

    virtual bool ChangeLiveCompressionRate(int32_t compressionRate);
    // The selection is left out while the server has no adaptive streaming.
    virtual bool StartLive(int32_t compressionRate, const std::string& streamAttributes, bool sendInitialImage,
                           stream_selection_t selection);
    // False at once while the server has no adaptive streaming (playback: adaptive playback).
    virtual bool ChangeLiveAdaptiveStreaming(stream_selection_t selection);
    virtual bool ChangePlaybackAdaptiveStreaming(stream_selection_t selection);
    virtual bool StopLive();
    // Times in milliseconds since 1970-01-01 UTC.
    virtual bool GoTo(int64_t time, int32_t compressionRate, bool keyFramesOnly);
    virtual bool Next(int64_t time, int32_t compressionRate);
    virtual bool Previous(int64_t time, int32_t compressionRate);
    virtual bool NextSequence(int64_t time, int32_t compressionRate);
    virtual bool PreviousSequence(int64_t time, int32_t compressionRate);
    virtual bool Begin(int32_t compressionRate);
    virtual bool End(int32_t compressionRate);
    virtual bool SendMethodCall(const std::string& methodName, const std::map<std::string, std::string>& parameters);
    virtual bool SendMethodCall(const std::string& methodName);

    int32_t GetLastPlaybackRequestId() const { return m_lastPlaybackRequestId; }

protected:
    using build_t = std::function<std::string(CmCommandRequestBuilder& builder, uint32_t requestId)>;

    // The command procedure: under the outer lock, the next id (remembered for playback
    // commands), the request `build` makes with it, and the queueing.
    bool SendCommand(bool awaitsResponse, bool playback, const build_t& build);

    // The device-description connect after the device id was found: the endpoint under `root`,
    // "connectparam", the time restriction, then DoConnect. False when any is missing.
    bool ConnectFromDocument(const std::shared_ptr<NmXerces::CmXmlDocumentWrapper>& document,
                             const std::string& deviceXml, const std::string& root, const std::string& cameraId,
                             bool alwaysStandardJpeg, bool transcodeAllFrames);
    bool UpdateFromDocument(const std::string& deviceXml, const std::string& root);
    // Whether the node at `path` of the description in force says "yes" in any letter case.
    static bool IsYes(NmXerces::CmXmlDocumentWrapper& document, const std::string& path);

private:
    std::atomic<int32_t> m_lastPlaybackRequestId{-1};
};
} // namespace NmImageServer
