/*
 * Mixes several audio tracks into one PCM track. Feed decodes each track's packets, resamples them
 * to a common format and appends them to that track's queue of timed buffers, where a new buffer
 * begins only after a gap. MixNext takes the stretch from the earliest queued start to the
 * earliest end among the front buffers, fills missing audio with silence, and mixes the parts.
 * WriteNext writes one such stretch once every track still running has audio queued, while Flush
 * empties the resamplers and queues at the end. Queues, decoders, resamplers and expected times
 * share the track's index.
 */
#include "Toolkits/Storage/Matroska/AudioTrackMixer.h"

#include "MediaProcessing/Audio/AudioCoding/GenericAudioDecoder.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioMixer.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioResampler.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Storage/Matroska/AudioSource.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"

#include <algorithm>
#include <limits>

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmRawAudioData;
using NmTimeStamp::CmTimeSpan;

constexpr int64_t BlockMilliseconds = 200;
// The furthest a SimpleBlock's signed 16-bit offset reaches from its cluster's time.
constexpr int64_t MaximumBlockOffset = std::numeric_limits<int16_t>::max();

CmTimeSpan Milliseconds(int64_t milliseconds)
{
    return CmTimeSpan::FromTicks(milliseconds * CmTimeSpan::TicksPerMillisecond);
}

int64_t DurationOf(const CmRawAudioData& audio)
{
    // Durations are whole milliseconds, so exact lengths are counted in samples or bytes
    // elsewhere.
    return audio.GetDuration().GetMilliseconds();
}

} // namespace

CmAudioTrackMixer::CmDecoderWrapper::CmDecoderWrapper()
    : m_decoder(std::make_unique<NmMediaProcessing::CmGenericAudioDecoder>(
          NmMediaProcessing::CmGenericAudioDecodeParameters()))
{
}

CmAudioTrackMixer::CmDecoderWrapper::~CmDecoderWrapper() = default;

void CmAudioTrackMixer::CmDecoderWrapper::Decode(const NmGenericByteData::CmGenericByteData& packet,
                                                 CmRawAudioData& output)
{
    bool more = false;
    m_decoder->Decode(packet, output, more);
}

void CmAudioTrackMixer::CmDecoderWrapper::Reset()
{
    m_decoder->Reset();
}

CmAudioTrackMixer::CmAudioTrackMixer(const std::vector<std::unique_ptr<CmAudioSource>>& sources, uint64_t uidIndex)
    : m_uidIndex(uidIndex)
{
    for (const auto& source : sources)
    {
        // Each property is raised on its own, so the mix can match no single source: 48000 Hz mono
        // with 8000 Hz stereo mixes at 48000 Hz stereo.
        m_mixRate = std::max(m_mixRate, source->GetSamplingFrequency());
        m_mixChannels = std::max(m_mixChannels, source->GetChannels());
        m_mixBits = std::max(m_mixBits, source->GetBitsPerSample());
        m_queues.emplace_back();
        m_decoders.push_back(std::make_shared<CmDecoderWrapper>());
        // An empty buffer in the track's own format, which FinishTrack feeds to the resampler to
        // get its remainder out.
        m_formats.push_back(std::make_unique<CmRawAudioData>(
            source->GetChannels(), static_cast<uint64_t>(source->GetSamplingFrequency()), source->GetBitsPerSample()));
    }
    // This needs a second loop because the mix format is final only after all sources have been
    // seen.
    for (size_t i = 0; i < sources.size(); ++i)
        m_resamplers.push_back(std::make_unique<NmMediaProcessing::CmGenericAudioResampler>(
            m_mixChannels, static_cast<uint64_t>(m_mixRate), m_mixBits));
}

CmAudioTrackMixer::~CmAudioTrackMixer() = default;

CmAudioTrackMixer::Buffer CmAudioTrackMixer::NewMixBuffer() const
{
    return Buffer(new CmRawAudioData(m_mixChannels, static_cast<uint64_t>(m_mixRate), m_mixBits));
}

void CmAudioTrackMixer::WriteTrackEntry(CmMatroskaEmitter& emitter) const
{
    emitter.StartTrackEntry();
    emitter.WriteTrackNumber(m_trackNumber);
    emitter.WriteTrackUID("track-" + std::to_string(m_uidIndex));
    emitter.WriteTrackType(2);
    emitter.WriteFlagDefault(1);
    emitter.WriteFlagLacing(0);
    // The entry describes the mix, not any one source, so the codec is PCM whatever the tracks
    // were recorded in.
    emitter.WriteCodecID("A_PCM/INT/LIT");
    emitter.StartAudio();
    emitter.WriteSamplingFrequency(m_mixRate);
    emitter.WriteChannels(m_mixChannels);
    emitter.WriteBitDepth(m_mixBits);
    emitter.EndElement();
    emitter.EndElement();
}

void CmAudioTrackMixer::Start(const std::vector<ImData*>& firstItems)
{
    // Positions must match the order of the sources given to the constructor. A null first item
    // ends its track at once, so mixing does not wait for it.
    for (size_t i = 0; i < firstItems.size(); ++i)
        Feed(firstItems[i], i);
}

void CmAudioTrackMixer::Feed(const ImData* item, uint64_t index)
{
    // A track that has ended takes nothing more; its resampler is gone.
    if (HasEnded(index))
        return;
    if (item == nullptr)
    {
        // The remainder must come out before the resampler is released, since FinishTrack does
        // nothing for an ended track.
        FinishTrack(index);
        m_resamplers[index].reset();
        return;
    }
    // Items that are not media vectors are ignored and do not end the track.
    if (const auto* vector = dynamic_cast<const ImMediaDataVector*>(item))
        QueueDecoded(DecodeItems(*vector, index), index);
}

std::vector<CmAudioTrackMixer::SmEntry> CmAudioTrackMixer::DecodeItems(const ImMediaDataVector& vector, uint64_t index)
{
    std::vector<SmEntry> decoded;
    for (const ImMediaData* item : vector.GetMediaData())
    {
        if (item == nullptr)
            continue;
        const NmGenericByteData::CmGenericAudioStreamDataPacket packet(item->GetDataPointer(), item->GetDataSize());
        Buffer buffer = NewMixBuffer();
        m_decoders[index]->Decode(packet, *buffer);
        decoded.push_back({buffer, item->GetBeginTimeStamp()});
    }
    return decoded;
}

void CmAudioTrackMixer::QueueDecoded(const std::vector<SmEntry>& decoded, uint64_t index)
{
    if (decoded.empty())
        return;
    std::deque<SmEntry>& queue = m_queues[index];
    const auto known = m_nextTimes.find(index);
    // The time at which the next packet should begin: where the last one ended, or the first
    // packet's own time for a new track.
    int64_t expected = known != m_nextTimes.end() ? known->second : decoded.front().time;
    SmEntry current{NewMixBuffer(), expected};
    if (!queue.empty())
    {
        // The newest buffer leaves the queue so that it can grow, and goes back after the loop.
        current = queue.back();
        queue.pop_back();
    }
    for (const SmEntry& element : decoded)
    {
        // Up to 1 ms counts as contiguous; a longer gap starts a new buffer where the audio does.
        if (element.time - expected > 1)
        {
            if (!current.buffer->IsEmpty())
            {
                // The finished buffer has to be queued before FinishTrack runs, because the
                // resampler's remainder is joined to the last queued buffer and belongs before the
                // gap.
                queue.push_back(current);
                current = {NewMixBuffer(), element.time};
            }
            FinishTrack(index);
            current.time = element.time;
        }
        // Measured on the decoded audio, not the resampled, because the resampler may hold some
        // samples back.
        expected = element.time + DurationOf(*element.buffer);
        CmRawAudioData resampled;
        m_resamplers[index]->Resample(*element.buffer, resampled);
        if (!resampled.IsEmpty())
            current.buffer->Concatenate(resampled);
    }
    m_nextTimes[index] = expected;
    if (!current.buffer->IsEmpty())
        queue.push_back(current);
}

void CmAudioTrackMixer::FinishTrack(uint64_t index)
{
    if (HasEnded(index))
        return;
    // Resampling no audio gives what the resampler still holds.
    CmRawAudioData held;
    m_resamplers[index]->Resample(*m_formats[index], held);
    if (!held.IsEmpty())
    {
        std::deque<SmEntry>& queue = m_queues[index];
        if (queue.empty())
        {
            const auto known = m_nextTimes.find(index);
            if (known != m_nextTimes.end())
            {
                // The remainder ends where the track's audio ended, so its start is counted back:
                // 5 ms held with an expected time of 2000 begins at 1995. Without a known time it
                // is dropped.
                SmEntry entry{NewMixBuffer(), known->second - DurationOf(held)};
                entry.buffer->Concatenate(held);
                queue.push_back(entry);
            }
        }
        else
            queue.back().buffer->Concatenate(held);
    }
    // Audio fed after a gap must not blend with samples from before it.
    m_resamplers[index]->Reset();
}

CmAudioTrackMixer::SmWindow CmAudioTrackMixer::ComputeMixWindow() const
{
    // Callers check IsDrained first; with all queues empty the window keeps its initial values.
    SmWindow window;
    bool first = true;
    for (const auto& queue : m_queues)
        if (!queue.empty() && (first || queue.front().time < window.start))
        {
            window.start = queue.front().time;
            first = false;
        }
    const Buffer format = NewMixBuffer();
    bool found = false;
    for (const auto& queue : m_queues)
    {
        if (queue.empty())
            continue;
        const SmEntry& front = queue.front();
        const uint64_t offset = format->GetNumberOfSamples(Milliseconds(front.time - window.start));
        const uint64_t length = front.buffer->GetNumberOfSamples();
        // Ends are compared in samples from the window's start, which is finer than milliseconds.
        // At 8000 Hz, 200 ms buffers starting at 1000 and 1100 end at samples 1600 and 2400, so
        // the window is 1600 samples, from 1000 to 1200.
        if (!found || offset + length < window.samples)
        {
            window.end = front.time + DurationOf(*front.buffer);
            window.samples = offset + length;
            found = true;
        }
    }
    return window;
}

CmAudioTrackMixer::SmEntry CmAudioTrackMixer::MixNext()
{
    SmEntry entry{NewMixBuffer(), 0};
    if (IsDrained())
        return entry;
    const SmWindow window = ComputeMixWindow();
    // Samples count per channel, so 1600 samples of 16-bit mono are 3200 bytes. Silence below is
    // given in samples, audio in bytes.
    const uint64_t bytes = window.samples * m_mixChannels * m_mixBits / 8;
    NmMediaProcessing::CmGenericAudioMixer::RawAudioList parts;
    for (auto& queue : m_queues)
    {
        Buffer part = NewMixBuffer();
        // Every part gets the full window length, even for a track with nothing queued.
        if (queue.empty())
            part->AppendSilence(window.samples);
        else
        {
            SmEntry& front = queue.front();
            // A buffer that begins after the window's end gets silence for the whole window and
            // stays untouched.
            const uint64_t gap =
                std::min(window.samples, part->GetNumberOfSamples(Milliseconds(front.time - window.start)));
            part->AppendSilence(gap);
            // For the buffer starting at 1100 above, 800 samples of silence leave 1600 bytes to
            // take; its other 1600 bytes stay queued with the time 1200.
            const uint64_t take = std::min(bytes - part->GetSize(), front.buffer->GetSize());
            part->Append(front.buffer->GetData(), take);
            front.buffer->Skip(take);
            if (take != 0)
                front.time = window.end;
            // The buffer that set the window's end is used up here, which moves the mixing forward
            // with each call.
            if (front.buffer->IsEmpty())
                queue.pop_front();
        }
        parts.emplace_back(part);
    }
    NmMediaProcessing::CmGenericAudioMixer().Mix(parts, entry.buffer);
    entry.time = window.start;
    return entry;
}

bool CmAudioTrackMixer::IsDrained() const
{
    // A last buffer that lasts less than a millisecond counts as nothing left to mix.
    return std::all_of(m_queues.begin(), m_queues.end(),
                       [](const std::deque<SmEntry>& queue)
                       { return queue.empty() || (queue.size() == 1 && DurationOf(*queue.front().buffer) == 0); });
}

bool CmAudioTrackMixer::IsReady() const
{
    if (IsDrained())
        return false;
    bool any = false;
    for (size_t i = 0; i < m_queues.size(); ++i)
    {
        // A running track with an empty queue may still deliver audio for this stretch, and mixing
        // now would put silence in its place. An ended track holds nothing up.
        if (!HasEnded(i) && m_queues[i].empty())
            return false;
        any = any || !HasEnded(i) || !m_queues[i].empty();
    }
    return any;
}

int64_t CmAudioTrackMixer::GetNextTime() const
{
    // While nothing can be mixed, the largest time is returned, so a caller that picks the
    // earliest time passes the mixer over.
    int64_t next = NmTimeStamp::CmTimeStamp::FromTicks(std::numeric_limits<uint64_t>::max()).GetMilliseconds();
    if (IsReady())
        for (const auto& queue : m_queues)
            if (!queue.empty())
                next = std::min(next, queue.front().time);
    return next;
}

void CmAudioTrackMixer::WriteNext(CmMatroskaEmitter& emitter, cue_list_t& cues, int64_t firstTime)
{
    if (!IsReady())
        return;
    SmEntry entry = MixNext();
    // Cluster times are counted from firstTime and written unsigned, so earlier audio is cut off
    // first.
    if (entry.time < firstTime)
    {
        entry.buffer->Skip(Milliseconds(firstTime - entry.time + 1));
        entry.time = firstTime;
    }
    WriteMixedCluster(emitter, cues, firstTime, entry);
}

void CmAudioTrackMixer::Flush(CmMatroskaEmitter& emitter, cue_list_t& cues, int64_t firstTime, int64_t lastTime)
{
    for (SmEntry& entry : Drain(lastTime))
    {
        // As in WriteNext: a cluster before the export's first time would get a negative time.
        if (entry.time < firstTime)
        {
            entry.buffer->Skip(Milliseconds(firstTime - entry.time + 1));
            entry.time = firstTime;
        }
        WriteMixedCluster(emitter, cues, firstTime, entry);
    }
}

std::vector<CmAudioTrackMixer::SmEntry> CmAudioTrackMixer::Drain(int64_t lastTime)
{
    // Remainders join the queues before mixing starts; tracks that have ended already gave theirs.
    for (size_t i = 0; i < m_queues.size(); ++i)
        FinishTrack(i);
    std::vector<SmEntry> entries;
    while (!IsDrained())
    {
        SmEntry entry = MixNext();
        if (lastTime < entry.time)
            break;
        // An entry that crosses the end is shortened: with lastTime 5000, 200 ms beginning at 4900
        // keep their first 100 ms.
        if (lastTime < entry.time + DurationOf(*entry.buffer))
            entry.buffer->SetSize(entry.buffer->GetNumberOfBytes(Milliseconds(lastTime - entry.time)));
        entries.push_back(entry);
    }
    // Whatever lies after lastTime is discarded.
    for (auto& queue : m_queues)
        queue.clear();
    for (const auto& decoder : m_decoders)
        decoder->Reset();
    return entries;
}

void CmAudioTrackMixer::StartCluster(CmMatroskaEmitter& emitter, cue_list_t& cues, int64_t clusterTime) const
{
    // The position must be taken before the cluster starts, so that the cue points at the
    // cluster's beginning.
    cues.push_back({clusterTime, emitter.GetPosition(), m_trackNumber});
    emitter.StartCluster();
    emitter.WriteTimecode(static_cast<uint64_t>(clusterTime));
}

void CmAudioTrackMixer::WriteMixedCluster(CmMatroskaEmitter& emitter, cue_list_t& cues, int64_t firstTime,
                                          const SmEntry& entry) const
{
    // The entry is const but its buffer is not: writing consumes the audio, leaving the buffer
    // empty.
    CmRawAudioData& audio = *entry.buffer;
    const uint64_t blockBytes = audio.GetNumberOfBytes(Milliseconds(BlockMilliseconds));
    int64_t clusterTime = entry.time;
    StartCluster(emitter, cues, clusterTime - firstTime);
    int64_t blockTime = entry.time;
    while (!audio.IsEmpty())
    {
        // Contiguous audio can last minutes; a block too far from its cluster starts a new one.
        if (blockTime - clusterTime > MaximumBlockOffset)
        {
            emitter.EndElement();
            clusterTime = blockTime;
            StartCluster(emitter, cues, clusterTime - firstTime);
        }
        // The last block may be shorter: 500 ms of 8000 Hz 16-bit mono become blocks of 3200, 3200
        // and 1600 bytes.
        const uint64_t size = std::min(blockBytes, audio.GetSize());
        emitter.WriteSimpleBlock(m_trackNumber, blockTime - clusterTime, true, audio.GetData(), size);
        audio.Skip(size);
        blockTime += BlockMilliseconds;
    }
    emitter.EndElement();
}
} // namespace NmToolkit
