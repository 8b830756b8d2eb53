#pragma once

#include "MediaProcessing/Image/Image.h"
#include "Platform/Seam/SeamScope.h"

#include <functional>

// The test seam of CmMediaSDKVideoDecoder: a hook that sees each system-memory picture as three
// planes, after grey conversion and downscaling and before it is uploaded. With nothing set it
// costs one atomic load per picture.
namespace NmMediaProcessing
{
class CmMediaSDKDecoderSeam
{
public:
    using ImageHook = std::function<void(const CmImage& image)>;

    static void InjectImageHook(ImageHook hook);
    static void Clear();
    static ImageHook Hook();
};

using CmMediaSDKDecoderSeamScope = NmPlatform::CmSeamScope<CmMediaSDKDecoderSeam>;
} // namespace NmMediaProcessing
