#pragma once

#include "MediaProcessing/Audio/AudioCoding/GenericAudioDecoder.h"
#include "MediaProcessing/Audio/AudioCoding/GenericAudioEncoder.h"
#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioResampler.h"
#include "Primitives/Common/LastError.h"

#include <memory>

namespace NmMediaProcessing
{
// Audio stream packets of one codec and format in, packets of the configured encoding and
// format out: decoder, resampler to the encode parameters' format, encoder. Decoded audio that
// the encoder cannot use yet waits for the next call. Failures throw CmAudioTranscoderError with
// the inner error; the object belongs to one thread.
class CmGenericAudioTranscoder : public NmError::CmLastError<CmAudioTranscoderError>
{
public:
    explicit CmGenericAudioTranscoder(const CmGenericAudioEncodeParameters& parameters);
    ~CmGenericAudioTranscoder() override;

    // Decodes `input` (unless further output of the previous input is due) and encodes into
    // `output`. `more` asks for another call to collect further output of the same input; that
    // call ignores its input.
    void Transcode(const NmGenericByteData::CmGenericByteData& input, NmGenericByteData::CmGenericByteData& output,
                   bool& more);
    void Reset();

private:
    void DecodeInput(const NmGenericByteData::CmGenericByteData& input);

    CmGenericAudioDecoder m_decoder;
    CmGenericAudioEncoder m_encoder;
    CmGenericAudioResampler m_resampler;
    bool m_restart = true;
    std::unique_ptr<CmRawAudioData> m_pending;
    bool m_drain;
};
} // namespace NmMediaProcessing
