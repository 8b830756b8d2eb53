#pragma once

#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoder.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11.h"
#include "Platform/Seam/SeamScope.h"

#include <cstdint>
#include <functional>
#include <memory>

extern "C"
{
#include <libavcodec/codec_id.h>
#include <libavutil/frame.h>
}

// The test seam of CmFFmpegVideoDecoder: a maker of its FFmpeg implementation (so that hardware
// pictures can be made without hardware) and a hook that sees each software picture's planes
// before they are uploaded. With nothing set it costs one atomic load per use.
namespace NmMediaProcessing
{
class CmFFmpegDecoderSeam
{
public:
    // Gets the codec, the decoder's device (null for software decoding) and its hardware mode;
    // a null answer leaves the decoder to make its own.
    using ImplementationFactory = std::function<std::shared_ptr<CmFFmpegVideoDecoder::CmDecoderImplementation>(
        AVCodecID codec, const NmPlatform::CmComPtr<ID3D11Device>& device, uint32_t mode)>;
    using PictureHook = std::function<void(const AVFrame& picture)>;

    static void InjectImplementation(ImplementationFactory factory);
    static void InjectPictureHook(PictureHook hook);
    static void Clear();
    static ImplementationFactory Implementation();
    static PictureHook Hook();
};

using CmFFmpegDecoderSeamScope = NmPlatform::CmSeamScope<CmFFmpegDecoderSeam>;
} // namespace NmMediaProcessing
