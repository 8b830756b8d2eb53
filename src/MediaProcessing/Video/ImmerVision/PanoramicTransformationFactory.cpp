#include "MediaProcessing/Video/ImmerVision/PanoramicTransformationFactory.h"

#include "MediaProcessing/Video/ImmerVision/ImmerVisionLensConfiguration.h"
#include "Primitives/Common/Error.h"

namespace NmMediaProcessing
{
namespace
{
// Lens configurations count 0 ceiling, 1 wall, 2 ground; the dewarper 0 wall, 1 ceiling,
// 2 ground. Any other mount stands for the ceiling.
uint32_t DewarperMount(uint32_t lensMount)
{
    switch (lensMount)
    {
    case 0: return 1;
    case 1: return 0;
    case 2: return 2;
    default: return 1;
    }
}
} // namespace

std::unique_ptr<CmImmerVisionTransformation> CreatePanoramicTransformation(const ImPanoramicLensConfiguration* lens)
{
    const auto* immerVision = dynamic_cast<const CmImmerVisionLensConfiguration*>(lens);
    if (immerVision == nullptr)
        return nullptr;
    try
    {
        return std::make_unique<CmImmerVisionTransformation>(
            0, DewarperMount(immerVision->GetCameraMount()), immerVision->GetLensProfile(),
            CmImmerVisionTransformation::Direct3D11, immerVision->GetFieldOfView());
    }
    catch (const NmError::CmError&)
    {
        return nullptr;
    }
}
} // namespace NmMediaProcessing
