/*
 * Runs the kit's MP3 decoder on a zero-padded copy of each input and carries the consumed byte
 * count back to the caller's data. The buffer is kept between GetFrame calls, so one object must
 * not decode from two threads at once.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedMPEG1AudioDecoder.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"

#include <cstring>

namespace NmMediaProcessing
{
CmUMCWrappedMPEG1AudioDecoder::CmUMCWrappedMPEG1AudioDecoder()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

CmUMCWrappedMPEG1AudioDecoder::~CmUMCWrappedMPEG1AudioDecoder() = default;

bool CmUMCWrappedMPEG1AudioDecoder::GetInitParameters(const SmAudioStreamFormat& format,
                                                      UMC::AudioDecoderParams& params)
{
    if (format.m_codec != AudioCodecMPEG1 || format.m_bitsPerSample != 16)
        return false;
    if (format.m_subFormat != AudioSubFormatLayerI && format.m_subFormat != AudioSubFormatLayerII)
        return false;
    UMC::SmAudioStreamInfo& info = params.m_info;
    // The layer constants go in without kWrappedStreamMark, as this class declares no Init of its
    // own that would read a marked type.
    info.m_streamType = format.m_subFormat == AudioSubFormatLayerI ? UMC::MPEG1_AUDIO_LAYER1 : UMC::MPEG1_AUDIO_LAYER2;
    info.m_streamSubtype = 0;
    info.m_channels = static_cast<uint32_t>(format.m_channels);
    info.m_sampleFrequency = static_cast<uint32_t>(format.m_samplingRate);
    info.m_bitPerSample = 16;
    return true;
}

UMC::Status CmUMCWrappedMPEG1AudioDecoder::GetFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC::StsNullPointer;
    const uint64_t size = in->GetDataSize();
    // At least 64 bytes must remain after the data. A first input of 400 bytes allocates 656, and
    // a following one of 500 needs 564 and reuses them. Inputs over 512 bytes get a new buffer on
    // each call.
    if (m_bufferSize < size + 64 || size > 512)
    {
        m_bufferSize = size + 256;
        m_buffer = std::make_unique<uint8_t[]>(m_bufferSize);
    }
    std::memcpy(m_buffer.get(), in->GetDataPointer(), size);
    // The whole tail is cleared, so no bytes of an earlier, longer input remain behind the data.
    std::memset(m_buffer.get() + size, 0, m_bufferSize - size);
    UMC::MediaData copy;
    copy.SetBufferPointer(m_buffer.get(), m_bufferSize);
    copy.SetDataSize(size);
    copy.SetTime(in->GetStartTime(), in->GetEndTime());
    const UMC::Status status = MP3Decoder::GetFrame(&copy, out);
    // The kit moved the pointer of the copy, so that distance is applied to the real input,
    // whatever status the kit returned.
    in->MoveDataPointer(static_cast<size_t>(copy.GetDataPointer() - m_buffer.get()));
    return status;
}

void CmUMCWrappedMPEG1AudioDecoder::ResetDecoder()
{
    Reset();
}

UMC::Status CmUMCWrappedMPEG1AudioDecoder::DecodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    return GetFrame(in, out);
}
} // namespace NmMediaProcessing
