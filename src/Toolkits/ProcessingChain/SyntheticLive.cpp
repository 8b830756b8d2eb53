/*
 * Replays recorded items from a playback input as if they were live. For each call GetLiveData
 * lets ChooseItem find the item at the current position, waits until it is due by the wall clock,
 * steps on with Advance and gives the item its new time in Restamp. m_enterPending asks for a move
 * to the start time and m_restartPending for a new time offset; a start sets both, and so does the
 * end of a pass while repeating. Ends and unusable input are reported by exceptions, not by a
 * false return.
 */
#include "Toolkits/ProcessingChain/SyntheticLive.h"

#include "MediaProcessing/Image/Image.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/Framework/PlaybackCache/ImageAdapter.h"
#include "Toolkits/ProcessingChain/ElapsedTime.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

#include <algorithm>
#include <limits>

namespace NmToolkit
{
namespace
{
// The first item of a pass is due this long after it was asked for.
constexpr int64_t PassLeadMilliseconds = 125;

// The earliest and latest times a time stamp holds, in milliseconds since 1970.
constexpr int64_t EarliestTime = -static_cast<int64_t>(NmTimeStamp::CmTimeStamp::MillisecondsFrom1601To1970);
constexpr int64_t LatestTime = std::numeric_limits<int64_t>::max();

// The place is handed in by the caller, so errors found in ChooseItem carry the place in
// GetLiveData.
[[noreturn]] void FailStream(const NmError::SmSourcePlace& place, const char* reason)
{
    throw CmStreamError<0>(NmError::MakeLocation(place) + reason);
}

// The neighbours' times were those of the recording, which the live stream does not have.
bool IsPassedOn(const std::string& name)
{
    using namespace NmPropertyName;
    return name != NextBeginTime && name != NextEndTime && name != PrevBeginTime && name != PrevEndTime;
}
} // namespace

CmSyntheticLive::CmSyntheticLive(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmDXRSourceToolkit(std::move(node))
{
}

CmSyntheticLive::~CmSyntheticLive() = default;

void CmSyntheticLive::Break()
{
    // Set before the base is told, so that a Connect woken by the break already finds the note.
    m_breakRequested = true;
    CmDXRSourceToolkit::Break();
}

void CmSyntheticLive::Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout)
{
    // The base clears its break event on the way out, so this element keeps its own note.
    m_breakRequested = false;
    try
    {
        CmDXRSourceToolkit::Connect(requested, supported, timeout);
    }
    catch (const ImBreakError&)
    {
        // Without the note, the break was not asked for during this Connect but was left from
        // before, and connecting is tried once more. A break in the second attempt goes to the
        // caller.
        if (m_breakRequested)
            throw;
        CmDXRSourceToolkit::Connect(requested, supported, timeout);
    }
}

void CmSyntheticLive::ReadSettings()
{
    m_startTime = GetTimeSetting("start_time", EarliestTime);
    m_endTime = GetTimeSetting("end_time", LatestTime);
    m_repeat = GetSwitchSetting("repeat", "true");
    m_realTime = GetSwitchSetting("real_time", "true");
    // 0, the default, turns the deliberate failures off.
    m_exceptionInterval = ToWholeNumber<uint64_t>(GetDoubleSetting("exception_interval", 0.0));
}

ImPlaybackSourceToolkit::get_data_status_t CmSyntheticLive::GetData(ImData*& data)
{
    ImPlaybackSourceToolkit* input = FirstPlaybackInput();
    return input != nullptr ? input->GetData(data) : get_data_status_no_data;
}

void CmSyntheticLive::StartLiveStream(stream_selection_t)
{
    // A break that came before this start was meant for what ran before it.
    BreakCondition().Reset();
    // A second start while live keeps position, offset and count.
    if (IsLiveMode())
        return;
    SetLiveMode(true);
    m_restartPending = true;
    m_enterPending = true;
    // A pass that ended before does not end this one.
    m_atEnd = false;
    m_currentVector.reset();
    m_deliveredCount = 0;
}

void CmSyntheticLive::UpdateLiveStreamSelection(stream_selection_t)
{
}

void CmSyntheticLive::StopLiveStream()
{
    SetLiveMode(false);
}

// A negative time waits without limit, and 0 only looks whether a break is set. A break is used up
// here: it is reset before the throw, so the next call can wait again.
void CmSyntheticLive::WaitOrBreak(int64_t milliseconds)
{
    NmThread::CmCondition& breakCondition = BreakCondition();
    if (milliseconds < 0)
        breakCondition.Wait();
    else if (milliseconds > 0)
        breakCondition.Wait(NmTimeStamp::CmTimeSpan(0, 0, 0, 0, milliseconds));
    if (breakCondition.IsSet())
    {
        breakCondition.Reset();
        throw CmBreakError<0>();
    }
}

bool CmSyntheticLive::GetLiveData(ImData*& data, int64_t timeout)
{
    ImPlaybackSourceToolkit* input = FirstPlaybackInput();
    if (input == nullptr)
        FailStream(QM_PLACE, ": Image data is null");
    int64_t begin = 0;
    std::unique_ptr<ImData> item = ChooseItem(*input, QM_PLACE, begin);

    if (m_restartPending)
    {
        // Maps the first item of the pass to 125 ms from now. With the clock at 1000000 and a
        // first begin of 10000 the offset is 990125, so an item beginning at 10040 is due at
        // 1000165.
        m_timeOffset =
            SaturatingSubtract(SaturatingAdd(NmElapsedTime::WallMilliseconds(), PassLeadMilliseconds), begin);
        m_restartPending = false;
        // Delta frames ahead of the first key frame must not refer to a key frame of the previous
        // pass.
        m_lastKeyTime = 0;
    }
    const int64_t due = std::max(SaturatingAdd(m_timeOffset, begin), m_earliestNextTime);
    // The clock is read again after each wait, so a wait that ends early does not let the item out
    // before its time.
    for (int64_t now = NmElapsedTime::WallMilliseconds(); due > now; now = NmElapsedTime::WallMilliseconds())
    {
        const int64_t remaining = due - now;
        if (timeout >= 0 && remaining > timeout)
        {
            // Nothing has moved: the next call chooses this item again.
            WaitOrBreak(timeout);
            return false;
        }
        WaitOrBreak(remaining);
    }

    // Steps on before the item is rebuilt, so an exception from here on does not bring the same
    // item back. The item is held separately and outlives the step.
    Advance(*input);
    std::unique_ptr<ImData> output(Restamp(std::move(item), due));
    ++m_deliveredCount;
    // With an interval of 3, the third, sixth and ninth items are lost to the exception; they
    // count as delivered all the same.
    if (m_exceptionInterval != 0 && m_deliveredCount % m_exceptionInterval == 0)
        FailStream(QM_PLACE, ": Exception threshold reached");
    data = output.release();
    return true;
}

// Gives the item at the current position without stepping past it, so a call that times out can
// choose it again. The caller gets its original begin time, still unshifted.
std::unique_ptr<ImData> CmSyntheticLive::ChooseItem(ImPlaybackSourceToolkit& input, const NmError::SmSourcePlace& place,
                                                    int64_t& begin)
{
    // Comes round again only when the item lies past the end time: when repeating, to enter a new
    // pass, otherwise to fail at the check just below.
    for (;;)
    {
        if (m_atEnd && !m_repeat)
            FailStream(place, ": At end and not repeating");
        if (m_enterPending)
        {
            m_currentVector.reset();
            // A new pass: the end of the last one does not end it, should repeat go off meanwhile.
            m_atEnd = false;
            // When there is nothing at or after the start time, the pass begins with the first
            // item of the recording instead.
            if (input.MoveTo(m_startTime, ImPlaybackSourceToolkit::search_at_or_after) !=
                    ImPlaybackSourceToolkit::move_status_ok &&
                input.MoveFirst() != ImPlaybackSourceToolkit::move_status_ok)
            {
                m_atEnd = true;
                FailStream(place, ": Unable to move. ");
            }
            m_enterPending = false;
        }
        std::unique_ptr<ImData> item;
        if (m_currentVector == nullptr)
        {
            ImData* read = nullptr;
            const auto status = input.GetData(read);
            // Owned before the status is looked at, so an item that comes with a bad status is
            // freed too.
            item.reset(read);
            if (status != ImPlaybackSourceToolkit::get_data_status_ok || item == nullptr)
            {
                m_restartPending = m_repeat;
                m_enterPending = m_repeat;
                FailStream(place, ": Image data is null");
            }
            if (auto* vector = dynamic_cast<ImMediaDataVector*>(item.get()))
            {
                // Both pointers mean the same object, so the item has to let go before the vector
                // pointer takes it over.
                item.release();
                m_currentVector.reset(vector);
                m_vectorIndex = 0;
                if (vector->GetMediaData().empty())
                {
                    // Dropped first, because Advance moves the input only while no vector is held.
                    m_currentVector.reset();
                    // The next call reads on behind it instead of meeting it again.
                    Advance(input);
                    FailStream(place, ": Image vector is empty");
                }
            }
        }
        // A clone, since the vector keeps its own items and may be asked for this one again after
        // a time-out.
        if (m_currentVector != nullptr)
            item.reset(m_currentVector->GetMediaData().at(m_vectorIndex)->Clone());
        begin = item->GetBeginTimeStamp();
        // An item that begins exactly at the end time still belongs to the pass.
        if (begin <= m_endTime)
            return item;
        // The offset is still pending, so this pass has delivered nothing. Repeating would meet
        // the same item for ever.
        if (m_restartPending)
            FailStream(place, ": First frame was later than endTime");
        m_atEnd = true;
        m_restartPending = m_repeat;
        m_enterPending = m_repeat;
    }
}

void CmSyntheticLive::Advance(ImPlaybackSourceToolkit& input)
{
    // A vector of three is used up by the third call: the index goes to 1, to 2, then reaches the
    // size, and the input itself moves on.
    if (m_currentVector != nullptr && ++m_vectorIndex >= m_currentVector->GetMediaData().size())
        m_currentVector.reset();
    if (m_currentVector == nullptr && input.MoveNext() != ImPlaybackSourceToolkit::move_status_ok)
    {
        m_atEnd = true;
        m_restartPending = m_repeat;
        m_enterPending = m_repeat;
    }
}

// Gives the caller ownership of the result. Items that are neither image nor media go out
// untouched, as do media items with real_time off; images are rebuilt in either case and then
// carry only the negotiated properties.
ImData* CmSyntheticLive::Restamp(std::unique_ptr<ImData> item, int64_t time)
{
    const bool image = dynamic_cast<ImImage*>(item.get()) != nullptr;
    const bool media = dynamic_cast<ImMediaData*>(item.get()) != nullptr;
    if (!image && !(media && m_realTime))
        return item.release();
    CmPropertySet properties;
    // Properties are cloned because the item they belong to ends with this function.
    for (const std::string& name : NegotiatedProperties())
        if (IsPassedOn(name))
            if (const ImProperty* property = item->GetProperty(name))
                properties.SetProperty(name, property->Clone());
    const NmTimeStamp::CmTimeStamp stamp(time);

    if (image)
    {
        const CmImageAdapter adapter(*item);
        NmMediaProcessing::CmImage picture = *adapter.GetImage();
        if (m_realTime)
            picture.GetAttributes().m_timeStamp = stamp;
        return new CmImageData(picture, properties);
    }

    const NmGenericByteData::CmGenericByteData view(item->GetDataPointer(), item->GetDataSize());
    // The new times are written into the packet, so it works on a copy of its own and leaves the
    // received item alone.
    const CmMediaData_NEW::byte_data_ptr_t copy(new NmGenericByteData::CmGenericByteData(view));
    // The body is the payload after the stream packet's own header, as the live sources give it.
    const uint8_t* body = nullptr;
    uint64_t bodySize = 0;
    if (copy->GetType() == NmGenericByteData::kAudioStreamPacketType)
    {
        NmGenericByteData::CmGenericAudioStreamDataPacket audio(copy->GetBuffer(), copy->GetSize());
        audio.SetTimeStamp(stamp);
        // The next item must not start before this audio has played.
        m_earliestNextTime = SaturatingAdd(time, audio.GetDuration().GetMilliseconds());
        body = audio.GetPayload();
        bodySize = audio.GetPayloadSize();
    }
    else
    {
        NmGenericByteData::CmGenericVideoStreamDataPacket video(copy->GetBuffer(), copy->GetSize());
        video.SetFrameTime(stamp);
        // A key frame opens a sequence at its own new time; the frames after it name that time as
        // their sequence begin.
        if (video.IsKeyFrame())
        {
            video.SetSequenceBeginTime(stamp);
            m_lastKeyTime = time;
        }
        else
            video.SetSequenceBeginTime(NmTimeStamp::CmTimeStamp(m_lastKeyTime));
        body = video.GetPayload();
        bodySize = video.GetPayloadSize();
        if (copy->GetType() == NmGenericByteData::kMetaDataStreamPacketType)
        {
            // The video view knows only its own header; a metadata payload follows its own.
            const NmGenericByteData::CmGenericMetaDataStreamPacket metadata(copy->GetBuffer(), copy->GetSize());
            body = metadata.GetPayload();
            bodySize = metadata.GetPayloadSize();
        }
    }
    const CmMediaData_NEW::property_set_ptr_t shared(new CmPropertySet(properties));
    // The body points into the copied packet, so the packet is handed over along with it.
    return new CmMediaData_NEW(copy, body, bodySize, shared, stamp, stamp);
}
} // namespace NmToolkit
