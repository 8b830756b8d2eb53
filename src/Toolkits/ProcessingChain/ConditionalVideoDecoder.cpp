/*
 * Decides item by item whether coded video goes on as it is or is turned into pictures, and hides
 * that choice behind one source. In playback the moves go through PositionAt, which evaluates the
 * input's item and records a time and a flag; GetData then reads from the inner decoder or
 * straight from its input, as the flag says. Live, the inner decoder calls back into ShouldDecode,
 * which runs the same Evaluate and keeps its last answer. The conditions come from OnReadSettings,
 * another callback of the inner decoder, so they have to be read before items are judged.
 */
#include "Toolkits/ProcessingChain/ConditionalVideoDecoder.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoSizeKeyFrameAnalysisTraits.h"
#include "MediaProcessing/Video/DecoderFrontEnd/GenericVideoDecoderV2.h"
#include "MediaProcessing/Video/StreamAnalyzer/ByteDataSequenceAnalysisTraits.h"
#include "Primitives/Common/ClassMemo.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/DataItems/DataWrappedProperties.h"
#include "Toolkits/ProcessingChain/ElapsedTime.h"
#include "Toolkits/ProcessingChain/UndecodedItemProperties.h"
#include "Toolkits/ProcessingChain/VideoDecoder.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace NmToolkit
{
namespace
{
// One value of "pass_format" with the numbers it lets through. Live items are matched by the codec
// of the stream packet, recorded blocks by their block type, and the two numberings differ: "h265"
// is 14 live but 13 in a block.
struct SmPassFormat
{
    const char* name;
    std::initializer_list<uint32_t> liveCodecs;
    std::initializer_list<uint32_t> blockTypes;
};

// "mpeg4_no_short_header" passes live codec 4 only without a short-header picture (ShortHeader).
const SmPassFormat PassFormats[] = {
    {"jpeg", {1}, {1}},
    {"mpeg4", {4, 5, 6, 11}, {4, 5, 6}},
    {"mpeg4_no_short_header", {6, 11}, {4, 6}},
    {"h264", {10}, {10}},
    {"h265", {14}, {13}},
    {"av1", {15}, {14}},
};

constexpr uint32_t Mpeg4Codec = 4;
constexpr const char* NoShortHeader = "mpeg4_no_short_header";
// Relative to the wanted ratio, see FailsAspect.
constexpr double AspectTolerance = 0.001;
// In milliseconds, about eleven and a half days: MoveLast searches from this far ahead of the
// clock, so an item stamped somewhat in the future is still found.
constexpr int64_t LastItemReach = 1'000'000'000;

// Every move evaluates items, and their faces are found through casts remembered per class: a
// search of the class graph would cost more than the evaluation of an item that passes.
const ImMediaDataVector* VectorOf(const ImData& item)
{
    return NmCommon::CastByClass<const ImMediaDataVector>(&item);
}

bool Among(std::initializer_list<uint32_t> values, uint32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// A short-header picture start code (00 00 8x) before any video object plane (00 00 01 B6).
bool HasShortHeader(const uint8_t* payload, uint64_t size)
{
    if (payload == nullptr || size < 5)
        return false;
    // The furthest byte read is i + 3, so this bound keeps the reads inside the payload.
    for (uint64_t i = 0; i + 5 <= size; ++i)
    {
        if (payload[i] != 0 || payload[i + 1] != 0)
            continue;
        // Whichever code comes first decides: once a plane has started, a later 00 00 80 among its
        // bytes no longer counts.
        if (payload[i + 2] == 1 && payload[i + 3] == 0xB6)
            return false;
        // The mask drops the two lowest bits, so 80 to 83 match and 84 does not.
        if ((payload[i + 2] & 0xFC) == 0x80)
            return true;
    }
    return false;
}

// The inner decoder walks pictures, not items: the move that decodes an item aims at the item's
// own picture nearest the time in the move's direction, so that a group whose neighbour went on
// undecoded hands out none of that neighbour's pictures (with open groups of pictures, pictures
// of both interleave in time). Other criteria, and items without such a picture, move as asked.
std::pair<int64_t, ImPlaybackSourceToolkit::search_criteria_t> OwnPicture(
    const ImData& item, int64_t time, ImPlaybackSourceToolkit::search_criteria_t criteria)
{
    using Face = ImPlaybackSourceToolkit;
    const bool forward = criteria == Face::search_after || criteria == Face::search_at_or_after;
    const bool backward = criteria == Face::search_before || criteria == Face::search_at_or_before;
    std::vector<int64_t> times;
    if (const auto* group = VectorOf(item))
    {
        // Null frames are skipped here as in the other walks over a group.
        for (const ImMediaData* frame : group->GetMediaData())
            if (frame != nullptr)
                times.push_back(frame->GetBeginTimeStamp());
    }
    else
        times.push_back(item.GetBeginTimeStamp());
    std::optional<int64_t> best;
    for (const int64_t own : times)
    {
        // A criterion outside these four matches nothing, which leaves best empty and returns the
        // request unchanged.
        const bool matches = criteria == Face::search_after          ? own > time
                             : criteria == Face::search_at_or_after  ? own >= time
                             : criteria == Face::search_before       ? own < time
                             : criteria == Face::search_at_or_before ? own <= time
                                                                     : false;
        // The frames come in stored order, so the nearest is searched for: after 100, with own
        // times 80, 160 and 120, the result is 120; backwards the largest earlier time wins.
        if (matches && (!best || (forward ? own < *best : own > *best)))
            best = own;
    }
    if (!best || !(forward || backward))
        return {time, criteria};
    // The target is now the exact time of a picture, so the criterion becomes inclusive. A strict
    // search after 120 would step over the very picture that was chosen.
    return {*best, forward ? Face::search_at_or_after : Face::search_at_or_before};
}

// Whether a picture is the item's own. A group's pictures need not lie within its span: with B
// frames its latest come after its last stored frame, and an open group's leading pictures
// before its key frame.
bool OwnsPicture(const ImData& item, int64_t time)
{
    if (const auto* group = VectorOf(item))
        for (const ImMediaData* frame : group->GetMediaData())
            if (frame != nullptr && frame->GetBeginTimeStamp() == time)
                return true;
    // A group without a frame of exactly this time gets here too. Both ends count, so an item that
    // begins and ends at the same time owns that one instant.
    return item.GetBeginTimeStamp() <= time && time <= item.GetEndTimeStamp();
}

// Looks at the item's own property only; the members of a group are FailsMask's business. Without
// a mask property the item counts as unmasked.
bool MaskOf(const ImData& item, bool removableMasksLifted)
{
    const auto* mask =
        NmCommon::CastByClass<const ImPrivacyMaskProperty>(item.GetProperty(NmPropertyName::PrivacyMask));
    return mask != nullptr && !mask->IsEmpty(removableMasksLifted);
}
} // namespace

// m_decoder is a plain pointer to the object m_inner owns, so m_inner must stay declared before
// it: members are initialised in the order of their declaration.
CmConditionalVideoDecoder::CmConditionalVideoDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : m_inner(std::make_unique<CmVideoDecoder>(std::move(node), static_cast<ImVideoDecoderCallback*>(this)))
    , m_decoder(m_inner.get())
    , m_probe(NmMediaProcessing::CmGenericVideoDecoderV2::Create())
{
    m_probe->Reset();
    // The probe serves FailsAspect alone, which reads the pixel aspect and no colours, and which
    // feeds it a single item and wants the picture at once.
    NmMediaProcessing::SmVideoDecoderSettings settings;
    settings.m_grayscale = true;
    settings.m_lowLatency = true;
    m_probe->SetSettings(settings);
}

// Defined here because the header only forward declares the two owned types, and unique_ptr needs
// them complete to delete them.
CmConditionalVideoDecoder::~CmConditionalVideoDecoder() = default;

void CmConditionalVideoDecoder::Break()
{
    m_decoder->Break();
}

// Both overloads first drop the position of an earlier session. With the flag set, a GetData
// before the first move is answered by the inner decoder.
void CmConditionalVideoDecoder::Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout)
{
    m_positionTime = 0;
    m_decodeCurrent = true;
    m_decoder->Connect(requested, supported, timeout);
}

void CmConditionalVideoDecoder::Connect(int64_t timeout)
{
    m_positionTime = 0;
    m_decodeCurrent = true;
    m_decoder->Connect(timeout);
}

void CmConditionalVideoDecoder::Disconnect()
{
    m_decoder->Disconnect();
}

void CmConditionalVideoDecoder::UpdateConfiguration(const configuration_list_t& settings)
{
    m_decoder->UpdateConfiguration(settings);
}

void CmConditionalVideoDecoder::UpdateConfiguration(const std::string& name, const std::string& value)
{
    m_decoder->UpdateConfiguration(name, value);
}

// A setting is first compared with "*", which switches its condition off, and its value is read
// only when the condition is on. The mask condition has no value: anything but "*" leaves it on,
// and so does a missing setting.
void CmConditionalVideoDecoder::OnReadSettings()
{
    m_privacyCondition = m_decoder->GetSetting("pass_privacy_mask", "none") != "*";
    m_formatCondition = m_decoder->GetSetting("pass_format", "*") != "*";
    if (m_formatCondition)
        m_passFormat = m_decoder->GetSetting("pass_format", "jpeg");
    m_widthCondition = m_decoder->GetSetting("pass_width", "*") != "*";
    if (m_widthCondition)
        m_passWidth = ToWholeNumber<uint64_t>(m_decoder->GetDoubleSetting("pass_width", 640.0));
    m_heightCondition = m_decoder->GetSetting("pass_height", "*") != "*";
    if (m_heightCondition)
        m_passHeight = ToWholeNumber<uint64_t>(m_decoder->GetDoubleSetting("pass_height", 480.0));
    m_aspectCondition = m_decoder->GetSetting("pass_pixel_aspect_ratio", "*") != "*";
    if (m_aspectCondition)
        m_passPixelAspectRatio = m_decoder->GetDoubleSetting("pass_pixel_aspect_ratio", 1.0);
}

// One masked frame fails the whole group, since a group goes on or is decoded as a unit.
bool CmConditionalVideoDecoder::FailsMask(const ImData& item)
{
    const bool lifted = m_decoder->AreRemovableMasksLifted();
    if (MaskOf(item, lifted))
        return true;
    if (const auto* vector = VectorOf(item))
        for (const ImMediaData* member : vector->GetMediaData())
            if (member != nullptr && MaskOf(*member, lifted))
                return true;
    return false;
}

bool CmConditionalVideoDecoder::FailsFormat(uint32_t codec, bool live, bool block, bool rawJpeg, const uint8_t* payload,
                                            uint64_t payloadSize) const
{
    const auto format = std::find_if(std::begin(PassFormats), std::end(PassFormats),
                                     [&](const SmPassFormat& f) { return m_passFormat == f.name; });
    // A name outside the table, such as "vp8", fails each item, so everything is decoded.
    if (format == std::end(PassFormats))
        return true;
    if (live)
    {
        // Codec 4 is missing from this entry's live list because the payload has to settle it; the
        // lookup below would fail all such packets.
        if (m_passFormat == NoShortHeader && codec == Mpeg4Codec)
            return HasShortHeader(payload, payloadSize);
        return !Among(format->liveCodecs, codec);
    }
    // A bare JPEG picture has no block type to look up, so the name itself is compared.
    if (rawJpeg)
        return m_passFormat != "jpeg";
    // Apart from bare JPEG, a recorded item passes only as a block with a type; a single H.264
    // packet is decoded even under "h264".
    return !block || !Among(format->blockTypes, codec);
}

bool CmConditionalVideoDecoder::FailsSize(const uint8_t* data, uint64_t size) const
{
    NmMediaProcessing::CmByteDataSequenceAnalyzer sequence;
    NmMediaProcessing::SmSequenceAnalysisResult kind;
    // The size is read from a key frame. Without one it is unknown, and unknown means decode, even
    // if the rest of the stream has the wanted size.
    if (!sequence.Analyze(data, size, kind) || kind.m_kind == NmMediaProcessing::SequenceKeyFrameMissing ||
        !kind.m_keyFrame)
        return true;
    NmMediaProcessing::CmVideoSizeKeyFrameAnalyzer sizes;
    NmMediaProcessing::SmResolution resolution;
    if (!sizes.Analyze(data, size, resolution))
        return true;
    // A dimension without a condition is not compared: with only a width of 640 asked for, 640x480
    // and 640x360 both pass.
    return (m_widthCondition && resolution.m_width != m_passWidth) ||
           (m_heightCondition && resolution.m_height != m_passHeight);
}

bool CmConditionalVideoDecoder::FailsAspect(const uint8_t* data, uint64_t size)
{
    // Each item is probed by itself, without anything left from the one before; as in the
    // constructor, the settings follow the reset.
    m_probe->Reset();
    m_probe->SetSettings(m_probe->GetSettings());
    NmMediaProcessing::CmImage picture;
    bool callAgain = false;
    bool produced = false;
    try
    {
        // No picture means the condition is taken as met, the opposite of FailsSize, where an
        // unknown size fails the item.
        if (!m_probe->Decode(NmGenericByteData::CmGenericByteData(data, size), picture, callAgain, produced) ||
            !produced || !picture.IsValid())
            return false;
    }
    catch (const NmError::CmError&)
    {
        // A probe that cannot decode does not fail the item.
        return false;
    }
    // With 1.0 wanted, 1.0005 differs by 0.0005 and passes, while 1.002 fails. Dividing scales the
    // tolerance: around 2.0 it is 0.002.
    return std::fabs(picture.GetAttributes().m_pixelAspectFactor1 / m_passPixelAspectRatio - 1.0) > AspectTolerance;
}

// The checks run from cheap to costly and stop at the first failure: properties, then bytes, then
// the trial decoding of FailsAspect.
bool CmConditionalVideoDecoder::Evaluate(const ImData& item, bool live)
{
    const auto* media = NmCommon::CastByClass<const ImMediaData>(&item);
    if (media == nullptr)
        return true;
    if (m_privacyCondition && FailsMask(item))
        return true;
    if (!m_formatCondition && !m_widthCondition && !m_heightCondition && !m_aspectCondition)
        return false;
    // The bytes of a vector are its frames joined into one block, made only for a condition
    // that reads them.
    const uint8_t* data = item.GetDataPointer();
    const uint64_t size = item.GetDataSize();
    if (m_formatCondition || m_widthCondition || m_heightCondition)
    {
        if (m_formatCondition)
        {
            const NmGenericByteData::CmGenericByteData bytes(data, size);
            const NmGenericByteData::CmRawVideoByteDataAccess video(bytes, false);
            uint32_t codec = video.m_codec;
            const bool block =
                bytes.IsBlock() && NmGenericByteData::CmGenericVideoByteDataBlock(data, size).HasBlockType();
            // Replaces the packet codec with the number FailsFormat looks up for recorded blocks,
            // 13 instead of 14 for H.265.
            if (!live && block)
                codec = NmGenericByteData::CmGenericVideoByteDataBlock(data, size).GetType();
            // Under a format condition, bytes without a video payload are left to the decoder.
            const bool videoPacket = video.m_payload != nullptr;
            if (!videoPacket ||
                FailsFormat(codec, live, block, bytes.IsRawJPEG(), video.m_payload, video.m_payloadSize))
                return true;
        }
        if ((m_widthCondition || m_heightCondition) && FailsSize(data, size))
            return true;
    }
    return m_aspectCondition && FailsAspect(data, size);
}

// An item without a video payload is not judged; it follows the decision made for the last one
// that had a payload, or the initial true from StartLiveStream.
bool CmConditionalVideoDecoder::ShouldDecode(const ImData& item)
{
    const NmGenericByteData::CmGenericByteData bytes(item.GetDataPointer(), item.GetDataSize());
    const NmGenericByteData::CmRawVideoByteDataAccess video(bytes, false);
    if (video.m_payload != nullptr)
        m_liveDecision = Evaluate(item, true);
    return m_liveDecision;
}

// The picture is fetched for its time alone and belongs to the caller, hence the delete; GetData
// later asks the inner decoder again.
bool CmConditionalVideoDecoder::InnerPictureTime(int64_t& time)
{
    ImData* picture = nullptr;
    if (m_decoder->GetData(picture) != get_data_status_ok || picture == nullptr)
        return false;
    time = picture->GetBeginTimeStamp();
    delete picture;
    return true;
}

// Tries the item around the time first, because the wanted picture may lie inside it. In a group
// with pictures at 0, 40 and 80, the step after 40 must give 80, while the input, which knows only
// items, would go to the next group. m_positionTime changes only on success, so after a failed
// move the next step starts from the last good place.
ImPlaybackSourceToolkit::move_status_t CmConditionalVideoDecoder::PositionAt(int64_t time, search_criteria_t criteria)
{
    ImPlaybackSourceToolkit* input = m_decoder->GetPlaybackInput();
    if (input == nullptr)
        return move_status_no_data;
    // The input's item at or before the time, decoded when it must be and holding the picture.
    if (input->MoveTo(time, search_at_or_before) == move_status_ok)
    {
        ImData* read = nullptr;
        if (input->GetData(read) == get_data_status_ok && read != nullptr)
        {
            const std::unique_ptr<ImData> item(read);
            int64_t pictureTime = 0;
            // The inner decoder is moved only for an item that must be decoded, and its picture
            // counts only if this item owns it; otherwise it might belong to a neighbour that
            // should go on undecoded.
            if (Evaluate(*item, false) && m_decoder->MoveTo(time, criteria) == move_status_ok &&
                InnerPictureTime(pictureTime) && OwnsPicture(*item, pictureTime))
            {
                m_positionTime = pictureTime;
                m_decodeCurrent = true;
                return move_status_ok;
            }
        }
    }
    // The input is moved again because the attempt above left it elsewhere.
    if (input->MoveTo(time, criteria) != move_status_ok)
        return move_status_no_data;
    ImData* read = nullptr;
    if (input->GetData(read) != get_data_status_ok || read == nullptr)
        return move_status_no_data;
    const std::unique_ptr<ImData> item(read);
    if (!Evaluate(*item, false))
    {
        // The input stays on this item, which is where GetData will read it.
        m_positionTime = item->GetBeginTimeStamp();
        m_decodeCurrent = false;
        return move_status_ok;
    }
    m_decodeCurrent = true;
    int64_t pictureTime = 0;
    const auto [target, towards] = OwnPicture(*item, time, criteria);
    if (m_decoder->MoveTo(target, towards) != move_status_ok || !InnerPictureTime(pictureTime))
        return move_status_no_data;
    m_positionTime = pictureTime;
    return move_status_ok;
}

void CmConditionalVideoDecoder::UpdatePlaybackStreamSelection(stream_selection_t selection)
{
    if (!m_decoder->IsLive())
        m_decoder->UpdatePlaybackStreamSelection(std::move(selection));
}

ImPlaybackSourceToolkit::move_status_t CmConditionalVideoDecoder::MoveFirst()
{
    return PositionAt(1, search_at_or_after);
}

ImPlaybackSourceToolkit::move_status_t CmConditionalVideoDecoder::MoveLast()
{
    // The addition stops at the limit of the type instead of wrapping round to a time in the past.
    return PositionAt(SaturatingAdd(NmElapsedTime::WallMilliseconds(), LastItemReach), search_at_or_before);
}

ImPlaybackSourceToolkit::move_status_t CmConditionalVideoDecoder::MoveNext()
{
    // Steps go by time, and the strict criterion keeps the current item or picture from being
    // found again.
    return PositionAt(m_positionTime, search_after);
}

ImPlaybackSourceToolkit::move_status_t CmConditionalVideoDecoder::MovePrevious()
{
    return PositionAt(m_positionTime, search_before);
}

ImPlaybackSourceToolkit::move_status_t CmConditionalVideoDecoder::MoveTo(int64_t time, search_criteria_t criteria)
{
    return PositionAt(time, criteria);
}

ImPlaybackSourceToolkit::move_status_t CmConditionalVideoDecoder::MoveSequence(bool next)
{
    ImPlaybackSourceToolkit* input = m_decoder->GetPlaybackInput();
    if (input == nullptr)
        return move_status_no_data;
    // The sequence step is relative to the input's own position, which need not be the current
    // time after the inner decoder has read through it.
    if (const move_status_t status = input->MoveTo(m_positionTime, search_at_or_before); status != move_status_ok)
        return status;
    if (const move_status_t status = next ? input->MoveNextSequence() : input->MovePreviousSequence();
        status != move_status_ok)
        return status;
    ImData* read = nullptr;
    if (input->GetData(read) != get_data_status_ok || read == nullptr)
        return move_status_no_data;
    const std::unique_ptr<ImData> item(read);
    // The item was read for its time only; PositionAt finds it again and decides whether it is
    // decoded.
    return PositionAt(item->GetBeginTimeStamp(), search_at_or_before);
}

ImPlaybackSourceToolkit::move_status_t CmConditionalVideoDecoder::MoveNextSequence()
{
    return MoveSequence(true);
}

ImPlaybackSourceToolkit::move_status_t CmConditionalVideoDecoder::MovePreviousSequence()
{
    return MoveSequence(false);
}

ImPlaybackSourceToolkit::get_data_status_t CmConditionalVideoDecoder::GetData(ImData*& data)
{
    if (m_decodeCurrent)
        return m_decoder->GetData(data);
    ImPlaybackSourceToolkit* input = m_decoder->GetPlaybackInput();
    if (input == nullptr)
        return get_data_status_no_data;
    ImData* read = nullptr;
    // Success without an item is reported as no data, so an ok status comes with data set.
    if (const get_data_status_t status = input->GetData(read); status != get_data_status_ok || read == nullptr)
        return status == get_data_status_ok ? get_data_status_no_data : status;
    // Shared because both the wrapper and its property set refer to the item, which has to outlive
    // the next move.
    const std::shared_ptr<ImData> item(read);
    data = WrapDataWithProperties(item, std::make_shared<CmUndecodedItemProperties>(item));
    return get_data_status_ok;
}

void CmConditionalVideoDecoder::StartLiveStream(stream_selection_t selection)
{
    // Set before the stream starts, since items may be judged from then on. A second start while
    // live keeps the current decision.
    if (!m_decoder->IsLive())
        m_liveDecision = true;
    m_decoder->StartLiveStream(std::move(selection));
}

void CmConditionalVideoDecoder::UpdateLiveStreamSelection(stream_selection_t selection)
{
    if (m_decoder->IsLive())
        m_decoder->UpdateLiveStreamSelection(std::move(selection));
}

void CmConditionalVideoDecoder::StopLiveStream()
{
    m_decoder->StopLiveStream();
}

bool CmConditionalVideoDecoder::GetLiveData(ImData*& data, int64_t timeout)
{
    // No flag is consulted here: the inner decoder has already asked ShouldDecode, and
    // m_decodeCurrent belongs to playback.
    return m_decoder->GetLiveData(data, timeout);
}
} // namespace NmToolkit
