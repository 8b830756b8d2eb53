#pragma once

#include "MediaProcessing/Audio/AudioCodecUMC/UMCDecoder.h"
#include "Platform/CodecKit/MP3Decoder.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// MPEG-1 audio layer I or II (codec 16, sub-format 1 or 2): one frame a call to interleaved 16-bit
// samples. The kit decoder reads from a padded copy of the input, so it may look past the last
// frame's end.
class CmUMCWrappedMPEG1AudioDecoder : public UMC::MP3Decoder, public CmUMCDecoder
{
public:
    CmUMCWrappedMPEG1AudioDecoder();
    ~CmUMCWrappedMPEG1AudioDecoder() override;

    // The kit parameters for `format`; false unless it is 16-bit layer I or II.
    static bool GetInitParameters(const SmAudioStreamFormat& format, UMC::AudioDecoderParams& params);

    using CmUMCDecoder::GetFrame;
    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out) override;
    void ResetDecoder() override;

protected:
    UMC::Status DecodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out) override;

private:
    std::unique_ptr<uint8_t[]> m_buffer;
    uint64_t m_bufferSize = 0;
};
} // namespace NmMediaProcessing
