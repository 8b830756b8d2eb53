#pragma once

#include "MediaProcessing/Audio/AudioCodecUMC/UMCDecoder.h"
#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "Platform/CodecKit/AudioCodec.h"

#include <cstdint>

namespace NmMediaProcessing
{
// PCM (codec 1): copies whole sample frames unchanged, in the stream's own format.
class CmUMCWrappedPCMAudioDecoder : public UMC::AudioDecoder, public CmUMCDecoder
{
public:
    CmUMCWrappedPCMAudioDecoder();
    ~CmUMCWrappedPCMAudioDecoder() override;

    // The kit parameters for `format`; false when the format is not PCM or incomplete.
    static bool GetInitParameters(const SmAudioStreamFormat& format, UMC::AudioDecoderParams& params);

    UMC::Status Init(UMC::BaseCodecParams* params) override;
    using CmUMCDecoder::GetFrame;
    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out) override;
    UMC::Status GetInfo(UMC::BaseCodecParams* info) override;
    UMC::Status Close() override;
    UMC::Status Reset() override;
    void ResetDecoder() override;

protected:
    UMC::Status DecodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out) override;

private:
    uint32_t m_frameCount = 0;
    uint64_t m_channels = 0;
    uint64_t m_samplingRate = 0;
    uint64_t m_bitsPerSample = 0;
    uint64_t m_minimumInput = 0;
    uint64_t m_minimumOutput = 0;
};

// The kit's channel mask for a channel count: mono, stereo, 3.0, quad, 5.0 and 5.1; 0 otherwise.
uint32_t GetChannelMask(uint64_t channels);
} // namespace NmMediaProcessing
