#pragma once

#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCFront.h"
#include "Platform/CodecKit/VideoDecoder.h"

namespace NmMediaProcessing
{
// The software decoder of H.264 (codec 10).
class CmVideoDecoderH264 final : public CmVideoDecoderUMCFront<UMC::H264VideoDecoder, UMC::H264VideoDecoderParams>
{
public:
    using CmVideoDecoderUMCFront::CmVideoDecoderUMCFront;
};
} // namespace NmMediaProcessing
