#pragma once

#include "MediaProcessing/Audio/GenericAudio/AudioEncoder.h"
#include "Platform/CodecKit/MediaData.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Drives a kit-style encoder over one input buffer: the output collects in 65536-byte pieces (or
// one piece of the parameters' frame size, for a single call) and replaces the packet's payload.
// A frame duration caps the input of one call. Failures throw CmAudioEncoderError: code 2 when
// there is not enough data for a frame, code 3 otherwise.
class CmUMCEncoder : public ImAudioEncoder
{
public:
    uint32_t GetFrame(CmRawAudioData& input, NmGenericByteData::CmGenericAudioStreamDataPacket& output,
                      const CmGenericAudioEncodeParameters& parameters) final;

protected:
    // The wrapper's own kit frame encoding from `in` behind the data of `out`.
    virtual UMC::Status EncodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out) = 0;
};
} // namespace NmMediaProcessing
