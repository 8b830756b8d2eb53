#pragma once

#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
class CmGenericAudioTranscoder;
}

namespace NmToolkit
{
// "audio_decoder": coded audio items (PCM, G.711, G.726, MPEG-1 audio) become PCM of the
// configured "channels", "sampling_rate" and "bits_per_sample" (default mono, 8000 Hz, 16 bits).
// An item's packets give one buffer each, stamped with its packet's time; an item whose audio the
// decoder only collects gives one empty buffer. Audio that cannot be decoded gives no item; items
// that carry no media pass unchanged.
//
// The decoder keeps its state while playback goes straight on (MoveNext, or a MoveTo just past
// the last item) and starts afresh at every other jump, and at a second GetData of one item. Live
// audio is never reset.
class CmAudioDecoder : public CmDXRSourceToolkit
{
public:
    explicit CmAudioDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    ~CmAudioDecoder() override;

    // A new decoder for every read, so a changed format starts from scratch. Parameters the
    // encoder refuses fail the read.
    void ReadSettings() override;
    void Transform(ImData* input, ImData*& output) override;

    move_status_t MoveFirst() override;
    move_status_t MoveLast() override;
    move_status_t MoveNext() override;
    move_status_t MovePrevious() override;
    move_status_t MoveNextSequence() override;
    move_status_t MovePreviousSequence() override;
    move_status_t MoveTo(int64_t time, search_criteria_t criteria) override;

private:
    // The item's PCM, or null when it gives none.
    ImData* Decode(const ImMediaData& input);
    void ResetTranscoder();
    // A jump that does not go on from the last item.
    void Jump();
    // Going on from the last item: the state is kept.
    void Continue();

    std::unique_ptr<NmMediaProcessing::CmGenericAudioTranscoder> m_transcoder;
    // Begin time of the first packet of the last item decoded; 0 after a move.
    int64_t m_lastBeginTime = 0;
};
} // namespace NmToolkit
