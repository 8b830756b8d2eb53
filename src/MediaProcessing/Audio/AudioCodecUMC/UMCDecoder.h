#pragma once

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "MediaProcessing/Audio/GenericAudio/AudioDecoder.h"
#include "Platform/CodecKit/AudioCodec.h"
#include "Platform/CodecKit/MediaData.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Feeds one audio stream packet to a kit-style decoder piece by piece: each call decodes from
// where the previous call of the same packet stopped into the output's remaining capacity. The
// offset returns to the packet start when the packet is finished and after every failure, so a
// retry starts at the beginning. Failures throw CmAudioDecoderError: code 3 for too little input
// or output room, code 4 otherwise.
class CmUMCDecoder : public ImAudioDecoder
{
public:
    uint32_t GetFrame(const NmGenericByteData::CmGenericAudioStreamDataPacket& packet, CmRawAudioData& output) final;

protected:
    // The wrapper's own kit frame decoding from `in` into `out`.
    virtual UMC::Status DecodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out) = 0;

private:
    uint64_t m_consumed = 0;
};

// The room behind a kit view's data.
inline uint64_t GetRoom(const UMC::MediaData& view)
{
    return view.GetBufferSize() - static_cast<uint64_t>(view.GetDataPointer() - view.GetBufferPointer()) -
           view.GetDataSize();
}

// Codec kit stream types and subtypes of the wrapped coders carry this mark.
constexpr uint32_t kWrappedStreamMark = 0x100000;

// The stream format that kit parameters of a wrapped coder describe, the marks removed.
inline SmAudioStreamFormat GetWrappedFormat(const UMC::SmAudioStreamInfo& info)
{
    SmAudioStreamFormat format;
    format.m_codec = info.m_streamType & ~kWrappedStreamMark;
    format.m_subFormat = static_cast<uint16_t>(info.m_streamSubtype & ~kWrappedStreamMark);
    format.m_channels = info.m_channels;
    format.m_samplingRate = info.m_sampleFrequency;
    format.m_bitsPerSample = info.m_bitPerSample;
    return format;
}

// Kit initialisation of a wrapped decoder: the format read back from `params` (bits per sample
// `outputBits` when not 0, for decoders whose rule is about their 16-bit output) and checked by
// the wrapper's rule into `checked`. StsOk, or the kit status refusing it.
template <class Wrapper>
UMC::Status ReadWrappedInit(UMC::BaseCodecParams* params, uint64_t outputBits, SmAudioStreamFormat& format,
                            UMC::AudioDecoderParams& checked);

// The kit decoder parameters behind `params`; null with the kit status in `status` when there are
// none (StsNullPointer) or they are of another kind (StsInvalidParams).
template <class Params> Params* GetKitParams(UMC::BaseCodecParams* params, UMC::Status& status)
{
    status = params == nullptr ? UMC::StsNullPointer : UMC::StsInvalidParams;
    return dynamic_cast<Params*>(params);
}

template <class Wrapper>
UMC::Status ReadWrappedInit(UMC::BaseCodecParams* params, uint64_t outputBits, SmAudioStreamFormat& format,
                            UMC::AudioDecoderParams& checked)
{
    UMC::Status status = UMC::StsOk;
    auto* audio = GetKitParams<UMC::AudioDecoderParams>(params, status);
    if (audio == nullptr)
        return status;
    format = GetWrappedFormat(audio->m_info);
    if (outputBits != 0)
        format.m_bitsPerSample = outputBits;
    return Wrapper::GetInitParameters(format, checked) ? UMC::StsOk : UMC::StsInitFailed;
}
} // namespace NmMediaProcessing
