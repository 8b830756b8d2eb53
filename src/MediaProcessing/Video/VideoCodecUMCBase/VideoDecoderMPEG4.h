#pragma once

#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCFront.h"
#include "Platform/CodecKit/VideoDecoder.h"

namespace NmMediaProcessing
{
// The software decoder of MPEG-4 part 2 (codecs 4, 5, 6 and 11).
class CmVideoDecoderMPEG4 final : public CmVideoDecoderUMCFront<UMC::MPEG4VideoDecoder, UMC::VideoDecoderParams>
{
public:
    using CmVideoDecoderUMCFront::CmVideoDecoderUMCFront;
};
} // namespace NmMediaProcessing
