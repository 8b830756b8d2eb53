/*
 * Encodes raw samples to PCM, G.711 or G.726 bytes behind the kit's encoder calls. Each Init
 * closes the instance first and marks it ready after its checks have passed, so a refused Init
 * leaves it uninitialised. GetFrame appends behind the data already in the output, moves the input
 * past what it took and reports StsNotEnoughData for too little input as well as too little room.
 * EncodeUMCFrame passes the base class's requests on to GetFrame. Just G.726 carries coder state
 * from call to call, so its Reset has to rebuild that state while the others clear a counter.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedEncoders.h"

#include "MediaProcessing/Audio/AudioCodecUMC/G726CodeWords.h"
#include "MediaProcessing/Audio/AudioCodecUMC/UMCDecoder.h"
#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "Platform/Ipp/IppsG711.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace NmMediaProcessing
{
namespace
{
// Info common to the encoders: the frame counter; the rest is the caller's parameters.
UMC::Status ReportFrames(UMC::BaseCodecParams* info, bool initialised, uint32_t frames)
{
    UMC::Status status = UMC::StsOk;
    // A null result means that the parameters were unusable, and `status` then holds the reason.
    // This is checked ahead of the initialisation, so a bad pointer is reported even before Init.
    auto* audio = GetKitParams<UMC::AudioCodecParams>(info, status);
    if (audio == nullptr)
        return status;
    if (!initialised)
        return UMC::StsNotInitialized;
    audio->m_frameCount = frames;
    return UMC::StsOk;
}

// The primitives take int lengths.
uint64_t CapToInt(uint64_t count)
{
    // The limit is rounded down to a multiple of 8, 2147483640, so that capping never splits a
    // G.726 group. What lies beyond it stays in the input for the next call.
    return std::min<uint64_t>(count, std::numeric_limits<int>::max() / 8 * 8);
}
} // namespace

CmUMCWrappedPCMAudioEncoder::CmUMCWrappedPCMAudioEncoder()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

UMC::Status CmUMCWrappedPCMAudioEncoder::Init(UMC::BaseCodecParams* params)
{
    Close();
    // The cast gives null for a null pointer and for parameters of another kind alike, so both are
    // reported as StsNullPointer here.
    auto* audio = dynamic_cast<UMC::AudioEncoderParams*>(params);
    if (audio == nullptr)
        return UMC::StsNullPointer;
    const SmAudioStreamFormat format = GetWrappedFormat(audio->m_info);
    // Integer division makes this 0 for sample widths below 8 bits; the check below then refuses
    // them, which also keeps GetFrame from dividing by zero. 24-bit stereo gives 6.
    const uint64_t frameBytes = format.m_bitsPerSample / 8 * format.m_channels;
    if (format.m_codec != AudioCodecPCM || format.m_channels == 0 || format.m_samplingRate == 0 ||
        format.m_bitsPerSample == 0 || frameBytes == 0)
        return UMC::StsInitFailed;
    m_frameBytes = frameBytes;
    m_samplingRate = static_cast<double>(format.m_samplingRate);
    m_initialised = true;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedPCMAudioEncoder::GetFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC::StsNullPointer;
    if (!m_initialised)
        return UMC::StsNotInitialized;
    const uint64_t room = GetRoom(*out);
    if (in->GetDataSize() < m_frameBytes || room < m_frameBytes)
        return UMC::StsNotEnoughData;
    // Rounding down keeps sample frames whole: with 6-byte frames, 7 bytes of input give 6 and the
    // last byte stays in the input.
    const uint64_t n = std::min<uint64_t>(room, in->GetDataSize()) / m_frameBytes * m_frameBytes;
    std::memcpy(out->GetDataPointer() + out->GetDataSize(), in->GetDataPointer(), n);
    out->SetDataSize(out->GetDataSize() + n);
    in->MoveDataPointer(n);
    // This counts successful calls, not sample frames.
    ++m_frameCount;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedPCMAudioEncoder::GetInfo(UMC::BaseCodecParams* info)
{
    return ReportFrames(info, m_initialised, m_frameCount);
}

UMC::Status CmUMCWrappedPCMAudioEncoder::Close()
{
    Reset();
    m_initialised = false;
    m_frameBytes = 0;
    m_samplingRate = 0.0;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedPCMAudioEncoder::Reset()
{
    m_frameCount = 0;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedPCMAudioEncoder::EncodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    return GetFrame(in, out);
}

CmUMCWrappedG711Encoder::CmUMCWrappedG711Encoder()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

UMC::Status CmUMCWrappedG711Encoder::Init(UMC::BaseCodecParams* params)
{
    Close();
    UMC::Status status = UMC::StsOk;
    auto* audio = GetKitParams<UMC::AudioEncoderParams>(params, status);
    if (audio == nullptr)
        return status;
    const SmAudioStreamFormat format = GetWrappedFormat(audio->m_info);
    // Codec 2 is refused here although the G.711 decoder accepts it.
    if (format.m_channels != 1 || format.m_bitsPerSample != 16 || format.m_codec != AudioCodecG711 ||
        (format.m_subFormat != AudioSubFormatMuLaw && format.m_subFormat != AudioSubFormatALaw))
        return UMC::StsInitFailed;
    // m_law doubles as the ready flag, so it is set after the checks; Close puts it back to -1.
    m_law = format.m_subFormat == AudioSubFormatMuLaw ? 1 : 0;
    m_samplingRate = format.m_samplingRate != 0 ? static_cast<double>(format.m_samplingRate) : 8000.0;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG711Encoder::GetFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC::StsNullPointer;
    if (m_law < 0)
        return UMC::StsNotInitialized;
    const uint64_t room = GetRoom(*out);
    if (in->GetDataSize() < 2 || room < 1)
        return UMC::StsNotEnoughData;
    // Two input bytes make one code byte: 321 bytes with room for 200 give 160 codes, and the odd
    // byte stays in the input.
    const uint64_t n = CapToInt(std::min<uint64_t>(in->GetDataSize() / 2, room));
    const auto* samples = reinterpret_cast<const Ipp16s*>(in->GetDataPointer());
    Ipp8u* codes = out->GetDataPointer() + out->GetDataSize();
    const IppStatus converted = m_law == 1 ? ippsLinToMuLaw_16s8u(samples, codes, static_cast<int>(n))
                                           : ippsLinToALaw_16s8u(samples, codes, static_cast<int>(n));
    // A failed conversion returns before either buffer is advanced, so the output's size and the
    // input's position are unchanged.
    if (converted != ippStsNoErr)
        return UMC::StsFailed;
    out->SetDataSize(out->GetDataSize() + n);
    in->MoveDataPointer(2 * n);
    ++m_frameCount;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG711Encoder::GetInfo(UMC::BaseCodecParams* info)
{
    return ReportFrames(info, m_law >= 0, m_frameCount);
}

UMC::Status CmUMCWrappedG711Encoder::Close()
{
    Reset();
    m_law = -1;
    m_samplingRate = 8000.0;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG711Encoder::Reset()
{
    m_frameCount = 0;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG711Encoder::EncodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    return GetFrame(in, out);
}

CmUMCWrappedG726Encoder::CmUMCWrappedG726Encoder()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

CmUMCWrappedG726Encoder::~CmUMCWrappedG726Encoder()
{
    // The instance is the sole owner of the state; the deleted copy operations keep a second
    // object from freeing it again.
    ippsG726StateFree(m_state);
}

UMC::Status CmUMCWrappedG726Encoder::Init(UMC::BaseCodecParams* params)
{
    Close();
    UMC::Status status = UMC::StsOk;
    auto* audio = GetKitParams<UMC::AudioEncoderParams>(params, status);
    if (audio == nullptr)
        return status;
    const SmAudioStreamFormat format = GetWrappedFormat(audio->m_info);
    const int bits =
        GetG726CodeWordBits(format.m_codec, format.m_subFormat & ~AudioSubFormatMsbFirst, format.m_subFormat);
    // The coder is created by bit rate, 8000 samples a second times the code width: 4 bits give
    // 32000. Testing for 0 first means that no state is created for a refused format.
    if (bits == 0 || ippsG726StateCreate(8000 * bits, &m_state) != ippStsNoErr)
        return UMC::StsInitFailed;
    m_bits = bits;
    m_msbFirst = (format.m_subFormat & AudioSubFormatMsbFirst) != 0;
    m_initialised = true;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG726Encoder::GetFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    if (in == nullptr || out == nullptr)
        return UMC::StsNullPointer;
    if (!m_initialised)
        return UMC::StsNotInitialized;
    const uint64_t bits = static_cast<uint64_t>(m_bits);
    const uint64_t room = GetRoom(*out);
    // Eight samples are the smallest unit: 16 bytes in, and eight codes of `bits` bits, so exactly
    // `bits` bytes out.
    if (in->GetDataSize() < 16 || room < bits)
        return UMC::StsNotEnoughData;
    // For 4-bit codes, 1000 input bytes and a room of 300: the room allows 600 samples, the input
    // has 500, and rounding gives 496. That writes 248 bytes and leaves 8 in the input.
    const uint64_t n = CapToInt(std::min<uint64_t>(room / bits * 8, in->GetDataSize() / 2)) / 8 * 8;
    if (n == 0)
        return UMC::StsNotEnoughData;
    // The work buffers grow when needed and never shrink, so later calls of the same size or
    // smaller do not allocate.
    if (m_samples.size() < n)
    {
        m_samples.resize(n);
        m_codes.resize(n);
    }
    const auto* samples = reinterpret_cast<const Ipp16s*>(in->GetDataPointer());
    // The coder works on 14-bit samples, so the two lowest bits are dropped, in a copy that leaves
    // the caller's input unchanged: 1000 becomes 250.
    for (uint64_t i = 0; i < n; ++i)
        m_samples[i] = static_cast<Ipp16s>(samples[i] >> 2);
    if (ippsG726Encode_16s8u(m_state, m_samples.data(), m_codes.data(), static_cast<int>(n)) != ippStsNoErr)
        return UMC::StsFailed;
    PackCodeWords(m_codes.data(), n / 8, m_bits, m_msbFirst, out->GetDataPointer() + out->GetDataSize());
    out->SetDataSize(out->GetDataSize() + n * bits / 8);
    in->MoveDataPointer(2 * n);
    ++m_frameCount;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG726Encoder::GetInfo(UMC::BaseCodecParams* info)
{
    return ReportFrames(info, m_initialised, m_frameCount);
}

UMC::Status CmUMCWrappedG726Encoder::Close()
{
    m_frameCount = 0;
    ippsG726StateFree(m_state);
    // The pointer must not outlive the freed state, because the destructor and the next Init free
    // m_state again.
    m_state = nullptr;
    m_initialised = false;
    m_bits = 0;
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG726Encoder::Reset()
{
    m_frameCount = 0;
    if (!m_initialised)
        return UMC::StsOk;
    ippsG726StateFree(m_state);
    m_state = nullptr;
    // A new state at the same rate starts the predictor afresh, while the code width and packing
    // from Init stay in force.
    if (ippsG726StateCreate(8000 * m_bits, &m_state) != ippStsNoErr)
    {
        // There is no state now, so clearing the flag makes GetFrame refuse until another Init
        // succeeds.
        m_initialised = false;
        return UMC::StsFailed;
    }
    return UMC::StsOk;
}

UMC::Status CmUMCWrappedG726Encoder::EncodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    return GetFrame(in, out);
}
} // namespace NmMediaProcessing
