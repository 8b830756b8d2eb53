#pragma once

#include <cstdint>

namespace NmGenericByteData
{
class CmGenericAudioStreamDataPacket;
}

namespace NmMediaProcessing
{
class CmGenericAudioEncodeParameters;
class CmRawAudioData;

// An encoder of one audio codec, created from encode parameters by the encoder factory and
// driven by the generic encoder. It belongs to the thread that calls it; failures throw
// CmAudioEncoderError.
class ImAudioEncoder
{
public:
    virtual ~ImAudioEncoder() = default;

    // Consumes input from the front of `input`; when it produced encoded bytes it replaces the
    // payload of `output` with them (an audio stream packet) and sets its number of sample
    // frames. Returns 1 when input remains for another call, 0 otherwise.
    virtual uint32_t GetFrame(CmRawAudioData& input, NmGenericByteData::CmGenericAudioStreamDataPacket& output,
                              const CmGenericAudioEncodeParameters& parameters) = 0;
};
} // namespace NmMediaProcessing
