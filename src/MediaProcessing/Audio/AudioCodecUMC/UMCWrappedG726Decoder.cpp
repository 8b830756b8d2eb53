/*
 * Decodes ADPCM code words of m_bits bits into 16-bit samples at 8000 Hz mono. Init takes the code
 * word size from the checked kit parameters and creates the IPP state, which carries the
 * prediction from one GetFrame call to the next, so packets must be decoded in stream order.
 * GetFrame works in groups of 8 code words: it unpacks them, decodes them and scales the samples.
 * A null m_state means not initialised; Close and Reset both free the state, and Reset creates a
 * new one with the same m_bits.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedG726Decoder.h"

#include "MediaProcessing/Audio/AudioCodecUMC/G726CodeWords.h"
#include "MediaProcessing/IPP/AutoInitializeIPP.h"

namespace NmMediaProcessing
{
CmUMCWrappedG726Decoder::CmUMCWrappedG726Decoder()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

// The state is held by a raw pointer that this object owns, so it has to be released here.
CmUMCWrappedG726Decoder::~CmUMCWrappedG726Decoder()
{
    Close();
}

bool CmUMCWrappedG726Decoder::GetInitParameters(const SmAudioStreamFormat& format, UMC::AudioDecoderParams& params)
{
    if (format.m_channels == 0 || format.m_samplingRate == 0 || format.m_bitsPerSample == 0)
        return false;
    if (format.m_channels > 1 || format.m_samplingRate != 8000 || format.m_bitsPerSample != 16)
        return false;
    // The sub-format is passed once without the bit-order flag and once whole. A result of 0 means
    // that the codec and sub-format have no known code word size.
    const int bits =
        GetG726CodeWordBits(format.m_codec, format.m_subFormat & ~AudioSubFormatMsbFirst, format.m_subFormat);
    if (bits == 0)
        return false;
    UMC::SmAudioStreamInfo& info = params.m_info;
    info.m_channels = static_cast<uint32_t>(format.m_channels);
    info.m_sampleFrequency = 8000;
    info.m_bitPerSample = static_cast<uint32_t>(bits);
    info.m_channelMask = 4;
    // One code word per sample: 4-bit words at 8000 Hz give 32000 bits per second. Init passes the
    // same product to ippsG726StateCreate.
    info.m_bitrate = static_cast<uint32_t>(bits) * 8000;
    info.m_streamType = format.m_codec | kWrappedStreamMark;
    info.m_streamSubtype = format.m_subFormat | kWrappedStreamMark;
    return true;
}

UMC::Status CmUMCWrappedG726Decoder::Init(UMC::BaseCodecParams* params)
{
    Close();
    SmAudioStreamFormat format;
    UMC::AudioDecoderParams checked;
    if (const UMC::Status status = ReadWrappedInit<CmUMCWrappedG726Decoder>(params, 16, format, checked);
        status != UMC::StsOk)
        return status;
    // In the kit parameters this field holds the code word size set by GetInitParameters, not the
    // 16 bits of the output.
    m_bits = static_cast<int32_t>(checked.m_info.m_bitPerSample);
    if (ippsG726StateCreate(8000 * m_bits, &m_state) != ippStsNoErr)
        return UMC::StsInitFailed;
    m_codec = format.m_codec;
    m_subFormat = format.m_subFormat;
    m_msbFirst = (format.m_subFormat & AudioSubFormatMsbFirst) != 0;
    m_channels = format.m_channels;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG726Decoder::GetFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC::StsNullPointer;
    if (m_state == nullptr)
        return UMC::StsNotInitialized;
    const uint64_t bits = static_cast<uint64_t>(m_bits);
    const uint64_t room = GetRoom(*out);
    // Eight code words of m_bits bits fill exactly m_bits bytes and decode to 8 samples, or 16
    // output bytes. That group is the least that can be decoded.
    if (in->GetDataSize() < bits || room < 16)
        return UMC::StsNotEnoughData;
    out->SetDataSize(0);
    uint64_t n = in->GetDataSize() / bits * bits;
    // Limits the input to what fits the output. With 4-bit words and room for 100 bytes, 100 * 4 /
    // 16 = 25 is rounded down to 24 bytes, which give 48 samples or 96 bytes.
    if (2 * (8 * n / bits) > room)
        n = room * bits / 16 / bits * bits;
    const uint8_t* packed = in->GetDataPointer();
    auto* samples = reinterpret_cast<Ipp16s*>(out->GetDataPointer());
    // Holds the largest chunk below: 100 groups of 8 codes, one code per byte. A larger chunk
    // would need a larger array.
    uint8_t codes[800];
    uint64_t groups = n / bits;
    // Takes the groups in chunks of 100, then 10, then 1, so 235 groups take 2 + 3 + 5 = 10
    // passes. The order of the samples is unchanged.
    for (const uint64_t chunk : {uint64_t{100}, uint64_t{10}, uint64_t{1}})
        for (; groups >= chunk; groups -= chunk)
        {
            UnpackCodeWords(packed, chunk, m_bits, m_msbFirst, codes);
            const int count = static_cast<int>(8 * chunk);
            if (ippsG726Decode_8u16s(m_state, codes, samples, count) != ippStsNoErr)
                return UMC::StsFailed;
            // Multiplies each sample by four. The shift is done on the unsigned value, so no
            // negative number is shifted, and the low 16 bits are kept: -3 becomes -12.
            for (int i = 0; i < count; ++i)
                samples[i] = static_cast<Ipp16s>(static_cast<uint16_t>(samples[i]) << 2);
            packed += chunk * bits;
            samples += count;
        }
    // The output size and the input position change only after all chunks have decoded, so a
    // failure above reports no output and uses up no input.
    out->SetDataSize(2 * (8 * n / bits));
    in->MoveDataPointer(n);
    ++m_frameCount;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG726Decoder::GetInfo(UMC::BaseCodecParams* info)
{
    UMC::Status status = UMC::StsOk;
    auto* audio = GetKitParams<UMC::AudioCodecParams>(info, status);
    if (audio == nullptr)
        return status;
    if (m_state == nullptr)
        return UMC::StsNotInitialized;
    audio->m_info.m_streamType = AudioCodecPCM;
    audio->m_info.m_channels = static_cast<uint32_t>(m_channels);
    audio->m_info.m_sampleFrequency = 8000;
    audio->m_info.m_bitPerSample = 16;
    audio->m_suggestedInputSize = static_cast<uint64_t>(m_bits);
    audio->m_suggestedOutputSize = 16;
    audio->m_frameCount = m_frameCount;
    return UMC::StsOk;
}

// Also serves Init and the destructor. Clearing the pointer keeps GetFrame and GetInfo from using
// the freed state.
UMC::Status CmUMCWrappedG726Decoder::Close()
{
    m_frameCount = 0;
    ippsG726StateFree(m_state);
    m_state = nullptr;
    m_codec = m_subFormat = 0;
    m_bits = 0;
    m_channels = 0;
    return UMC::StsOk;
}

// Unlike Close, this keeps m_bits and the format, because the new state needs the same bit rate.
// Without a prior successful Init it fails, though the frame count is cleared all the same.
UMC::Status CmUMCWrappedG726Decoder::Reset()
{
    m_frameCount = 0;
    if (m_state == nullptr)
        return UMC::StsFailed;
    // A fresh predictor: the state as created.
    ippsG726StateFree(m_state);
    // Cleared before the new state is created, so the freed pointer is not kept if creation fails.
    m_state = nullptr;
    return ippsG726StateCreate(8000 * m_bits, &m_state) == ippStsNoErr ? UMC::StsOk : UMC::StsFailed;
}

void CmUMCWrappedG726Decoder::ResetDecoder()
{
    Reset();
}

UMC::Status CmUMCWrappedG726Decoder::DecodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    return GetFrame(in, out);
}
} // namespace NmMediaProcessing
