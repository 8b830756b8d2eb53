#pragma once

#include <cstdint>

namespace NmGenericByteData
{
class CmGenericAudioStreamDataPacket;
}

namespace NmMediaProcessing
{
class CmRawAudioData;

// A decoder of one audio codec, created for a stream format by the decoder factory and driven by
// the generic decoder. It belongs to the thread that calls it; failures throw
// CmAudioDecoderError.
class ImAudioDecoder
{
public:
    virtual ~ImAudioDecoder() = default;

    // Decodes from the packet's payload into the remaining capacity of `output` and adds the
    // decoded bytes to its size. Returns 1 when part of the payload is still to be decoded (the
    // caller makes room and calls again with the same packet), 0 when the packet is finished.
    virtual uint32_t GetFrame(const NmGenericByteData::CmGenericAudioStreamDataPacket& packet,
                              CmRawAudioData& output) = 0;
    // Forgets all decoding state, as after a gap in the packet sequence.
    virtual void ResetDecoder() = 0;
};
} // namespace NmMediaProcessing
