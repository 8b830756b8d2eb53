#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/Framework/Core/StreamSelection.h"
#include "Toolkits/ImageServer/Communication/ConnectParameters.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace NmImageServer
{
// What the client can take in its replies; announced in the connect request.
struct SmClientCapabilities
{
    bool privacyMask = false;
    bool multipartData = false;
};

// What the connect request asks the server to add to every image, and the time range a
// playback connection is kept to.
struct SmStreamOptions
{
    bool includeHasMotionFlags = false;
    bool includeSequenceNumber = false;
    bool includeSignatures = false;
    bool timeRestricted = false;
    NmTimeStamp::CmTimeSlice timeRestriction;
};

// Writes the requests of the image-server protocol. Each is one XML document on one line,
//     <?xml version="1.0" encoding="UTF-8" standalone="no" ?><methodcall><requestid>7</requestid>
//     <methodname>begin</methodname><compressionrate>50</compressionrate></methodcall>
// followed by "\r\n\r\n", the empty line that ends every block on the connection. Numbers are
// plain decimal digits whatever locale the host program set, flags "yes" or "no", points in
// time milliseconds since 1970-01-01 UTC.
//
// Every operation returns the request's text, or the empty string when a step of building it
// failed; no partial text is returned. XML texts given by the caller that are not well-formed
// throw NmXerces::CmXmlError, and so does a method-call key that is no XML name. Not safe for
// concurrent use: each connection has its own builder, used under its lock.
class CmCommandRequestBuilder
{
public:
    using stream_selection_t = std::shared_ptr<NmToolkit::ImStreamSelection>;

    virtual ~CmCommandRequestBuilder() = default;

    // The encoding the requests name and are written in; "UTF-8" until changed. An empty name
    // writes "ascii".
    void SetEncoding(const std::string& encoding) { m_encoding = encoding; }
    const std::string& GetEncoding() const { return m_encoding; }

    // The connect request carries the credentials only as the connection token inside the
    // connect parameters: its "username" and "password" are always empty. Width and height
    // below 1 ask for the server's size.
    std::string CreateConnectRequest(uint32_t requestId, const std::string& cameraId,
                                     const SmConnectParameters& parameters, bool alwaysStandardJpeg,
                                     const SmClientCapabilities& capabilities, bool transcode, int32_t width,
                                     int32_t height, const SmStreamOptions& options) const;
    std::string CreateConnectUpdateRequest(uint32_t requestId, const SmConnectParameters& parameters) const;

    // `attributes` are XML attributes (name="value" ...) that the server applies to the live
    // stream; blank text sends none.
    std::string CreateLiveRequest(uint32_t requestId, int32_t compressionRate, const std::string& attributes,
                                  bool sendInitialImage, const stream_selection_t& selection) const;
    std::string CreateChangeLiveCompressionRateRequest(uint32_t requestId, int32_t compressionRate) const;
    std::string CreateChangeLiveAdaptiveStreamingRequest(uint32_t requestId, const stream_selection_t& selection) const;
    std::string CreateChangePlaybackAdaptiveStreamingRequest(uint32_t requestId,
                                                             const stream_selection_t& selection) const;
    std::string CreateStopRequest(uint32_t requestId) const;

    std::string CreateBeginRequest(uint32_t requestId, int32_t compressionRate) const;
    std::string CreateEndRequest(uint32_t requestId, int32_t compressionRate) const;
    std::string CreateGotoRequest(uint32_t requestId, int64_t time, int32_t compressionRate, bool keyFramesOnly) const;
    std::string CreateNextRequest(uint32_t requestId, int64_t time, int32_t compressionRate) const;
    std::string CreatePreviousRequest(uint32_t requestId, int64_t time, int32_t compressionRate) const;
    std::string CreateNextSequenceRequest(uint32_t requestId, int64_t time, int32_t compressionRate) const;
    std::string CreatePreviousSequenceRequest(uint32_t requestId, int64_t time, int32_t compressionRate) const;

    // Times and spans in milliseconds.
    std::string CreateAviInformationRequest(uint32_t requestId, int64_t start, int64_t stop) const;
    std::string CreateAlarmsAroundRequest(uint32_t requestId, int64_t centerTime, int32_t numberOfAlarms,
                                          int64_t timeSpan) const;
    std::string CreateAlarmsBetweenRequest(uint32_t requestId, int64_t startTime, int64_t stopTime) const;

    // "up", "down", "left", "right", "upleft", "upright", "downleft", "downright", "home",
    // "zoomin" or "zoomout".
    std::string CreatePtzRequest(uint32_t requestId, const std::string& command) const;
    std::string CreatePtzCenterRequest(uint32_t requestId, int32_t referenceWidth, int32_t referenceHeight,
                                       int32_t centerX, int32_t centerY, int32_t zoom) const;
    std::string CreatePtzRectangleRequest(uint32_t requestId, int32_t referenceWidth, int32_t referenceHeight,
                                          int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    // A "commandlist" document; another root builds nothing.
    std::string CreatePtzCommandRequest(uint32_t requestId, const std::string& commandList) const;
    std::string CreatePresetRequest(uint32_t requestId, const std::string& presetName) const;
    std::string CreateSetPresetRequest(uint32_t requestId, int32_t presetNumber, const std::string& presetName) const;
    std::string CreateGetPresetListRequest(uint32_t requestId) const;
    std::string CreateOutputRequest(uint32_t requestId, const std::string& outputName) const;
    // One element per parameter, named by its key, in the byte order of the keys.
    std::string CreateMethodCallRequest(uint32_t requestId, const std::string& methodName,
                                        const std::map<std::string, std::string>& parameters) const;

private:
    using fill_t = std::function<bool(NmXerces::CmXmlNodeWrapper& call)>;

    // The "methodcall" document with its id and method name, then what `fill` adds, as text.
    std::string Build(uint32_t requestId, const std::string& methodName, const fill_t& fill) const;
    std::string CreateChangeAdaptiveStreamingRequest(uint32_t requestId, bool playback,
                                                     const stream_selection_t& selection) const;

    std::string m_encoding = "UTF-8";
};
} // namespace NmImageServer
