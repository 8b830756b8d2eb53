/*
 * Supplies the concrete encoder settings for two codecs: each class fixes its codec number and
 * sub-format and leaves the format fields, bit rate and frame limits to the shared base. Code that
 * holds just the base class reads these through the virtual getters and copies an object through
 * Clone.
 */
#include "MediaProcessing/Audio/GenericAudio/GenericAudioEncodeParameters.h"

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"

namespace NmMediaProcessing
{
// The bit rate follows from the format, so callers pass none: 2 channels at 48000 Hz and 16 bits
// give 1536000 bits per second. It is computed once here; the base's format setters do not
// recompute it.
CmPCMEncoderParameters::CmPCMEncoderParameters(uint32_t channels, uint32_t samplingRate, uint32_t bitsPerSample,
                                               uint64_t frameSize, const NmTimeStamp::CmTimeSpan& frameDuration)
    : CmGenericAudioEncodeParameters(channels, samplingRate, bitsPerSample, channels * samplingRate * bitsPerSample,
                                     frameSize, frameDuration)
{
}

uint32_t CmPCMEncoderParameters::GetEncoding() const
{
    return AudioCodecPCM;
}

uint32_t CmPCMEncoderParameters::GetEncodingSubtype() const
{
    return 0;
}

// Copies through the concrete type, so the codec survives behind a base pointer, as do format
// values changed by the setters.
std::unique_ptr<CmGenericAudioEncodeParameters> CmPCMEncoderParameters::Clone() const
{
    return std::make_unique<CmPCMEncoderParameters>(*this);
}

CmMPEG1AudioEncoderParameters::CmMPEG1AudioEncoderParameters(uint32_t channels, uint32_t samplingRate,
                                                             uint32_t bitsPerSample, uint32_t bitRate,
                                                             uint64_t frameSize,
                                                             const NmTimeStamp::CmTimeSpan& frameDuration,
                                                             uint32_t layer)
    : CmGenericAudioEncodeParameters(channels, samplingRate, bitsPerSample, bitRate, frameSize, frameDuration)
    , m_layer(layer)
{
}

uint32_t CmMPEG1AudioEncoderParameters::GetEncoding() const
{
    return AudioCodecMPEG1;
}

uint32_t CmMPEG1AudioEncoderParameters::GetEncodingSubtype() const
{
    return m_layer;
}

std::unique_ptr<CmGenericAudioEncodeParameters> CmMPEG1AudioEncoderParameters::Clone() const
{
    return std::make_unique<CmMPEG1AudioEncoderParameters>(*this);
}
} // namespace NmMediaProcessing
