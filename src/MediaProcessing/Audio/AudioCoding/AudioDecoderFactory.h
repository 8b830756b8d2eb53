#pragma once

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "MediaProcessing/Audio/GenericAudio/AudioDecoder.h"
#include "Platform/CodecKit/AudioCodec.h"

#include <memory>

namespace NmMediaProcessing
{
// Makes the decoder of a stream format's codec. Failures throw CmAudioDecoderError code 2.
class CmAudioDecoderFactory
{
public:
    // The decoder for the format's codec in `decoder`, with the kit parameters it is to be
    // initialised with in `params` (left alone for AAC, which sets itself up from its stream).
    static void Create(std::unique_ptr<ImAudioDecoder>& decoder, const SmAudioStreamFormat& format,
                       UMC::AudioDecoderParams& params);
    // A decoder ready for the format's packets.
    static std::unique_ptr<ImAudioDecoder> CreateDecoder(const SmAudioStreamFormat& format);
};
} // namespace NmMediaProcessing
