/*
 * Passes PCM through unchanged, cutting it to whole sample frames that fit the output.
 * GetInitParameters writes the marked kit parameters, and Init stores the format and works out the
 * size of one frame, which GetFrame uses as both its minimum and its step. A zero m_channels means
 * not initialised, so GetFrame and GetInfo refuse before Init and after Close. GetChannelMask
 * serves both the parameters going in and the information coming out.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedPCMAudioDecoder.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"

#include <cstring>

namespace NmMediaProcessing
{
// Each mask has as many bits set as there are channels; 55, for five, is 63 without the bit of
// value 8. Zero channels or more than six give 0, which GetInitParameters passes on without
// failing.
uint32_t GetChannelMask(uint64_t channels)
{
    switch (channels)
    {
    case 1: return 4;
    case 2: return 3;
    case 3: return 7;
    case 4: return 15;
    case 5: return 55;
    case 6: return 63;
    default: return 0;
    }
}

CmUMCWrappedPCMAudioDecoder::CmUMCWrappedPCMAudioDecoder()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

CmUMCWrappedPCMAudioDecoder::~CmUMCWrappedPCMAudioDecoder() = default;

bool CmUMCWrappedPCMAudioDecoder::GetInitParameters(const SmAudioStreamFormat& format, UMC::AudioDecoderParams& params)
{
    if (format.m_channels == 0 || format.m_samplingRate == 0 || format.m_bitsPerSample == 0 ||
        format.m_codec != AudioCodecPCM)
        return false;
    UMC::SmAudioStreamInfo& info = params.m_info;
    info.m_streamType = AudioCodecPCM | kWrappedStreamMark;
    info.m_streamSubtype = kWrappedStreamMark;
    info.m_channels = static_cast<uint32_t>(format.m_channels);
    info.m_sampleFrequency = static_cast<uint32_t>(format.m_samplingRate);
    info.m_bitPerSample = static_cast<uint32_t>(format.m_bitsPerSample);
    // For 16-bit stereo at 48000 Hz this is 16 * 2 * 48000 = 1536000 bits per second.
    info.m_bitrate = static_cast<uint32_t>(format.m_bitsPerSample * format.m_channels * format.m_samplingRate);
    info.m_channelMask = GetChannelMask(format.m_channels);
    return true;
}

UMC::Status CmUMCWrappedPCMAudioDecoder::Init(UMC::BaseCodecParams* params)
{
    // Drops the previous stream first, so that a failed Init leaves m_channels at 0.
    Close();
    SmAudioStreamFormat format;
    UMC::AudioDecoderParams checked;
    if (const UMC::Status status = ReadWrappedInit<CmUMCWrappedPCMAudioDecoder>(params, 0, format, checked);
        status != UMC::StsOk)
        return status;
    m_channels = format.m_channels;
    m_samplingRate = format.m_samplingRate;
    m_bitsPerSample = format.m_bitsPerSample;
    // Turns the sample size into bytes: 16 bits give 20 / 8 = 2 and 20 bits give 24 / 8 = 3, so a
    // stereo frame takes 4 or 6 bytes. Input and output minimum are equal because nothing is
    // converted.
    m_minimumInput = m_channels * ((m_bitsPerSample + 4) / 8);
    m_minimumOutput = m_minimumInput;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedPCMAudioDecoder::GetFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC::StsNullPointer;
    if (m_channels == 0)
        return UMC::StsNotInitialized;
    const uint64_t room = GetRoom(*out);
    if (in->GetDataSize() < m_minimumInput || room < m_minimumOutput)
        return UMC::StsNotEnoughData;
    out->SetDataSize(0);
    const uint64_t frame = m_minimumInput;
    // With 4-byte frames, 10 input bytes give n = 8, and room for only 7 reduces that to 4. The
    // remaining bytes stay in the input.
    uint64_t n = in->GetDataSize() / frame * frame;
    if (n > room)
        n = room / frame * frame;
    // The two buffers must not overlap, as memcpy does not allow it.
    std::memcpy(out->GetDataPointer(), in->GetDataPointer(), n);
    out->SetDataSize(n);
    in->MoveDataPointer(n);
    ++m_frameCount;
    return UMC::StsOk;
}

// Reports the same sample size as the input, since the data is only copied; the channel mask is
// worked out again from the stored count.
UMC::Status CmUMCWrappedPCMAudioDecoder::GetInfo(UMC::BaseCodecParams* info)
{
    UMC::Status status = UMC::StsOk;
    auto* audio = GetKitParams<UMC::AudioCodecParams>(info, status);
    if (audio == nullptr)
        return status;
    if (m_channels == 0)
        return UMC::StsNotInitialized;
    audio->m_info.m_streamType = AudioCodecPCM;
    audio->m_info.m_channels = static_cast<uint32_t>(m_channels);
    audio->m_info.m_sampleFrequency = static_cast<uint32_t>(m_samplingRate);
    audio->m_info.m_bitPerSample = static_cast<uint32_t>(m_bitsPerSample);
    audio->m_info.m_channelMask = GetChannelMask(m_channels);
    audio->m_suggestedInputSize = m_minimumInput;
    audio->m_suggestedOutputSize = m_minimumOutput;
    audio->m_frameCount = m_frameCount;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedPCMAudioDecoder::Close()
{
    Reset();
    m_channels = m_samplingRate = m_bitsPerSample = m_minimumInput = m_minimumOutput = 0;
    return UMC::StsOk;
}

// Only the frame count is cleared. The format stays, so GetFrame keeps working, whereas Close
// calls this and then clears the format too.
UMC::Status CmUMCWrappedPCMAudioDecoder::Reset()
{
    m_frameCount = 0;
    return UMC::StsOk;
}

void CmUMCWrappedPCMAudioDecoder::ResetDecoder()
{
    Reset();
}

UMC::Status CmUMCWrappedPCMAudioDecoder::DecodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    return GetFrame(in, out);
}
} // namespace NmMediaProcessing
