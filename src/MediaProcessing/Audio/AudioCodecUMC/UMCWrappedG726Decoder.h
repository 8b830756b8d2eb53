#pragma once

#include "MediaProcessing/Audio/AudioCodecUMC/UMCDecoder.h"
#include "Platform/Ipp/IppsG726.h"

#include <cstdint>

namespace NmMediaProcessing
{
// G.721, G.723 and G.726 ADPCM (codecs 4, 7 and 9) at 8000 Hz mono: groups of 8 code words,
// packed by the sub-format's bit 15, to 16-bit linear samples.
class CmUMCWrappedG726Decoder : public UMC::AudioDecoder, public CmUMCDecoder
{
public:
    CmUMCWrappedG726Decoder();
    ~CmUMCWrappedG726Decoder() override;
    CmUMCWrappedG726Decoder(const CmUMCWrappedG726Decoder&) = delete;
    CmUMCWrappedG726Decoder& operator=(const CmUMCWrappedG726Decoder&) = delete;

    // The kit parameters for `format`; false unless it is 16-bit mono ADPCM at 8000 Hz with a
    // known sub-format.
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
    IppsG726State* m_state = nullptr;
    int32_t m_bits = 0;
    bool m_msbFirst = false;
    uint64_t m_channels = 0;
};
} // namespace NmMediaProcessing
