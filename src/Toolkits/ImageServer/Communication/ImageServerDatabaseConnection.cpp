/*
 * Turns device commands and device descriptions into calls on the base connection. Every command
 * funnels through SendCommand, which numbers, builds and queues one request under the API lock, so
 * the individual methods differ just in the builder call and two flags. Playback commands also
 * store their id in an atomic that IsStaleResponse compares with incoming stop and media responses
 * on the read thread. Descriptions take another path: ConnectFromDocument and UpdateFromDocument
 * read the XML first and take the lock afterwards, before handing over to DoConnect or
 * DoConnectUpdate.
 */
#include "Toolkits/ImageServer/Communication/ImageServerDatabaseConnection.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/ImageServer/Communication/ServerEndpoint.h"

namespace NmImageServer
{
using NmThread::CmCriticalSectionScope;

// Disconnecting here, and not just in the base destructor, matters because once this body ends the
// override and the stored id are gone, and a virtual call would reach the base version.
CmImageServerDatabaseConnection::~CmImageServerDatabaseConnection()
{
    // The read thread asks IsStaleResponse until it is joined.
    Disconnect();
}

// Filters by response type first, so answers to other commands pass whatever their id is. With 7
// as the last playback id, a media response for 6 is stale outside multicast, while one for 7 is
// kept.
bool CmImageServerDatabaseConnection::IsStaleResponse(const CmResponseBase& response)
{
    const uint32_t type = response.GetType();
    if (type != EmResponseType::Stop && type != EmResponseType::Media)
        return false;
    // Compared wide, so that no id a server sends matches the -1 of "no playback command yet".
    if (static_cast<int64_t>(response.GetRequestId()) == static_cast<int64_t>(m_lastPlaybackRequestId.load()))
        return false;
    return !IsMulticastActive();
}

std::string CmImageServerDatabaseConnection::GetDeviceName()
{
    return "Unknown";
}

bool CmImageServerDatabaseConnection::ConnectFromDeviceXml(const std::string&, bool)
{
    return false;
}

// This is the seven-argument form; the six-argument Connect of the base stays callable through the
// using-declaration in the class.
bool CmImageServerDatabaseConnection::Connect(const std::string&, uint16_t, const std::string&,
                                              const SmConnectParameters&, const std::string&, bool, bool)
{
    return false;
}

bool CmImageServerDatabaseConnection::UpdateFromDeviceXml(const std::string&)
{
    return false;
}

bool CmImageServerDatabaseConnection::ConnectFromDocument(
    const std::shared_ptr<NmXerces::CmXmlDocumentWrapper>& document, const std::string& deviceXml,
    const std::string& root, const std::string& cameraId, bool alwaysStandardJpeg, bool transcodeAllFrames)
{
    SmServerEndpoint endpoint;
    std::string connectParameters;
    try
    {
        endpoint = ReadServerEndpoint(document, root);
        // The range is checked before the port is narrowed to 16 bits below; 65536 would otherwise
        // wrap to 0 and 65537 to port 1.
        if (!endpoint.valid || endpoint.port < 0 || endpoint.port > 0xFFFF)
            return false;
        const auto parameters = document->SelectSingleNode("/" + root + "/connectparam");
        if (!parameters || !parameters->GetValue(connectParameters))
            return false;
        // The restriction node is optional: without it the connect goes on and SetTimeRestriction
        // is not called. A node that is present must hold both a readable start and a readable
        // end.
        if (const auto restriction = document->SelectSingleNode("/" + root + "/timerestriction"))
        {
            const auto start = restriction->SelectSingleNode("starttime");
            const auto end = restriction->SelectSingleNode("endtime");
            std::string startText;
            std::string endText;
            if (!start || !end || !start->GetValue(startText) || !end->GetValue(endText))
                return false;
            NmTimeStamp::CmTimeStamp begin;
            NmTimeStamp::CmTimeStamp finish;
            begin.SetFromRFC3339String(startText);
            finish.SetFromRFC3339String(endText);
            // Reached once both stamps are parsed, so a half-read slice is not stored. It comes
            // before DoConnect, so the restriction is in place when connecting starts.
            SetTimeRestriction(NmTimeStamp::CmTimeSlice(begin, finish));
        }
    }
    catch (const NmXerces::CmXmlError&)
    {
        return false;
    }
    // Taken after the XML work, so a description that is refused above does not hold up other
    // users of the connection. Parsing sits outside the try block, which is why its errors are not
    // turned into false.
    CmCriticalSectionScope api(GetApiLock(), true);
    const SmConnectParameters parsed = SmConnectParameters::Parse(connectParameters);
    return DoConnect(endpoint.host, static_cast<uint16_t>(endpoint.port), cameraId, parsed, deviceXml,
                     alwaysStandardJpeg, transcodeAllFrames, endpoint.secure);
}

// Checks that the new description is readable before touching any stored state; a missing or
// unreadable "connectparam" returns false with the old description still in force.
bool CmImageServerDatabaseConnection::UpdateFromDocument(const std::string& deviceXml, const std::string& root)
{
    std::string connectParameters;
    try
    {
        NmXerces::CmXmlWrapper wrapper;
        const auto document = wrapper.LoadXml(deviceXml);
        const auto parameters = document->SelectSingleNode("/" + root + "/connectparam");
        if (!parameters || !parameters->GetValue(connectParameters))
            return false;
    }
    catch (const NmXerces::CmXmlError&)
    {
        return false;
    }
    CmCriticalSectionScope api(GetApiLock(), true);
    const SmConnectParameters parsed = SmConnectParameters::Parse(connectParameters);
    // Parameters and description are stored before the update is sent and stay stored when
    // DoConnectUpdate returns false. Both change under the same lock, so other holders of it see a
    // matching pair.
    SetStoredConnectParameters(parsed);
    SetDeviceXml(deviceXml);
    return DoConnectUpdate(parsed);
}

// A missing node, an unreadable value and any other text count as no: "YES" gives true, "true"
// gives false.
bool CmImageServerDatabaseConnection::IsYes(NmXerces::CmXmlDocumentWrapper& document, const std::string& path)
{
    const auto node = document.SelectSingleNode(path);
    std::string text;
    return node && node->GetValue(text) && NmCommon::CompareUtf8NoCase(text, "yes") == 0;
}

bool CmImageServerDatabaseConnection::SendCommand(bool awaitsResponse, bool playback, const build_t& build)
{
    // Held from numbering to queueing, so two threads cannot queue their requests in a different
    // order than their ids.
    CmCriticalSectionScope api(GetApiLock(), true);
    const int32_t id = NextRequestId(false);
    // Stored before the request is queued, because the answer may reach the read thread before
    // SendRequest returns and would then be compared with the previous id.
    if (playback)
        m_lastPlaybackRequestId = id;
    const std::string text = build(GetRequestBuilder(), static_cast<uint32_t>(id));
    if (text.empty())
        return false;
    return SendRequest(text, awaitsResponse, static_cast<uint32_t>(id), "");
}

bool CmImageServerDatabaseConnection::ChangeLiveCompressionRate(int32_t compressionRate)
{
    // Not a playback command: the running live stream keeps its id, so its images go on matching
    // after the rate change.
    return SendCommand(true, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateChangeLiveCompressionRateRequest(id, compressionRate); });
}

bool CmImageServerDatabaseConnection::StartLive(int32_t compressionRate, const std::string& streamAttributes,
                                                bool sendInitialImage, stream_selection_t selection)
{
    // The selection is a by-value parameter, so the reset leaves the caller's own untouched. Live
    // still starts, just without the selection.
    if (GetAdaptiveStreamingVersion() < 1)
        selection.reset();
    // The lambdas in these commands capture by reference, which holds because SendCommand runs
    // them before it returns; storing one for later would leave it with dangling parameters.
    return SendCommand(
        false, true,
        [&](CmCommandRequestBuilder& builder, uint32_t id)
        { return builder.CreateLiveRequest(id, compressionRate, streamAttributes, sendInitialImage, selection); });
}

bool CmImageServerDatabaseConnection::ChangeLiveAdaptiveStreaming(stream_selection_t selection)
{
    // Returns before SendCommand, so a refused change uses up no request id.
    if (GetAdaptiveStreamingVersion() < 1)
        return false;
    return SendCommand(false, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateChangeLiveAdaptiveStreamingRequest(id, selection); });
}

bool CmImageServerDatabaseConnection::ChangePlaybackAdaptiveStreaming(stream_selection_t selection)
{
    if (GetAdaptivePlaybackVersion() < 1)
        return false;
    return SendCommand(false, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateChangePlaybackAdaptiveStreamingRequest(id, selection); });
}

bool CmImageServerDatabaseConnection::StopLive()
{
    // Counts as playback so that late live images are dropped: with live as 5 and stop as 6, an
    // image for 5 that is still on its way becomes stale, while the stop answer for 6 passes.
    return SendCommand(true, true,
                       [](CmCommandRequestBuilder& builder, uint32_t id) { return builder.CreateStopRequest(id); });
}

bool CmImageServerDatabaseConnection::GoTo(int64_t time, int32_t compressionRate, bool keyFramesOnly)
{
    // Each move replaces the remembered id, so with two quick calls numbered 8 and 9 the image for
    // 8 is discarded and the one for 9 is shown to be current.
    return SendCommand(true, true,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateGotoRequest(id, time, compressionRate, keyFramesOnly); });
}

bool CmImageServerDatabaseConnection::Next(int64_t time, int32_t compressionRate)
{
    // No playback position is kept in this class; the caller supplies the time with each step.
    return SendCommand(true, true,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateNextRequest(id, time, compressionRate); });
}

bool CmImageServerDatabaseConnection::Previous(int64_t time, int32_t compressionRate)
{
    return SendCommand(true, true,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreatePreviousRequest(id, time, compressionRate); });
}

bool CmImageServerDatabaseConnection::NextSequence(int64_t time, int32_t compressionRate)
{
    return SendCommand(true, true,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateNextSequenceRequest(id, time, compressionRate); });
}

bool CmImageServerDatabaseConnection::PreviousSequence(int64_t time, int32_t compressionRate)
{
    return SendCommand(true, true,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreatePreviousSequenceRequest(id, time, compressionRate); });
}

bool CmImageServerDatabaseConnection::Begin(int32_t compressionRate)
{
    return SendCommand(true, true,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateBeginRequest(id, compressionRate); });
}

bool CmImageServerDatabaseConnection::End(int32_t compressionRate)
{
    return SendCommand(true, true,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateEndRequest(id, compressionRate); });
}

bool CmImageServerDatabaseConnection::SendMethodCall(const std::string& methodName,
                                                     const std::map<std::string, std::string>& parameters)
{
    // Neither flag is set, so a method call leaves the current playback id alone and its images
    // keep arriving.
    return SendCommand(false, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateMethodCallRequest(id, methodName, parameters); });
}

bool CmImageServerDatabaseConnection::SendMethodCall(const std::string& methodName)
{
    // Goes through the virtual two-argument overload with an empty map, so a derived class that
    // overrides that one handles both forms.
    return SendMethodCall(methodName, {});
}
} // namespace NmImageServer
