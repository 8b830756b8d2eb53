#pragma once

#include "MediaProcessing/Audio/AudioCodecUMC/UMCEncoder.h"
#include "Platform/CodecKit/MP3Encoder.h"

namespace NmMediaProcessing
{
// MPEG-1 audio (codec 16) through the kit's MP3 encoder, which encodes layer II.
class CmUMCWrappedMPEG1AudioEncoder : public UMC::MP3Encoder, public CmUMCEncoder
{
public:
    CmUMCWrappedMPEG1AudioEncoder();
    using CmUMCEncoder::GetFrame;
    using UMC::MP3Encoder::GetFrame;

protected:
    UMC::Status EncodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out) override;
};
} // namespace NmMediaProcessing
