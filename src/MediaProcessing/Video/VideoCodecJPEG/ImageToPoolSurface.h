#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"

#include <memory>

namespace NmMediaProcessing
{
// The surface road of the processor decoders: a pool surface of R8 for a gray picture and BGRA
// otherwise, of the image's size or fitted into the settings' box, shader input, holding the
// image.
std::shared_ptr<CmDxSurface> ImageToPoolSurface(const CmImage& image, const SmVideoDecoderSettings& settings,
                                                CmDxSurfacePool& pool);
} // namespace NmMediaProcessing
