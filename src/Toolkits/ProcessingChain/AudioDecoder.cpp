/*
 * Decodes coded audio items to PCM and lets other items pass. ReadSettings builds the transcoder,
 * Transform sorts the items, and Decode runs their packets through it. The transcoder keeps state
 * from packet to packet, so each move decides whether that state still fits: Continue may keep it,
 * Jump drops it. The two sides meet in m_lastBeginTime, which Decode sets to the begin of the item
 * read and each move sets back to 0, meaning "nothing read since the last move".
 */
#include "Toolkits/ProcessingChain/AudioDecoder.h"

#include "MediaProcessing/Audio/AudioCoding/GenericAudioTranscoder.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioEncodeParameters.h"
#include "Primitives/Common/Error.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

#include <vector>

namespace NmToolkit
{
namespace
{
using NmGenericByteData::CmGenericAudioStreamDataPacket;

// The coded packets an item carries, in order.
std::vector<const ImMediaData*> CollectAudio(const ImMediaData& input)
{
    if (const auto* vector = dynamic_cast<const ImMediaDataVector*>(&input))
    {
        const std::vector<ImMediaData*> members = vector->GetMediaData();
        // Copied element by element, because a vector of plain pointers does not convert to a
        // vector of const pointers. The pointers are borrowed from the item and must not be used
        // after it is gone.
        return std::vector<const ImMediaData*>(members.begin(), members.end());
    }
    return {&input};
}
} // namespace

CmAudioDecoder::CmAudioDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmDXRSourceToolkit(std::move(node))
{
}

CmAudioDecoder::~CmAudioDecoder() = default;

void CmAudioDecoder::ReadSettings()
{
    const auto channels = ToWholeNumber<int32_t>(GetDoubleSetting("channels", 1.0));
    const auto samplingRate = ToWholeNumber<int32_t>(GetDoubleSetting("sampling_rate", 8000.0));
    const auto bitsPerSample = ToWholeNumber<int32_t>(GetDoubleSetting("bits_per_sample", 16.0));
    const NmMediaProcessing::CmPCMEncoderParameters parameters(
        static_cast<uint32_t>(channels), static_cast<uint32_t>(samplingRate), static_cast<uint32_t>(bitsPerSample), 0,
        NmTimeStamp::CmTimeSpan());
    // Replaces an earlier transcoder together with its state, so reading the settings again starts
    // the decoding afresh.
    m_transcoder = std::make_unique<NmMediaProcessing::CmGenericAudioTranscoder>(parameters);
}

void CmAudioDecoder::Transform(ImData* input, ImData*& output)
{
    // Pictures, events and the like carry no audio to decode: they pass.
    if (dynamic_cast<ImMediaData*>(input) == nullptr)
    {
        // A null input leaves here too, since dynamic_cast of null yields null. The reference cast
        // below therefore cannot fail.
        output = input;
        return;
    }
    try
    {
        output = Decode(dynamic_cast<ImMediaData&>(*input));
    }
    catch (const NmError::CmError&)
    {
        // Audio that does not decode is left out; the stream goes on with the next item.
        output = nullptr;
    }
}

ImData* CmAudioDecoder::Decode(const ImMediaData& input)
{
    // Before ReadSettings has run there is no transcoder, and an audio item gives no output.
    if (m_transcoder == nullptr)
        return nullptr;
    const std::vector<const ImMediaData*> items = CollectAudio(input);
    CmPropertySet properties;
    CopyPassThroughProperties(input, properties);
    // A second read of one item must not go on from the state its first read left.
    if (m_lastBeginTime != 0 && !IsLiveMode())
        m_transcoder->Reset();
    // The first packet stands for the whole item. Its time is noted before the decoding, so an
    // item that fails to decode still counts as read and the next MoveNext keeps the state.
    if (!items.empty() && items.front() != nullptr)
        m_lastBeginTime = items.front()->GetBeginTimeStamp();

    CmMediaDataFactory::packet_list_t buffers;
    for (const ImMediaData* item : items)
    {
        if (item == nullptr)
            continue;
        const CmGenericAudioStreamDataPacket packet(item->GetDataPointer(), item->GetDataSize());
        CmMediaDataFactory::packet_ptr_t decoded(new CmGenericAudioStreamDataPacket(true));
        bool more = false;
        m_transcoder->Transcode(packet, *decoded, more);
        // A packet may be taken in without yielding audio yet; it adds no buffer.
        if (decoded->GetPayloadSize() == 0)
            continue;
        // The decoded audio takes over the time of the packet it came from. The cast is valid
        // because the object was created as this type just above.
        static_cast<CmGenericAudioStreamDataPacket&>(*decoded).SetTimeStamp(packet.GetTimeStamp());
        buffers.push_back(decoded);
    }
    // The decoder still collecting: an item without audio, not none.
    if (buffers.empty())
        buffers.emplace_back();

    CmMediaDataFactory factory;
    // Taking the front is valid in either case, as the list holds at least the empty entry added
    // above.
    if (IsLiveMode())
        return factory.CreateSingleMediaData(buffers.front(), NmTimeStamp::CmTimeStamp(),
                                             new CmPropertySet(properties));
    CmMediaDataFactory::property_list_t perBuffer;
    return factory.CreateMediaData(buffers, NmTimeStamp::CmTimeStamp(), perBuffer, new CmPropertySet(properties));
}

// Tolerates a missing transcoder, so the move methods can be called before the settings are read.
void CmAudioDecoder::ResetTranscoder()
{
    if (m_transcoder != nullptr)
        m_transcoder->Reset();
}

void CmAudioDecoder::Jump()
{
    m_lastBeginTime = 0;
    ResetTranscoder();
}

// Keeps the state only if an item was read since the last move. After reading an item that begins
// at 1000, the first MoveNext finds 1000 and does not reset; a second one without a read in
// between finds 0 and resets, because an item was skipped.
void CmAudioDecoder::Continue()
{
    if (m_lastBeginTime == 0)
        ResetTranscoder();
    m_lastBeginTime = 0;
}

ImPlaybackSourceToolkit::move_status_t CmAudioDecoder::MoveFirst()
{
    Jump();
    return CmDXRSourceToolkit::MoveFirst();
}

ImPlaybackSourceToolkit::move_status_t CmAudioDecoder::MoveLast()
{
    Jump();
    return CmDXRSourceToolkit::MoveLast();
}

ImPlaybackSourceToolkit::move_status_t CmAudioDecoder::MoveNext()
{
    Continue();
    return CmDXRSourceToolkit::MoveNext();
}

// A step back is a jump even to the neighbouring item, since that audio comes before what the
// transcoder has just taken in.
ImPlaybackSourceToolkit::move_status_t CmAudioDecoder::MovePrevious()
{
    Jump();
    return CmDXRSourceToolkit::MovePrevious();
}

ImPlaybackSourceToolkit::move_status_t CmAudioDecoder::MoveNextSequence()
{
    Jump();
    return CmDXRSourceToolkit::MoveNextSequence();
}

ImPlaybackSourceToolkit::move_status_t CmAudioDecoder::MovePreviousSequence()
{
    Jump();
    return CmDXRSourceToolkit::MovePreviousSequence();
}

// With a last item that begins at 1000, search_after 1000 and search_at_or_after 1001 go on like
// MoveNext, while search_at_or_after 1000 may return the same item and counts as a jump. If
// nothing was read, time 1 with search_at_or_after also matches, but Continue then resets just as
// Jump does.
ImPlaybackSourceToolkit::move_status_t CmAudioDecoder::MoveTo(int64_t time, search_criteria_t criteria)
{
    // Just after the last item's begin: where MoveNext would have gone.
    const bool continues = time != 0 && ((time == m_lastBeginTime && criteria == search_after) ||
                                         (time == SaturatingAdd(m_lastBeginTime, 1) && criteria == search_at_or_after));
    if (continues)
        Continue();
    else
        Jump();
    return CmDXRSourceToolkit::MoveTo(time, criteria);
}
} // namespace NmToolkit
