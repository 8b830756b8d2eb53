#pragma once

#include "MediaProcessing/Video/ImmerVision/ImmerVisionTransformation.h"
#include "MediaProcessing/Video/ImmerVision/PanoramicLensConfiguration.h"

#include <memory>

namespace NmMediaProcessing
{
// The Direct3D 11 dewarping of a camera's lens, for the camera reader and the renderer's zoom:
// null for no lens, a lens of another kind than ImmerVision, or a profile the library refuses.
// Other failures than the system's own errors pass.
std::unique_ptr<CmImmerVisionTransformation> CreatePanoramicTransformation(const ImPanoramicLensConfiguration* lens);
} // namespace NmMediaProcessing
