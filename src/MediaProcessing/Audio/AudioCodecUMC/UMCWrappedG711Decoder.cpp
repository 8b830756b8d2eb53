/*
 * Expands mu-law or A-law bytes into 16-bit linear samples, so the output takes twice the bytes of
 * the input. GetInitParameters turns a stream format into marked kit parameters, and Init obtains
 * the format again through ReadWrappedInit and stores it. GetFrame then converts as many whole
 * channel groups as the input and the output room allow, and leaves the rest in the input for the
 * next call. A zero m_codec means not initialised, which is the state before Init, after Close and
 * after a failed Init.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedG711Decoder.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "Platform/Ipp/IppsG711.h"

#include <algorithm>
#include <limits>

namespace NmMediaProcessing
{
CmUMCWrappedG711Decoder::CmUMCWrappedG711Decoder()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

CmUMCWrappedG711Decoder::~CmUMCWrappedG711Decoder() = default;

bool CmUMCWrappedG711Decoder::GetInitParameters(const SmAudioStreamFormat& format, UMC::AudioDecoderParams& params)
{
    if (format.m_channels == 0 || format.m_samplingRate == 0 || format.m_bitsPerSample == 0)
        return false;
    if (format.m_codec != AudioCodecPCMLaw && format.m_codec != AudioCodecG711)
        return false;
    if (format.m_subFormat != AudioSubFormatMuLaw && format.m_subFormat != AudioSubFormatALaw)
        return false;
    // The 16 bits are those of the decoded sample, not of the code byte.
    if (format.m_bitsPerSample != 16 || (format.m_codec == AudioCodecG711 && format.m_channels != 1))
        return false;
    UMC::SmAudioStreamInfo& info = params.m_info;
    info.m_streamType = format.m_codec | kWrappedStreamMark;
    info.m_streamSubtype = format.m_subFormat | kWrappedStreamMark;
    info.m_channels = static_cast<uint32_t>(format.m_channels);
    info.m_sampleFrequency = static_cast<uint32_t>(format.m_samplingRate);
    // The kit gets the size of a code byte here, although the format was accepted for its 16-bit
    // output.
    info.m_bitPerSample = 8;
    info.m_channelMask = 4;
    info.m_bitrate = static_cast<uint32_t>(format.m_samplingRate * 8);
    return true;
}

UMC::Status CmUMCWrappedG711Decoder::Init(UMC::BaseCodecParams* params)
{
    // Closing first means that a failed Init leaves the decoder uninitialised, not still set up
    // for the previous stream.
    Close();
    SmAudioStreamFormat format;
    UMC::AudioDecoderParams checked;
    if (const UMC::Status status = ReadWrappedInit<CmUMCWrappedG711Decoder>(params, 16, format, checked);
        status != UMC::StsOk)
        return status;
    m_codec = format.m_codec;
    m_subFormat = format.m_subFormat;
    m_channels = format.m_channels;
    m_samplingRate = format.m_samplingRate;
    // The smallest step is one sample for each channel: stereo needs 2 input bytes and 4 output
    // bytes.
    m_minimumInput = m_channels;
    m_minimumOutput = 2 * m_channels;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG711Decoder::GetFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC::StsNullPointer;
    if (m_codec == 0)
        return UMC::StsNotInitialized;
    const uint64_t room = GetRoom(*out);
    if (in->GetDataSize() < m_minimumInput || room < m_minimumOutput)
        return UMC::StsNotEnoughData;
    // The output is emptied before converting, so a failed conversion leaves it without data and
    // the input pointer where it was.
    out->SetDataSize(0);
    // Whole channel groups only: 7 stereo bytes give n = 6. With room for 9 bytes, 2 * 6 is too
    // much, so n becomes 9 / 2 / 2 * 2 = 4 and 8 bytes are written.
    uint64_t n = in->GetDataSize() / m_channels * m_channels;
    if (2 * n > room)
        n = room / 2 / m_channels * m_channels;
    // The primitives take int lengths; a payload beyond that is decoded over further calls.
    n = std::min<uint64_t>(n, std::numeric_limits<int>::max() / m_channels * m_channels);
    auto* samples = reinterpret_cast<Ipp16s*>(out->GetDataPointer());
    // Whatever is not mu-law is decoded as A-law, which relies on GetInitParameters accepting just
    // these two sub-formats. Conversion goes byte by byte, so interleaved channels need no
    // separate handling.
    const IppStatus converted = m_subFormat == AudioSubFormatMuLaw
                                    ? ippsMuLawToLin_8u16s(in->GetDataPointer(), samples, static_cast<int>(n))
                                    : ippsALawToLin_8u16s(in->GetDataPointer(), samples, static_cast<int>(n));
    if (converted != ippStsNoErr)
        return UMC::StsFailed;
    out->SetDataSize(2 * n);
    in->MoveDataPointer(n);
    ++m_frameCount;
    return UMC::StsOk;
}

// Describes the decoded output, 16-bit PCM, not the coded stream; the suggested sizes are the
// minimum that GetFrame accepts.
UMC::Status CmUMCWrappedG711Decoder::GetInfo(UMC::BaseCodecParams* info)
{
    UMC::Status status = UMC::StsOk;
    auto* audio = GetKitParams<UMC::AudioCodecParams>(info, status);
    if (audio == nullptr)
        return status;
    if (m_codec == 0)
        return UMC::StsNotInitialized;
    audio->m_info.m_streamType = AudioCodecPCM;
    audio->m_info.m_channels = static_cast<uint32_t>(m_channels);
    audio->m_info.m_sampleFrequency = static_cast<uint32_t>(m_samplingRate);
    audio->m_info.m_bitPerSample = 16;
    audio->m_suggestedInputSize = m_minimumInput;
    audio->m_suggestedOutputSize = m_minimumOutput;
    audio->m_frameCount = m_frameCount;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG711Decoder::Close()
{
    Reset();
    m_codec = m_subFormat = 0;
    m_minimumInput = m_minimumOutput = m_channels = m_samplingRate = 0;
    return UMC::StsOk;
}

// Clears just the frame count and keeps the format, so decoding can go on without a new Init. Each
// code byte is converted on its own, so there is no signal history to drop.
UMC::Status CmUMCWrappedG711Decoder::Reset()
{
    m_frameCount = 0;
    return UMC::StsOk;
}

void CmUMCWrappedG711Decoder::ResetDecoder()
{
    Reset();
}

UMC::Status CmUMCWrappedG711Decoder::DecodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    return GetFrame(in, out);
}
} // namespace NmMediaProcessing
