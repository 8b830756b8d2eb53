#pragma once

#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCFront.h"
#include "Platform/CodecKit/VideoDecoder.h"

namespace NmMediaProcessing
{
// The software decoder of H.263 (codecs 7 and 9).
class CmVideoDecoderH263 final : public CmVideoDecoderUMCFront<UMC::H263VideoDecoder, UMC::VideoDecoderParams>
{
public:
    using CmVideoDecoderUMCFront::CmVideoDecoderUMCFront;
};
} // namespace NmMediaProcessing
