#pragma once

#include "MediaProcessing/Audio/AudioCodecUMC/UMCDecoder.h"
#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "Platform/CodecKit/AudioCodec.h"

#include <cstdint>

namespace NmMediaProcessing
{
// G.711 (codecs 2 and 3, µ-law or A-law by the sub-format): one code byte to one 16-bit linear
// sample, channels interleaved.
class CmUMCWrappedG711Decoder : public UMC::AudioDecoder, public CmUMCDecoder
{
public:
    CmUMCWrappedG711Decoder();
    ~CmUMCWrappedG711Decoder() override;

    // The kit parameters for `format`; false when the format is not 16-bit G.711 (mono only for
    // codec 3) or incomplete.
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
    uint32_t m_codec = 0;
    uint32_t m_subFormat = 0;
    uint64_t m_minimumInput = 0;
    uint64_t m_minimumOutput = 0;
    uint64_t m_channels = 0;
    uint64_t m_samplingRate = 0;
};
} // namespace NmMediaProcessing
