#pragma once

#include "MediaProcessing/Audio/GenericAudio/AudioEncoder.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioEncodeParameters.h"

#include <cstdint>
#include <memory>

namespace NmGenericByteData
{
class CmGenericByteData;
}

namespace NmMediaProcessing
{
class CmRawAudioData;

// Encodes raw audio into audio stream packets with complete headers. The codec encoder is made
// for the input's format and made anew when it changes; sequence numbers and time stamps run on
// across that and start again only after Reset. Each packet is stamped at the time of its first
// sample, counted from 1970-01-01 in samples, so no rounding adds up over a long stream.
// Failures throw CmAudioEncoderError; the object belongs to one thread.
class CmGenericAudioEncoder
{
public:
    explicit CmGenericAudioEncoder(const CmGenericAudioEncodeParameters& parameters);
    virtual ~CmGenericAudioEncoder();
    CmGenericAudioEncoder(const CmGenericAudioEncoder&) = delete;
    CmGenericAudioEncoder& operator=(const CmGenericAudioEncoder&) = delete;

    // Encodes from the front of `input` into `output`, an audio stream packet. `more` tells
    // whether input remains for another call.
    void Encode(CmRawAudioData* input, NmGenericByteData::CmGenericByteData& output, bool& more);
    // Makes the codec encoder unless one exists for the input's format.
    void InitializeSpecificEncoder(const CmRawAudioData& input);
    void Reset();

private:
    std::unique_ptr<CmGenericAudioEncodeParameters> m_parameters;
    std::unique_ptr<ImAudioEncoder> m_encoder;
    uint32_t m_sequence = 0;
    // Ticks since 1970 at the last change of rate, and the samples encoded at the rate since.
    uint64_t m_baseTicks = 0;
    uint64_t m_samples = 0;
    uint64_t m_rate = 0;
};
} // namespace NmMediaProcessing
