/*
 * Builds a ready encoder from the encoding parameters, chosen by their encoding. In each supported
 * case Check first limits the numeric values. PCM, G.711, the G.726 family and MPEG-1 then have
 * kit parameters built for them and go through Initialised, which creates the encoder and runs
 * Init. AAC takes another path, with its own parameter conversion and a media SDK wrapper.
 * Failures found here are thrown as CmAudioEncoderError with kCreationFailed.
 */
#include "MediaProcessing/Audio/AudioCoding/AudioEncoderFactory.h"

#include "MediaProcessing/Audio/AudioCodecAAC/MediaSDKAACEncoder.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCDecoder.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedEncoders.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedMPEG1AudioEncoder.h"
#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioEncodeParameters.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/Location.h"

#include <cstdint>

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t kCreationFailed = ErrorCode(EmAudioEncoderErrorCode::CreationFailed);

// Keeps each value below 2^31, so that it also fits a signed 32-bit integer. Only the upper bound
// is tested; zero passes.
bool IsValid(const CmGenericAudioEncodeParameters& parameters)
{
    constexpr uint32_t limit = 1u << 31;
    return parameters.GetNumberOfChannels() < limit && parameters.GetSamplingRate() < limit &&
           parameters.GetBitsPerSample() < limit;
}

UMC::AudioEncoderParams GenericKitParameters(const CmGenericAudioEncodeParameters& parameters)
{
    UMC::AudioEncoderParams params;
    params.m_info.m_channels = parameters.GetNumberOfChannels();
    params.m_info.m_sampleFrequency = parameters.GetSamplingRate();
    params.m_info.m_bitPerSample = parameters.GetBitsPerSample();
    params.m_info.m_streamType = parameters.GetEncoding() | kWrappedStreamMark;
    // Only the low 16 bits of the sub-type are kept before the mark is added, so 0x12345
    // contributes 0x2345. The encoding above is marked without such a cut.
    params.m_info.m_streamSubtype = (parameters.GetEncodingSubtype() & 0xffff) | kWrappedStreamMark;
    return params;
}

// Needs the MPEG-1 parameter class, not just an MPEG-1 encoding value: a generic object with that
// encoding throws. Rate and layer are checked before the parameters are filled in, so Init is not
// reached with an unsupported one.
UMC::MP3EncoderParams Mp3KitParameters(const CmGenericAudioEncodeParameters& parameters)
{
    const auto* mpeg1 = dynamic_cast<const CmMPEG1AudioEncoderParameters*>(&parameters);
    // Only the MPEG-1 parameters carry the layer.
    if (mpeg1 == nullptr)
        throw CmAudioEncoderError(QM_LOCATION, "Error initializing MPEG-1 encoder. Invalid encoding parameters!",
                                  kCreationFailed);
    const uint32_t rate = mpeg1->GetSamplingRate();
    if (rate != 32000 && rate != 44100 && rate != 48000)
        throw CmAudioEncoderError(
            QM_LOCATION, "The MPEG-1 audio encoder only supports 32000, 441000 and 48000 input sample frequencies",
            kCreationFailed);
    if (mpeg1->GetLayer() != 1 && mpeg1->GetLayer() != 2)
        throw CmAudioEncoderError(QM_LOCATION, "The MPEG-1 audio encoder only supports layer 1 and layer 2 encoding",
                                  kCreationFailed);
    UMC::MP3EncoderParams params;
    params.m_info.m_channels = mpeg1->GetNumberOfChannels();
    params.m_info.m_sampleFrequency = rate;
    params.m_info.m_bitPerSample = mpeg1->GetBitsPerSample();
    params.m_info.m_bitrate = mpeg1->GetBitRate();
    // The layer goes in twice, as the stream type here and as a number in m_layer below; the two
    // must agree.
    params.m_info.m_streamType = mpeg1->GetLayer() == 1 ? UMC::MPEG1_AUDIO_LAYER1 : UMC::MPEG1_AUDIO_LAYER2;
    params.m_info.m_streamSubtype = 0;
    // One channel selects mode 0, and any other count mode 1.
    params.m_stereoMode = mpeg1->GetNumberOfChannels() == 1 ? 0 : 1;
    params.m_layer = static_cast<int32_t>(mpeg1->GetLayer());
    params.m_ms = 0;
    params.m_is = 0;
    params.m_crc = 1;
    params.m_emphasis = 0;
    params.m_vbr = 0;
    return params;
}

// Takes the parameters by value because Init wants a pointer to a modifiable object. That copy
// ends with this function. If Init fails, the new encoder is destroyed by the throw and the caller
// gets nothing.
template <class Encoder, class Params> std::unique_ptr<ImAudioEncoder> Initialised(Params params)
{
    auto encoder = std::make_unique<Encoder>();
    if (encoder->Init(&params) != UMC::StsOk)
        throw CmAudioEncoderError(QM_LOCATION, "Error initializing audio encoder!", kCreationFailed);
    return encoder;
}

// Has to run before the kit parameters are built, as GenericKitParameters copies the values
// without testing them. The text names the encoder in the error.
void Check(const CmGenericAudioEncodeParameters& parameters, const char* failure)
{
    if (!IsValid(parameters))
        throw CmAudioEncoderError(QM_LOCATION, failure, kCreationFailed);
}
} // namespace

// The caller owns the returned encoder. AudioCodecPCMLaw has no case of its own and ends in the
// default branch, which throws.
std::unique_ptr<ImAudioEncoder> CmAudioEncoderFactory::CreateEncoder(const CmGenericAudioEncodeParameters& parameters)
{
    switch (parameters.GetEncoding())
    {
    case AudioCodecPCM:
        Check(parameters, "Error initializing PCM encoder. Invalid encoding parameters!");
        return Initialised<CmUMCWrappedPCMAudioEncoder>(GenericKitParameters(parameters));
    case AudioCodecG711:
        Check(parameters, "Error initializing G711 encoder. Invalid encoding parameters!");
        return Initialised<CmUMCWrappedG711Encoder>(GenericKitParameters(parameters));
    case AudioCodecG721:
    case AudioCodecG723:
    case AudioCodecG726:
        Check(parameters, "Error initializing G726 encoder. Invalid encoding parameters!");
        return Initialised<CmUMCWrappedG726Encoder>(GenericKitParameters(parameters));
    case AudioCodecMPEG1:
        Check(parameters, "Error initializing MPEG-1 encoder. Invalid encoding parameters!");
        // Mp3KitParameters may throw its own error for the class, rate or layer before an encoder
        // exists.
        return Initialised<CmUMCWrappedMPEG1AudioEncoder>(Mp3KitParameters(parameters));
    case AudioCodecMPEG2AAC:
    case AudioCodecMPEG4AAC:
        Check(parameters, "Error initializing AAC encoder. Invalid encoding parameters!");
        // Each AAC encoder gets a new wrapper of its own. It does not pass through Initialised, so
        // no Init call is made here.
        return std::make_unique<CmMediaSDKAACEncoder>(std::make_shared<CmMediaSDKAudioEncoderWrapper>(),
                                                      CmMediaSDKAACEncoder::EncoderParameters(parameters));
    default:
        throw CmAudioEncoderError(QM_LOCATION, "Error initializing encoder. The encoding to use is unknown!",
                                  kCreationFailed);
    }
}
} // namespace NmMediaProcessing
