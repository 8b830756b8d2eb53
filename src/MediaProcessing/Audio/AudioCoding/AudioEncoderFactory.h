#pragma once

#include "MediaProcessing/Audio/GenericAudio/AudioEncoder.h"

#include <memory>

namespace NmMediaProcessing
{
class CmGenericAudioEncodeParameters;

// Makes the encoder of an encoding, initialised for the parameters' format. Failures throw
// CmAudioEncoderError code 1.
class CmAudioEncoderFactory
{
public:
    static std::unique_ptr<ImAudioEncoder> CreateEncoder(const CmGenericAudioEncodeParameters& parameters);
};
} // namespace NmMediaProcessing
