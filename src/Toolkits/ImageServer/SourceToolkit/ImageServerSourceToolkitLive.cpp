/*
 * Starts, feeds and ends live delivery for the source toolkit. StartLiveStream switches the
 * signalling to live and sends the start request; GetLiveData then takes one queued response per
 * call and CreateLiveData turns it into a data item. m_live tells whether delivery is on, and
 * GetLiveData refuses to run without it. m_breakRequested brings a Break to the thread in
 * GetLiveData, which clears it as it throws. HandleChangedAttribute applies new settings, to the
 * running stream where there is one.
 */
#include "Primitives/Common/Error.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/LiveStatusData.h"
#include "Toolkits/ImageServer/Communication/Responses.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerPropertySet.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerStateSignalling.h"
#include "Toolkits/ImageServer/SourceToolkit/LiveFaults.h"

#include <charconv>
#include <string>

namespace NmToolkit
{
namespace
{
using NmImageServer::CmResponseBase;
using NmThread::CmCriticalSectionScope;
using Signalling = CmImageServerStateSignalling;

const char g_startNotSent[] = "Failed to start live stream: start live request could not be sent!";

bool SameKey(const std::string& a, const std::string& b)
{
    return NmCommon::CompareUtf8NoCase(a, b) == 0;
}

// The whole text as a signed 32-bit number.
bool ToInt32(const std::string& text, int32_t& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number has to reach the end of the text: "50" is taken, while "50%" stops early and
    // fails. 2147483648 is out of range and fails too.
    return error == std::errc() && stop == end && !text.empty();
}

// The toolkit's own status report: how many live items were dropped since the last one, at
// the current time (milliseconds since 1970).
std::string DroppedItemsReport(uint64_t dropped)
{
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    return "<livepackage><status><statustime>" + std::to_string(now.GetMilliseconds()) + "</statustime><droppeditems>" +
           std::to_string(dropped) + "</droppeditems></status></livepackage>";
}
} // namespace

void CmImageServerSourceToolkit::StartLiveStream(stream_selection_t selection)
{
    // A Break left over from before the start must not end the first GetLiveData of the new
    // stream.
    m_breakRequested = false;
    if (m_signalling)
        m_signalling->OnReset();
    m_streamSelection = selection;
    if (!m_connected)
        throw CmNotConnectedError<1>();
    // Live and playback exclude each other, so the recorded position and its data are given up
    // here.
    ResetPlaybackPosition();
    if (IsMulticast())
    {
        // Multicast turns the signalling live only after the start has succeeded, so a failure
        // here leaves no activation to undo. The unicast path below needs the opposite order.
        if (!m_connection->StartMulticast())
            throw CmStreamError<2>(g_startNotSent);
        m_signalling->ActivateLive();
        m_live = true;
        return;
    }
    const SmVideoStreamAttributes& attributes = *m_settings.videoStreamAttributes;
    // Motion only: an initial image would be one without motion.
    const bool sendInitialImage = m_settings.sendInitialImage && !attributes.IsMotionOnly();
    // Live before the request can be answered: an image that came before the switch would go
    // where answers to moves wait.
    try
    {
        m_signalling->ActivateLive();
    }
    catch (const NmError::CmError& error)
    {
        throw CmStreamError<2>("Failed to start live stream: " + error.GetDescription());
    }
    if (!m_connection->StartLive(m_settings.compressionRate, attributes.GetAttributesText(), sendInitialImage,
                                 m_streamSelection))
    {
        // The signalling was activated ahead of the request, so a request that was not sent has to
        // take that back.
        m_signalling->DeactivateLive();
        throw CmStreamError<2>(g_startNotSent);
    }
    CmLiveFaults::AfterStartRequest();
    m_live = true;
}

// The selection is kept even when no stream runs. During live it is also sent on, and
// HandleChangedAttribute uses the stored value when it restarts the stream.
void CmImageServerSourceToolkit::UpdateLiveStreamSelection(stream_selection_t selection)
{
    m_streamSelection = selection;
    if (m_live)
        m_connection->ChangeLiveAdaptiveStreaming(m_streamSelection);
}

// Clears a pending Break even when nothing is live. Multicast ends by closing the connection;
// otherwise a stop request is sent and its completion awaited. If the request could not be sent
// there is nothing to wait for, and m_live is cleared all the same.
void CmImageServerSourceToolkit::StopLiveStream()
{
    m_breakRequested = false;
    if (!m_live)
        return;
    if (IsMulticast())
        m_connection->Disconnect();
    else if (m_connection->StopLive())
    {
        try
        {
            m_signalling->WaitForStopLive();
        }
        catch (const NmError::CmError&)
        {
            // A stop that went wrong still ends live delivery here.
        }
    }
    m_live = false;
}

// Sets data only when it returns true. False means that no item came this time: the wait timed out
// or failed with an error, or the response gave no item. A Break, a lost connection, a stream that
// is not live and a corrupted item are told by exceptions.
bool CmImageServerSourceToolkit::GetLiveData(ImData*& data, int64_t timeout)
{
    CmCriticalSectionScope scope(m_lock, true);
    if (m_breakRequested)
    {
        m_breakRequested = false;
        throw CmBreakError<0>();
    }
    if (!m_connected)
        throw CmNotConnectedError<1>();
    if (!m_live)
        throw CmInvalidOperationError<2>("GetLiveData");

    Signalling* signalling = m_signalling.get();
    // Items the live queue had to drop are told before the next one is taken.
    if (const uint64_t dropped = signalling->TakeDroppedLiveItems(); dropped != 0)
    {
        data = new CmLiveStatusData(DroppedItemsReport(dropped));
        return true;
    }
    std::unique_ptr<CmResponseBase> response;
    Signalling::wait_t result = Signalling::WaitTimedOut;
    {
        // The lock is given up only for this block, so that other threads can get in while this
        // one waits. It is held again before m_breakRequested is read below.
        CmCriticalSectionScope released(m_lock, false);
        CmLiveFaults::BeforeTakeWait();
        try
        {
            result = signalling->WaitForLiveResponse(timeout, response);
        }
        catch (const NmError::CmError&)
        {
            // An error while waiting is treated like a timeout, so the caller gets false and can
            // ask again.
            result = Signalling::WaitTimedOut;
        }
    }
    // A Break that came while the lock was left, before the wait or during it, stopped the
    // signalling: the wait ends or finds it not live, and the take tells the break.
    if ((result == Signalling::WaitEnded || result == Signalling::WaitNotLive) && m_breakRequested)
    {
        m_breakRequested = false;
        throw CmBreakError<0>();
    }
    // Without a Break, the same two results mean that the connection was lost, which is why the
    // Break has to be tested first.
    switch (result)
    {
    case Signalling::WaitDone: break;
    case Signalling::WaitEnded: throw CmNotConnectedError<2>();
    case Signalling::WaitNotLive:
        throw CmNotConnectedError<1>(
            "GetLiveData failed: connection to image server was broken while waiting for data!");
    default: return false;
    }

    ImData* item = nullptr;
    try
    {
        item = CreateLiveData(std::move(response));
    }
    catch (const ImToolkitError&)
    {
        // Toolkit errors go to the caller unchanged; other errors are wrapped as stream errors
        // below.
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmStreamError<0>("GetLiveData failed: " + error.GetDescription());
    }
    if (item == nullptr)
        return false;
    data = item;
    return true;
}

// Takes over the response and returns a new item. A missing response or a type without a case here
// gives null, which GetLiveData passes on as false.
ImData* CmImageServerSourceToolkit::CreateLiveData(std::unique_ptr<CmResponseBase> response)
{
    if (!response)
        return nullptr;
    switch (response->GetType())
    {
    case NmImageServer::EmResponseType::Media:
    {
        const auto& media = static_cast<const NmImageServer::CmMediaResponse&>(*response);
        std::unique_ptr<CmImageServerPropertySet> properties = CreatePropertySet(media);
        // An image reply with "Content-length: 0" brings no packet: the factory makes an empty
        // item of an empty buffer, which still carries the properties.
        const media_data_byte_buffer_ptr_t packet =
            media.packets.empty() ? media_data_byte_buffer_ptr_t() : media.packets.front();
        // Only the first packet of a live response is used. release() gives up the property set,
        // so this method no longer frees it.
        ImData* item = m_mediaDataFactory.CreateSingleMediaData(packet, NmTimeStamp::CmTimeStamp(media.current),
                                                                properties.release());
        if (item == nullptr)
            throw CmStreamError<0>("GetLiveData failed: Data received from image server was corrupted!");
        return item;
    }
    case NmImageServer::EmResponseType::LiveStatusInfo:
    {
        const auto* status = dynamic_cast<const NmImageServer::CmLiveStatusInfoResponse*>(response.get());
        if (status == nullptr)
            throw CmStreamError<0>("Failed to parse out of band data.");
        try
        {
            return new CmLiveStatusData(status->text);
        }
        catch (const ImToolkitError& error)
        {
            // A report without its status element is a broken report, not a configuration error.
            throw CmStreamError<0>("GetLiveData failed: " + error.GetDescription());
        }
    }
    default: return nullptr;
    }
}

// Tries the token key, then the compression rate key, then the stream attributes; the first two
// return once they match, so such a name never reaches the attributes.
void CmImageServerSourceToolkit::HandleChangedAttribute(const std::string& name, const std::string& value)
{
    NmImageServer::SmAuthorizationSettings& authorization = m_settings.authorization;
    // The update key counts only with the token method. With another method the name goes on to
    // the checks below.
    if (authorization.method == NmImageServer::SmAuthorizationSettings::MethodToken &&
        SameKey(name, authorization.tokenUpdateKey))
    {
        NmImageServer::SmConnectParameters& parameters = m_settings.connectParameters;
        if (value == parameters.connectionToken)
            return;
        // The token is stored before anything is sent. Without a connection, or with one that
        // cannot update its parameters, storing it is all that happens.
        parameters.connectionToken = value;
        if (m_connected && m_connection->SupportsConnectUpdate() && !m_connection->UpdateConnectParameters(parameters))
            throw CmStreamError<0>("Could not send update connect request when attempting to update connection token!");
        return;
    }
    if (m_settings.compressionRateUpdateKey && SameKey(name, *m_settings.compressionRateUpdateKey))
    {
        int32_t rate = 0;
        // The text is checked before the setting changes, so a bad value leaves the old rate in
        // force.
        if (!ToInt32(value, rate))
            throw CmInvalidArgumentError<1>("/toolkit/config/compression_rate", value,
                                            "Compression rate must be an integer!");
        m_settings.compressionRate = rate;
        if (m_live)
            m_connection->ChangeLiveCompressionRate(rate);
        return;
    }
    // UpdateAttribute must stay first in this condition: it stores the new value, which has to
    // happen without a live stream too. Only a frame rate change during live delivery goes on to
    // the restart.
    if (m_settings.videoStreamAttributes->UpdateAttribute(name, value) == SmVideoStreamAttributes::UpdateFrameRate &&
        m_connected && m_live)
    {
        ImLiveSourceToolkit& live = *this;
        // The new start request takes its text from the attributes just updated and keeps the
        // current stream selection.
        live.StartLiveStream(m_streamSelection);
    }
}
} // namespace NmToolkit
