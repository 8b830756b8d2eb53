#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Toolkits/Storage/Matroska/CueEntry.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace NmGenericByteData
{
class CmGenericByteData;
}

namespace NmMediaProcessing
{
class CmGenericAudioDecoder;
class CmGenericAudioResampler;
class CmRawAudioData;
} // namespace NmMediaProcessing

namespace NmToolkit
{
class CmAudioSource;
class CmMatroskaEmitter;
class ImData;
class ImMediaDataVector;

// The extra PCM track of a Matroska export with two or more audio tracks, in which they are heard
// together. Every item a track delivers is decoded and converted to one mix format (the highest
// rate, channel count and bit depth of the tracks); each track keeps a time-ordered queue in which
// contiguous audio grows one buffer. Windows cut from the queue fronts are mixed, the tracks
// without audio there taking silence, and written as clusters of 200 ms blocks. Belongs to the
// export's thread.
class CmAudioTrackMixer
{
public:
    // One track's decoder, reset when the export's audio ends.
    class CmDecoderWrapper
    {
    public:
        CmDecoderWrapper();
        virtual ~CmDecoderWrapper();
        CmDecoderWrapper(const CmDecoderWrapper&) = delete;
        CmDecoderWrapper& operator=(const CmDecoderWrapper&) = delete;

        virtual void Decode(const NmGenericByteData::CmGenericByteData& packet,
                            NmMediaProcessing::CmRawAudioData& output);
        virtual void Reset();

    private:
        std::unique_ptr<NmMediaProcessing::CmGenericAudioDecoder> m_decoder;
    };

    // Audio in the mix format and the time (ms since 1970 UTC) at which it begins.
    struct SmEntry
    {
        NmCountedPtr::CmCountedPtr<NmMediaProcessing::CmRawAudioData> buffer;
        int64_t time = 0;
    };

    // Track indexes are the sources' positions; `uidIndex` is the number in the TrackUID text.
    CmAudioTrackMixer(const std::vector<std::unique_ptr<CmAudioSource>>& sources, uint64_t uidIndex);
    ~CmAudioTrackMixer();
    CmAudioTrackMixer(const CmAudioTrackMixer&) = delete;
    CmAudioTrackMixer& operator=(const CmAudioTrackMixer&) = delete;

    void SetTrackNumber(uint64_t number) { m_trackNumber = number; }
    void WriteTrackEntry(CmMatroskaEmitter& emitter) const;
    // Feeds each track its first item (null for a track without one).
    void Start(const std::vector<ImData*>& firstItems);
    // A null item ends the track; audio of a media data vector is queued; anything else is
    // ignored. Decoding errors pass.
    void Feed(const ImData* item, uint64_t index);
    // Audio can be mixed: some is queued, and no track that goes on waits for its next item.
    bool IsReady() const;
    // The begin of the next window when ready, else the latest time there is.
    int64_t GetNextTime() const;
    // Mixes and writes the next window when ready. Audio before `firstTime` is cut off.
    void WriteNext(CmMatroskaEmitter& emitter, cue_list_t& cues, int64_t firstTime);
    // Ends every track and writes what is queued up to `lastTime`.
    void Flush(CmMatroskaEmitter& emitter, cue_list_t& cues, int64_t firstTime, int64_t lastTime);

private:
    using Buffer = NmCountedPtr::CmCountedPtr<NmMediaProcessing::CmRawAudioData>;
    struct SmWindow
    {
        int64_t start = 0;
        int64_t end = 0;
        uint64_t samples = 0;
    };

    Buffer NewMixBuffer() const;
    std::vector<SmEntry> DecodeItems(const ImMediaDataVector& vector, uint64_t index);
    void QueueDecoded(const std::vector<SmEntry>& decoded, uint64_t index);
    void FinishTrack(uint64_t index);
    bool HasEnded(uint64_t index) const { return !m_resamplers[index]; }
    SmWindow ComputeMixWindow() const;
    SmEntry MixNext();
    bool IsDrained() const;
    std::vector<SmEntry> Drain(int64_t lastTime);
    void WriteMixedCluster(CmMatroskaEmitter& emitter, cue_list_t& cues, int64_t firstTime, const SmEntry& entry) const;
    void StartCluster(CmMatroskaEmitter& emitter, cue_list_t& cues, int64_t clusterTime) const;

    std::vector<std::shared_ptr<CmDecoderWrapper>> m_decoders;
    std::vector<std::deque<SmEntry>> m_queues;
    std::vector<std::unique_ptr<NmMediaProcessing::CmGenericAudioResampler>> m_resamplers;
    std::map<uint64_t, int64_t> m_nextTimes;
    std::vector<std::unique_ptr<NmMediaProcessing::CmRawAudioData>> m_formats;
    uint64_t m_trackNumber = 0;
    uint64_t m_uidIndex;
    double m_mixRate = 0.0;
    uint64_t m_mixChannels = 0;
    uint64_t m_mixBits = 0;
};
} // namespace NmToolkit
