/*
 * Moves through recorded data and hands out the item at the position reached. A move drops old
 * answers, sends a request through m_connection, waits for the answer and, if it brings a usable
 * record, keeps it in m_currentResponse. GetData builds the item from that response when needed
 * and returns clones of it. m_currentData and m_dataBuilt describe m_currentResponse, so the three
 * have to change together. A move that fails or finds nothing leaves the held position alone,
 * though MoveTo may have to send the server back to it.
 */
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerPropertyNames.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerPropertySet.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerStateSignalling.h"
#include "Toolkits/ImageServer/SourceToolkit/SlimImageServerPropertySet.h"

namespace NmToolkit
{
namespace
{
using NmImageServer::CmMediaResponse;
using Signalling = CmImageServerStateSignalling;

// The earliest time a stamp holds: 1601-01-01 00:00 UTC.
constexpr int64_t g_earliestTime = -11'644'473'600'000;
const char g_signingDataName[] = "Orig_NonConv_Data_for_Signing";
const char g_moveToEmpty[] = "Could not move to specific time: Move response contained an empty media data packet!";

// An answer with all three times at 0 names no record, neither here nor before or after.
bool HasNoRecord(const CmMediaResponse& response)
{
    return response.previous == 0 && response.current == 0 && response.next == 0;
}
} // namespace

// Guards the public moves and GetData. The connection is tested first, so a disconnected toolkit
// reports that even if m_live is still set.
void CmImageServerSourceToolkit::CheckPlayback(const char* operation) const
{
    if (!m_connected)
        throw CmNotConnectedError<1>();
    if (m_live)
        throw CmInvalidOperationError<1>(operation);
}

void CmImageServerSourceToolkit::ResetPlaybackPosition()
{
    m_currentData.reset();
    m_currentResponse.reset();
    m_dataBuilt = false;
}

void CmImageServerSourceToolkit::UpdatePlaybackStreamSelection(stream_selection_t selection)
{
    if (m_connection)
        m_connection->ChangePlaybackAdaptiveStreaming(selection);
}

bool CmImageServerSourceToolkit::SendMoveRequest(const std::function<bool()>& request)
{
    // Whatever waits in the move queue now answers no move of this one.
    m_signalling->ClearMoveAnswers();
    // The clearing has to come before the request: done afterwards, it could throw away a quick
    // answer to this very move.
    return request();
}

// Returns a response or throws, never null, so callers use the result without a test. The response
// may still have no packets; Accept or MoveTo rejects that.
std::unique_ptr<CmMediaResponse> CmImageServerSourceToolkit::WaitForMoveResult()
{
    std::unique_ptr<CmMediaResponse> response;
    Signalling::wait_t result = Signalling::WaitEnded;
    try
    {
        result = m_signalling->WaitForMoveResponse(response);
    }
    catch (const NmError::CmError&)
    {
        throw CmStreamError<0>("Internal error thrown while waiting for move operation result!");
    }
    if (result == Signalling::WaitDone && response)
    {
        // A single packet without bytes is no packet at all.
        auto& packets = response->packets;
        if (packets.size() == 1 && (!packets.front() || packets.front()->IsEmpty()))
            packets.clear();
        // The motion flags go by packet index. Left in place, they would let CreatePropertySet
        // report motion for a response without packets.
        if (packets.empty())
            response->hasMotion.clear();
        return response;
    }
    // A lost connection explains a failed wait better than the wait result does, so it is reported
    // first.
    if (!m_connected)
        throw CmNotConnectedError<2>("Toolkit was disconnected from image server while waiting for move operation "
                                     "response!");
    switch (result)
    {
    case Signalling::WaitDone: throw CmStreamError<0>("Move operation returned empty response!");
    case Signalling::WaitTimedOut:
        throw CmStreamError<0>("Timeout of 30 seconds occurred while waiting for move operation response!");
    default:
        throw CmStreamError<0>("Operation was cancelled while waiting for move operation response, or connection was "
                               "closed by peer!");
    }
}

// Makes the response the new position. The packet test comes before any member changes, so a
// rejected response leaves the old position and its data usable.
void CmImageServerSourceToolkit::Accept(std::unique_ptr<CmMediaResponse> response, const char* emptyPacketDetail)
{
    if (response->packets.empty())
        throw CmStreamError<1>(emptyPacketDetail);
    m_dataBuilt = false;
    m_currentData.reset();
    m_currentResponse = std::move(response);
}

// The common path of the moves that need no search criteria. A relative move that gets back the
// record already held has nowhere to go: at 5000, a next request answered with 5000 gives no_data.
// MoveFirst and MoveLast may rightly land on the held record, so firstOrLast looks for an answer
// without a record instead.
CmImageServerSourceToolkit::move_status_t CmImageServerSourceToolkit::Move(const std::function<bool()>& request,
                                                                           const char* notSentDetail,
                                                                           const char* emptyPacketDetail,
                                                                           bool firstOrLast)
{
    if (!SendMoveRequest(request))
        throw CmStreamError<1>(notSentDetail);
    std::unique_ptr<CmMediaResponse> response = WaitForMoveResult();
    const bool noRecord =
        firstOrLast ? HasNoRecord(*response) : m_currentResponse && response->current == m_currentResponse->current;
    if (noRecord)
        return move_status_no_data;
    Accept(std::move(response), emptyPacketDetail);
    return move_status_ok;
}

CmImageServerSourceToolkit::move_status_t CmImageServerSourceToolkit::MoveFirst()
{
    CheckPlayback("MoveFirst");
    const int32_t rate = m_settings.compressionRate;
    // Audio uses a goto to the earliest possible time in place of a begin request.
    if (m_settings.mediaType == SmImageServerSourceToolkitSettings::MediaAudio)
        return Move([&] { return m_connection->GoTo(g_earliestTime, rate, false); },
                    "Could not move first: Could not sent goto request for audio device!",
                    "Could not move first: Move response contained an empty media data packet!", true);
    return Move([&] { return m_connection->Begin(rate); },
                "Could not move first: begin request could not be sent to server!",
                "Could not move first: Move response contained an empty media data packet!", true);
}

CmImageServerSourceToolkit::move_status_t CmImageServerSourceToolkit::MoveLast()
{
    CheckPlayback("MoveLast");
    const int32_t rate = m_settings.compressionRate;
    if (m_settings.mediaType == SmImageServerSourceToolkitSettings::MediaAudio)
    {
        NmTimeStamp::CmTimeStamp now;
        now.SetCurrentTime();
        // For audio, a goto 365 days past the present stands in for an end request, to reach
        // beyond the recorded times.
        const int64_t yearAhead = (now + NmTimeStamp::CmTimeSpan(365, 0, 0, 0)).GetMilliseconds();
        return Move([&] { return m_connection->GoTo(yearAhead, rate, false); },
                    "Could not move last: goto request could not be sent for audio device!",
                    "Could not move last: Move response contained an empty media data packet!", true);
    }
    return Move([&] { return m_connection->End(rate); }, "Could not move last: end request could not be sent!",
                "Could not move last: Move response contained an empty media data packet!", true);
}

// Audio goes straight to the next time named by the held response. Other media send the time of
// the held record and leave it to the server to find the one after it. Without a position, both
// start from 0.
CmImageServerSourceToolkit::move_status_t CmImageServerSourceToolkit::MoveNext()
{
    CheckPlayback("MoveNext");
    const int32_t rate = m_settings.compressionRate;
    const CmMediaResponse* current = m_currentResponse.get();
    if (m_settings.mediaType == SmImageServerSourceToolkitSettings::MediaAudio)
    {
        const int64_t next = current != nullptr ? current->next : 0;
        return Move([&] { return m_connection->GoTo(next, rate, false); },
                    "Could not move next: goto request could not be sent for audio device!",
                    "Could not move next: Move response contained an empty media data packet!", false);
    }
    const int64_t time = current != nullptr ? current->current : 0;
    return Move([&] { return m_connection->Next(time, rate); }, "Could not move next: next request could not be sent!",
                "Could not move next: Move response contained an empty media data packet!", false);
}

// Mirrors MoveNext, with the previous time of the held response for audio.
CmImageServerSourceToolkit::move_status_t CmImageServerSourceToolkit::MovePrevious()
{
    CheckPlayback("MovePrevious");
    const int32_t rate = m_settings.compressionRate;
    const CmMediaResponse* current = m_currentResponse.get();
    if (m_settings.mediaType == SmImageServerSourceToolkitSettings::MediaAudio)
    {
        const int64_t previous = current != nullptr ? current->previous : 0;
        return Move([&] { return m_connection->GoTo(previous, rate, false); },
                    "Could not move previous: goto request could not be sent for audio device!",
                    "Could not move previous: Move response contained an empty media data packet!", false);
    }
    const int64_t time = current != nullptr ? current->current : 0;
    return Move([&] { return m_connection->Previous(time, rate); },
                "Could not move previous: previous request could not be sent!",
                "Could not move previous: Move response contained an empty media data packet!", false);
}

// Unlike MoveNext, this sends the same request for audio as for other media, based on the time of
// the held record.
CmImageServerSourceToolkit::move_status_t CmImageServerSourceToolkit::MoveNextSequence()
{
    CheckPlayback("MoveNextSequence");
    const int32_t rate = m_settings.compressionRate;
    const int64_t time = m_currentResponse ? m_currentResponse->current : 0;
    return Move([&] { return m_connection->NextSequence(time, rate); },
                "Could not move to next sequence: next sequence request could not be sent!",
                "Could not move to next sequence: Move response contained an empty media data packet!", false);
}

CmImageServerSourceToolkit::move_status_t CmImageServerSourceToolkit::MovePreviousSequence()
{
    CheckPlayback("MovePreviousSequence");
    const int32_t rate = m_settings.compressionRate;
    const int64_t time = m_currentResponse ? m_currentResponse->current : 0;
    return Move([&] { return m_connection->PreviousSequence(time, rate); },
                "Could not move to previous sequence: previous sequence request could not be sent!",
                "Could not move to previous sequence: Move response contained an empty media data packet!", false);
}

// Returns the answer without making it the position, so that MoveTo can weigh it first.
std::unique_ptr<CmMediaResponse> CmImageServerSourceToolkit::GoToAndWait(int64_t time, const char* notSentDetail)
{
    if (!SendMoveRequest([&] { return m_connection->GoTo(time, m_settings.compressionRate, false); }))
        throw CmStreamError<1>(notSentDetail);
    return WaitForMoveResult();
}

// Fetches the record the server gives for the time, compares it with the criteria, and then keeps
// it, fetches its neighbour or goes back. m_currentResponse stays untouched until Accept, which is
// what makes going back possible.
CmImageServerSourceToolkit::move_status_t CmImageServerSourceToolkit::MoveTo(int64_t time, search_criteria_t criteria)
{
    CheckPlayback("MoveTo");
    std::unique_ptr<CmMediaResponse> response =
        GoToAndWait(time, "Could not move to specific time: goto request could not be sent!");
    if (HasNoRecord(*response))
        return move_status_no_data;
    if (response->packets.empty())
        throw CmStreamError<1>(g_moveToEmpty);

    const int64_t end = GetResponseEndTime(*response);
    // Both bounds count: with a record from 1000 to 1040, the times 1000 and 1040 are inside and
    // 1041 is not.
    const bool inside = response->current <= time && time <= end;
    std::unique_ptr<ImData> data;
    bool after = false;
    // Only a time past the next record's begin can lie after the last data, so only then is the
    // item built to learn its real end. With current and next both 5000 and an item ending at
    // 5040, time 9000 sets after, while 5020 does not.
    if (time > response->next)
    {
        data = CreatePlaybackData(*response);
        if (!data)
        {
            // The server has already moved for the first request, so it is sent back before
            // reporting that nothing was found.
            MoveToCurrentPosition();
            return move_status_no_data;
        }
        after = time > data->GetEndTimeStamp();
    }

    const int64_t previous = response->previous;
    const int64_t current = response->current;
    const int64_t next = response->next;
    enum class EmDecision
    {
        Keep,
        Restore,
        TakePrevious,
        TakeNext,
    };
    EmDecision decision = EmDecision::Keep;
    // Stays empty only where no second request can follow.
    const char* notSent = "";
    switch (criteria)
    {
    // Takes the next record only if its begin is closer than this one's end. With end 1040 and
    // next 2000, time 1900 is 100 from the next and 860 from the end, so the next is taken; time
    // 1200 keeps this one.
    case search_nearest:
        if (!inside && time >= previous && !after && (next - time) < (time - end))
            decision = EmDecision::TakeNext;
        notSent = "Failed to move to record nearest to specific time: goto request could not be sent!";
        break;
    // A record that contains the time does not lie before it, so the previous one is fetched. When
    // current equals previous there is no earlier record to fetch.
    case search_before:
        if (time < previous || current == previous)
            decision = EmDecision::Restore;
        else if (inside)
            decision = EmDecision::TakePrevious;
        notSent = "Failed to move before specific time: goto request could not be sent!";
        break;
    case search_at_or_before:
        if (time < previous)
            decision = EmDecision::Restore;
        break;
    // When current equals next there is no later record. A time before previous keeps the record
    // fetched, which already lies after that time.
    case search_after:
        if (after || current == next)
            decision = EmDecision::Restore;
        else if (time >= previous)
            decision = EmDecision::TakeNext;
        notSent = "Failed to move after specific time: goto request could not be sent!";
        break;
    // A record that contains the time is kept, as is one that lies wholly after it because the
    // time is before previous. Otherwise the next one is fetched, unless the time is past the last
    // data.
    case search_at_or_after:
        if (after)
            decision = EmDecision::Restore;
        else if (!inside && time >= previous)
            decision = EmDecision::TakeNext;
        notSent = "failed to move at or after specific time: goto request could not be sent.";
        break;
    default: break;
    }

    switch (decision)
    {
    // The move found nothing, so the server returns to the held record and the toolkit's position
    // stays as it was.
    case EmDecision::Restore: MoveToCurrentPosition(); return move_status_no_data;
    case EmDecision::TakePrevious:
    case EmDecision::TakeNext:
        // The data built belongs to the record left behind.
        data.reset();
        // The second answer is not weighed against the criteria again; Accept only checks that it
        // has packets.
        response = GoToAndWait(decision == EmDecision::TakeNext ? next : previous, notSent);
        break;
    case EmDecision::Keep: break;
    }
    Accept(std::move(response), g_moveToEmpty);
    // Accept has just cleared the built data, so an item made for the end check can be stored only
    // now. It spares GetData from building it again; without one, m_dataBuilt stays false and
    // GetData builds it.
    if (data)
    {
        m_currentData = std::move(data);
        m_dataBuilt = true;
    }
    return move_status_ok;
}

// Sends the server back to the record the toolkit still holds, so that both agree on the position.
// The answer has to be awaited although it is dropped, or it could be left for a later move.
// Without a held record nothing is sent.
void CmImageServerSourceToolkit::MoveToCurrentPosition()
{
    if (!m_currentResponse)
        return;
    const int64_t current = m_currentResponse->current;
    if (!SendMoveRequest([&] { return m_connection->GoTo(current, m_settings.compressionRate, false); }))
        throw CmStreamError<0>(NmError::MakeLocation(__PRETTY_FUNCTION__, __FILE__, 380) +
                               ": Unable to move to current position");
    WaitForMoveResult();
}

// Builds one item from the packets of the response, with one property set for the whole and one
// for each packet. May return null, which the callers treat as no data.
std::unique_ptr<ImData> CmImageServerSourceToolkit::CreatePlaybackData(const CmMediaResponse& response)
{
    const NmTimeStamp::CmTimeStamp time(response.current);
    std::unique_ptr<CmImageServerPropertySet> properties = CreatePropertySet(response);
    std::vector<std::unique_ptr<CmSlimImageServerPropertySet>> packetSets;
    CreatePacketPropertySets(response, packetSets);
    CmMediaDataFactory::property_list_t subProperties;
    subProperties.reserve(packetSets.size());
    // The factory takes raw pointers, so the sets leave their owners here.
    for (auto& set : packetSets)
        subProperties.push_back(set.release());

    // Recorded signatures are checked against the data as recorded, before any conversion.
    const bool signing =
        (m_connectionPropertyFlags & PropertyRecordedSignatures) != 0 && !response.signatures.IsEmpty();
    // Set on each call and before CreateMediaData, so that the choice made for an earlier response
    // does not carry over to this one.
    m_mediaDataFactory.SetUnsplitBlockPropertyName(signing ? g_signingDataName : "");
    return std::unique_ptr<ImData>(
        m_mediaDataFactory.CreateMediaData(response.packets, time, subProperties, properties.release()));
}

// Builds the item at most once per position; repeated calls reuse it. Sets data only when the
// result is ok.
CmImageServerSourceToolkit::get_data_status_t CmImageServerSourceToolkit::GetData(ImData*& data)
{
    CheckPlayback("GetData");
    if (!m_currentResponse)
        throw CmStreamError<0>("GetData failed: there is no data to return!");
    try
    {
        if (!m_dataBuilt)
        {
            // Marked as built before the attempt, so a build that fails or gives null is not
            // repeated. Later calls return no_data until a move brings a new response.
            m_dataBuilt = true;
            m_currentData.reset();
            m_currentData = CreatePlaybackData(*m_currentResponse);
        }
        if (!m_currentData)
            return get_data_status_no_data;
        // The caller gets a copy, and the held item stays here for further calls.
        ImData* clone = m_currentData->Clone();
        if (clone == nullptr)
            return get_data_status_no_data;
        data = clone;
        return get_data_status_ok;
    }
    catch (const ImToolkitError&)
    {
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmStreamError<0>("GetData failed: " + error.GetDescription());
    }
}
} // namespace NmToolkit
