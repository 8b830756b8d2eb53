/*
 * Turns coded video items into pictures, either at a chosen time in a recording or one after
 * another from a live stream. In playback the move methods end in DecodeAt, which keeps the
 * current picture and its neighbours as a small window, and GetData builds an item from the
 * current one. In live mode GetLiveData pulls items from the input, holds the one being decoded in
 * m_pendingItem and loops until a picture comes out. StartLiveStream and StopLiveStream switch
 * between the modes, which have separate decoders but share settings and the privacy mask.
 */
#include "Toolkits/ProcessingChain/VideoDecoder.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Video/DecoderFrontEnd/GenericVideoDecoderV2.h"
#include "MediaProcessing/Video/GenericVideo/VideoDataAccess.h"
#include "Primitives/Common/Error.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/Framework/PlaybackCache/VideoDataAccessAdapter.h"
#include "Toolkits/ProcessingChain/ElapsedTime.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmImage;

int64_t TimeOf(const CmImage& picture)
{
    return picture.GetAttributes().m_timeStamp.GetMilliseconds();
}

bool Holds(const CmImage& picture)
{
    return picture.IsValid();
}

// 365 days are 31,536,000,000 ms, more than 32 bits hold, hence the LL on the first factor.
constexpr int64_t YearMilliseconds = 365LL * 24 * 3600 * 1000;
} // namespace

CmVideoDecoder::CmVideoDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmVideoDecoder(std::move(node), nullptr)
{
}

CmVideoDecoder::CmVideoDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node, ImVideoDecoderCallback* callback)
    : CmVideoDecoderBase(std::move(node))
    , m_liveDecoder(NmMediaProcessing::CmGenericVideoDecoderV2::Create())
    , m_callback(callback)
{
    m_playbackDecoder.SetSettings(DecoderSettings());
    m_liveDecoder->SetSettings(DecoderSettings());
    // Without a playback input m_dataAccess stays null, which PreparePrivacyMask and NeighbourTime
    // test for.
    if (FirstPlaybackInput() != nullptr)
    {
        m_dataAccess = std::make_unique<CmVideoDataAccessAdapter>(m_inputs.front());
        m_playbackDecoder.SetDataAccess(m_dataAccess.get());
    }
}

CmVideoDecoder::~CmVideoDecoder()
{
    m_pendingItem.reset();
    // The decoder was given a plain pointer to m_dataAccess, so it is detached before the members
    // are destroyed.
    m_playbackDecoder.SetDataAccess(nullptr);
}

void CmVideoDecoder::Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout)
{
    CmVideoDecoderBase::Connect(requested, supported, timeout);
}

void CmVideoDecoder::Connect(int64_t timeout)
{
    CmVideoDecoderBase::Connect(timeout);
}

void CmVideoDecoder::Break()
{
    CmVideoDecoderBase::Break();
}

void CmVideoDecoder::Disconnect()
{
    CmVideoDecoderBase::Disconnect();
}

void CmVideoDecoder::UpdateConfiguration(const configuration_list_t& settings)
{
    CmVideoDecoderBase::UpdateConfiguration(settings);
}

void CmVideoDecoder::UpdateConfiguration(const std::string& name, const std::string& value)
{
    CmVideoDecoderBase::UpdateConfiguration(name, value);
}

double CmVideoDecoder::GetDoubleSetting(const std::string& name, double defaultValue)
{
    return CmVideoDecoderBase::GetDoubleSetting(name, defaultValue);
}

std::string CmVideoDecoder::GetSetting(const std::string& name, const std::string& defaultValue)
{
    return CmVideoDecoderBase::GetSetting(name, defaultValue);
}

void CmVideoDecoder::ReadSettings()
{
    // The base reads first, so that the callback runs when the settings are already up to date.
    CmVideoDecoderBase::ReadSettings();
    if (m_callback != nullptr)
        m_callback->OnReadSettings();
}

void CmVideoDecoder::PreparePrivacyMask(const NmTimeStamp::CmTimeStamp& time)
{
    // Live masks come from the items themselves, in GetLiveData; this lookup by time serves
    // playback.
    if (IsLiveMode() || m_dataAccess == nullptr)
        return;
    const std::shared_ptr<ImPrivacyMaskProperty> mask = m_dataAccess->GetPrivacyMask(time);
    Applier().Update(mask.get());
}

void CmVideoDecoder::ApplyDecoderSettings()
{
    // Both decoders get the settings whatever the mode, so a later switch between playback and
    // live needs no further update.
    m_playbackDecoder.SetSettings(DecoderSettings());
    m_liveDecoder->SetSettings(DecoderSettings());
}

NmMediaProcessing::SmVideoDecoderSettings CmVideoDecoder::GetDecoderSettings()
{
    return IsLiveMode() ? m_liveDecoder->GetSettings() : m_playbackDecoder.GetSettings();
}

// Moves the window one picture on: 100, 140, 180 becomes 140, 180, empty. The last slot is cleared
// because it would otherwise still hold the picture that is now current.
void CmVideoDecoder::ShiftForward()
{
    m_previous = m_current;
    m_current = m_next;
    m_next.Clear();
}

void CmVideoDecoder::ShiftBackward()
{
    m_next = m_current;
    m_current = m_previous;
    m_previous.Clear();
}

// Makes the picture that matches `time` and `kind` the current one, from the window if it is
// there, else by decoding. If nothing is found, a picture that was current stays current.
ImPlaybackSourceToolkit::move_status_t CmVideoDecoder::DecodeAt(int64_t time, uint32_t kind)
{
    using namespace NmMediaProcessing;
    const int64_t current = TimeOf(m_current);
    // Steps inside the window decode nothing.
    if (kind == video_time_match_after && Holds(m_next) && current == time)
    {
        ShiftForward();
        return move_status_ok;
    }
    if (kind == video_time_match_before && Holds(m_previous) && current == time)
    {
        ShiftBackward();
        return move_status_ok;
    }
    // The current picture also answers for the gap up to its successor: with 140 current and 180
    // next, a search at or before 150 is already satisfied. Without a known next picture just the
    // exact time will do, as a later picture might lie in between.
    if (kind == video_time_match_at_or_before &&
        ((Holds(m_current) && current == time) || (Holds(m_next) && current <= time && time < TimeOf(m_next))))
        return move_status_ok;
    // A picture at exactly `time` satisfies all these kinds. The strict kinds, before and after,
    // are left out because they must not return the picture at `time` itself.
    if (kind == video_time_match_at_or_after || kind == video_time_match_any || kind == video_time_match_exact ||
        kind == video_time_match_at_or_before)
    {
        if (Holds(m_current) && current == time)
            return move_status_ok;
        if (Holds(m_next) && TimeOf(m_next) == time)
        {
            ShiftForward();
            return move_status_ok;
        }
        if (Holds(m_previous) && TimeOf(m_previous) == time)
        {
            ShiftBackward();
            return move_status_ok;
        }
    }

    // The search may land anywhere, so the old neighbours no longer apply. The old current picture
    // is kept aside, both as a possible neighbour and to return to if the search fails.
    m_next.Clear();
    m_previous.Clear();
    const CmImage former = m_current;
    bool found = false;
    try
    {
        found = m_playbackDecoder.GetImage(NmTimeStamp::CmTimeStamp(time), kind, m_current) ==
                    ImRandomAccessVideoDecoder::find_found &&
                Holds(m_current);
    }
    catch (const NmMediaProcessing::CmMediaProcessingError&)
    {
        // A decoding error counts as nothing found, so the caller gets a status and not an
        // exception.
        found = false;
    }
    if (found)
    {
        // A single step keeps the picture it left as its neighbour, so that stepping back
        // decodes nothing; the window would otherwise never fill.
        if (Holds(former) && TimeOf(former) == time && TimeOf(m_current) != time)
        {
            // After stepping from 140 to 180, 140 becomes m_previous, and MovePrevious then merely
            // shifts the window. A jump to some other time gets no neighbour, since other pictures
            // may lie between.
            if (kind == video_time_match_after)
                m_previous = former;
            else if (kind == video_time_match_before)
                m_next = former;
        }
        m_dataStatus = get_data_status_ok;
        return move_status_ok;
    }
    // A failed move does not lose the position: GetData can still deliver the former picture, for
    // instance after MoveNext at the end of the recording. GetData reports no data if there was no
    // former picture.
    if (Holds(former))
        m_current = former;
    else
    {
        m_current.Clear();
        m_dataStatus = get_data_status_no_data;
    }
    return move_status_no_data;
}

void CmVideoDecoder::UpdatePlaybackStreamSelection(stream_selection_t selection)
{
    if (!IsLiveMode() && FirstPlaybackInput() != nullptr)
        FirstPlaybackInput()->UpdatePlaybackStreamSelection(std::move(selection));
}

ImPlaybackSourceToolkit::move_status_t CmVideoDecoder::MoveFirst()
{
    return MoveTo(1, search_at_or_after);
}

ImPlaybackSourceToolkit::move_status_t CmVideoDecoder::MoveLast()
{
    // Searching back from a year ahead of the wall clock also reaches pictures stamped somewhat in
    // the future.
    return MoveTo(SaturatingAdd(NmElapsedTime::WallMilliseconds(), YearMilliseconds), search_at_or_before);
}

ImPlaybackSourceToolkit::move_status_t CmVideoDecoder::MoveNext()
{
    return DecodeAt(TimeOf(m_current), NmMediaProcessing::video_time_match_after);
}

ImPlaybackSourceToolkit::move_status_t CmVideoDecoder::MovePrevious()
{
    return DecodeAt(TimeOf(m_current), NmMediaProcessing::video_time_match_before);
}

ImPlaybackSourceToolkit::move_status_t CmVideoDecoder::MoveTo(int64_t time, search_criteria_t criteria)
{
    using namespace NmMediaProcessing;
    switch (criteria)
    {
    case search_nearest: return DecodeAt(time, video_time_match_any);
    case search_before: return DecodeAt(time, video_time_match_before);
    case search_at_or_before: return DecodeAt(time, video_time_match_at_or_before);
    case search_after: return DecodeAt(time, video_time_match_after);
    case search_at_or_after: return DecodeAt(time, video_time_match_at_or_after);
    }
    // Reached by a value outside the cases above, which all return.
    throw CmInvalidArgumentError<1>("searchCriteria", std::to_string(criteria));
}

ImPlaybackSourceToolkit::move_status_t CmVideoDecoder::MoveSequence(bool next)
{
    ImPlaybackSourceToolkit* input = FirstPlaybackInput();
    if (input == nullptr)
        return move_status_no_data;
    // Decoding and neighbour lookups move the input too, so it is first put back at the item of
    // the current picture; the sequence step would otherwise start from the wrong place.
    if (const move_status_t status = input->MoveTo(TimeOf(m_current), search_at_or_before); status != move_status_ok)
        return status;
    if (const move_status_t status = next ? input->MoveNextSequence() : input->MovePreviousSequence();
        status != move_status_ok)
        return status;
    ImData* data = nullptr;
    if (input->GetData(data) != get_data_status_ok || data == nullptr)
        return move_status_no_data;
    // The item is needed just for its begin time and is freed on return. The picture itself comes
    // from the playback decoder through DecodeAt.
    const std::unique_ptr<ImData> item(data);
    return DecodeAt(item->GetBeginTimeStamp(), NmMediaProcessing::video_time_match_at_or_before);
}

ImPlaybackSourceToolkit::move_status_t CmVideoDecoder::MoveNextSequence()
{
    return MoveSequence(true);
}

ImPlaybackSourceToolkit::move_status_t CmVideoDecoder::MovePreviousSequence()
{
    return MoveSequence(false);
}

// Finds the time of the picture next to the current one without decoding it: from the window if
// that slot is filled, else by a lookup in the input. `time` is meaningful only when the result is
// true.
bool CmVideoDecoder::NeighbourTime(bool next, int64_t& time)
{
    CmImage& known = next ? m_next : m_previous;
    if (Holds(known))
    {
        time = TimeOf(known);
        return true;
    }
    bool found = false;
    try
    {
        NmTimeStamp::CmTimeStamp frameTime;
        if (m_dataAccess != nullptr)
        {
            found = m_dataAccess->FindVideoDataTime(NmTimeStamp::CmTimeStamp(TimeOf(m_current)),
                                                    next ? NmMediaProcessing::video_time_match_after
                                                         : NmMediaProcessing::video_time_match_before,
                                                    false, frameTime);
            // The lookup moved the input off the current item.
            if (FirstPlaybackInput() != nullptr)
                next ? FirstPlaybackInput()->MovePrevious() : FirstPlaybackInput()->MoveNext();
        }
        time = frameTime.GetMilliseconds();
    }
    catch (const NmMediaProcessing::CmMediaProcessingError&)
    {
        found = false;
    }
    if (!found)
        known.Clear();
    return found;
}

ImPlaybackSourceToolkit::get_data_status_t CmVideoDecoder::GetData(ImData*& data)
{
    if (m_dataStatus != get_data_status_ok)
        return m_dataStatus;
    CmImage picture;
    // The result goes to a local picture, which the steps below work on, while m_current keeps its
    // place in the window.
    NormalizePicture(m_current, picture);
    CmPropertySet properties;
    AddDecoderProperties(properties, m_playbackDecoder.GetDecoderImplementation());
    const auto& negotiated = NegotiatedProperties();
    int64_t time = 0;
    // The lookup can cost a search in the input, so it is made only if one of the two names was
    // negotiated. Either name brings both, with the same value: a previous picture at 100 gives
    // begin and end 100.
    if ((negotiated.contains(NmPropertyName::PrevBeginTime) || negotiated.contains(NmPropertyName::PrevEndTime)) &&
        NeighbourTime(false, time))
    {
        properties.SetProperty(NmPropertyName::PrevBeginTime, new CmUTCTimeProperty(time));
        properties.SetProperty(NmPropertyName::PrevEndTime, new CmUTCTimeProperty(time));
    }
    if ((negotiated.contains(NmPropertyName::NextBeginTime) || negotiated.contains(NmPropertyName::NextEndTime)) &&
        NeighbourTime(true, time))
    {
        properties.SetProperty(NmPropertyName::NextBeginTime, new CmUTCTimeProperty(time));
        properties.SetProperty(NmPropertyName::NextEndTime, new CmUTCTimeProperty(time));
    }
    ApplyPrivacyMask(picture);
    CopyPropertiesForTime(TimeOf(picture), properties);
    // The caller owns the new item, as MoveSequence does with the one it gets from its input.
    data = new CmImageData(picture, properties);
    return get_data_status_ok;
}

void CmVideoDecoder::StartLiveStream(stream_selection_t selection)
{
    m_playbackDecoder.Reset();
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StartLiveStream(std::move(selection));
    // Set last, so that an exception from the input while starting does not leave this element in
    // live mode.
    SetLiveMode(true);
}

void CmVideoDecoder::UpdateLiveStreamSelection(stream_selection_t selection)
{
    if (IsLiveMode() && FirstLiveInput() != nullptr)
        FirstLiveInput()->UpdateLiveStreamSelection(std::move(selection));
}

void CmVideoDecoder::StopLiveStream()
{
    // The mode, the decoder and the pending item are dealt with before the input is stopped, so
    // nothing of this stream reaches the next one even if the input throws.
    SetLiveMode(false);
    m_liveDecoder->Reset();
    m_pendingItem.reset();
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StopLiveStream();
}

// Feeds m_pendingItem, which must not be null, to the live decoder. False means the item could not
// be decoded; true with an empty picture means the decoder has nothing to show yet. With
// `callAgain` set the same item has to be fed once more.
bool CmVideoDecoder::DecodeLive(CmImage& picture, bool& callAgain)
{
    bool produced = false;
    callAgain = false;
    try
    {
        const NmGenericByteData::CmGenericByteData bytes(m_pendingItem->GetDataPointer(), m_pendingItem->GetDataSize());
        if (!m_liveDecoder->Decode(bytes, picture, callAgain, produced))
            return false;
    }
    catch (const NmError::CmError&)
    {
        return false;
    }
    if (!produced)
        picture.Clear();
    return true;
}

// Hands out the next decoded picture, or an item that is passed on undecoded. False covers a
// missing input, a time-out, an item of an unsuitable type and one that fails to decode.
bool CmVideoDecoder::GetLiveData(ImData*& data, int64_t timeout)
{
    const int64_t start = NmElapsedTime::Start();
    CmImage picture;
    CmPropertySet properties;
    for (;;)
    {
        // An item kept from an earlier round or call, because the decoder asked for it again, is
        // decoded before another is fetched.
        if (m_pendingItem == nullptr)
        {
            ImLiveSourceToolkit* input = FirstLiveInput();
            if (input == nullptr)
                return false;
            // What remains of the caller's time-out: with 200 ms given and 150 gone, 50. It is
            // held at 0 because 201 ms gone would otherwise give -1, which stands for no limit.
            const int64_t left =
                timeout == -1 ? -1 : std::max<int64_t>(0, timeout - NmElapsedTime::MillisecondsSince(start));
            ImData* item = nullptr;
            if (!input->GetLiveData(item, left))
                return false;
            if (auto* media = dynamic_cast<ImMediaData*>(item))
                m_pendingItem.reset(media);
            else if (dynamic_cast<ImOutOfBandData*>(item) != nullptr)
            {
                // Out-of-band data has no picture to decode and goes to the caller unchanged,
                // along with its ownership.
                data = item;
                return true;
            }
            else
            {
                // Nobody else owns the item at this point. A null item also ends here, where
                // delete does nothing.
                delete item;
                return false;
            }
            // The callback can have an item passed on undecoded. It is asked once per item, on
            // arrival, and not again when the item is fed to the decoder a second time.
            if (m_callback != nullptr && !m_callback->ShouldDecode(*m_pendingItem))
            {
                data = m_pendingItem.release();
                return true;
            }
        }
        // Done before decoding, so that the mask this item brings is in place when its picture is
        // masked below.
        UpdatePrivacyMask(*m_pendingItem);
        bool callAgain = false;
        if (!DecodeLive(picture, callAgain))
        {
            // If it were kept, the next call would feed the same failing item again and never
            // reach the one behind it.
            m_pendingItem.reset();
            return false;
        }
        if (Holds(picture))
        {
            // Preamble items are decoded to bring the decoder up to the live position; their
            // pictures are dropped and the loop goes on.
            if (!IsLivePreamble(*m_pendingItem))
            {
                // The properties have to be copied before the item is released below.
                CopyDecoderPassThroughProperties(*m_pendingItem, properties);
                if (!callAgain)
                    m_pendingItem.reset();
                // `picture` is about to be the target of the normalization, so its source needs a
                // variable of its own.
                const CmImage decoded = picture;
                NormalizePicture(decoded, picture);
                ApplyPrivacyMask(picture);
                AddDecoderProperties(properties, m_liveDecoder->GetDecoderImplementation());
                data = new CmImageData(picture, properties);
                return true;
            }
            picture.Clear();
        }
        if (!callAgain)
            m_pendingItem.reset();
        // Checked after a round that gave no picture, so even a time-out of 0 lets one available
        // item into the decoder. With -1 the loop goes on until there is something to return or a
        // step fails.
        if (timeout != -1 && NmElapsedTime::MillisecondsSince(start) >= timeout)
            return false;
    }
}
} // namespace NmToolkit
