/*
 * Chooses a decoder class by the codec of a stream format. Create makes the object and fills in
 * the kit parameters but does not initialise it; CreateDecoder calls Create and then runs Init on
 * decoders that derive from the kit's class. A caller that uses Create directly therefore has to
 * call Init with the same parameters. An unknown codec, a rejected format and a failed Init all
 * throw CmAudioDecoderError.
 */
#include "MediaProcessing/Audio/AudioCoding/AudioDecoderFactory.h"

#include "MediaProcessing/Audio/AudioCodecAAC/MediaSDKAACDecoder.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedG711Decoder.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedG726Decoder.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedMPEG1AudioDecoder.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedPCMAudioDecoder.h"
#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
// Checks the format before making the object, so when this throws, the caller's pointer still
// holds what it held. Decoder needs a static GetInitParameters and must derive from
// ImAudioDecoder.
template <class Decoder>
void CreateWrapped(std::unique_ptr<ImAudioDecoder>& decoder, const SmAudioStreamFormat& format,
                   UMC::AudioDecoderParams& params, const char* failure)
{
    if (!Decoder::GetInitParameters(format, params))
        throw CmAudioDecoderError(QM_LOCATION, failure, ErrorCode(EmAudioDecoderErrorCode::CreationFailed));
    decoder = std::make_unique<Decoder>();
}
} // namespace

void CmAudioDecoderFactory::Create(std::unique_ptr<ImAudioDecoder>& decoder, const SmAudioStreamFormat& format,
                                   UMC::AudioDecoderParams& params)
{
    switch (format.m_codec)
    {
    case AudioCodecPCM:
        CreateWrapped<CmUMCWrappedPCMAudioDecoder>(decoder, format, params,
                                                   "Error getting initialization parameters of pcm decoder!");
        return;
    // Both codecs share one class, which tells them apart by the format: AudioCodecG711 must be
    // mono, while AudioCodecPCMLaw may have more channels.
    case AudioCodecPCMLaw:
    case AudioCodecG711:
        CreateWrapped<CmUMCWrappedG711Decoder>(decoder, format, params,
                                               "Error getting initialization parameters of g711 decoder!");
        return;
    case AudioCodecG721:
    case AudioCodecG723:
    case AudioCodecG726:
        CreateWrapped<CmUMCWrappedG726Decoder>(decoder, format, params,
                                               "Error getting initialization parameters of g726 decoder!");
        return;
    case AudioCodecMPEG1:
        CreateWrapped<CmUMCWrappedMPEG1AudioDecoder>(decoder, format, params,
                                                     "Error getting initialization parameters of MPEG1 audio decoder!");
        return;
    // These ignore both the format and the parameters, so no format check takes place here.
    case AudioCodecMPEG2AAC:
    case AudioCodecMPEG4AAC: decoder = std::make_unique<CmMediaSDKAACDecoder>(); return;
    default:
        throw CmAudioDecoderError(QM_LOCATION, "Unknown codec found!",
                                  ErrorCode(EmAudioDecoderErrorCode::CreationFailed));
    }
}

std::unique_ptr<ImAudioDecoder> CmAudioDecoderFactory::CreateDecoder(const SmAudioStreamFormat& format)
{
    UMC::AudioDecoderParams params;
    std::unique_ptr<ImAudioDecoder> decoder;
    Create(decoder, format, params);
    // The wrapped decoders derive from both ImAudioDecoder and UMC::AudioDecoder, so the cast
    // crosses from one base to the other. An object without the kit base gives null and is
    // returned without Init. If Init fails, the throw destroys the decoder.
    if (auto* kit = dynamic_cast<UMC::AudioDecoder*>(decoder.get()); kit != nullptr && kit->Init(&params) != UMC::StsOk)
        throw CmAudioDecoderError(QM_LOCATION, "Decoder could not be initialized!",
                                  ErrorCode(EmAudioDecoderErrorCode::CreationFailed));
    return decoder;
}
} // namespace NmMediaProcessing
