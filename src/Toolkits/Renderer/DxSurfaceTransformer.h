#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskTransformDx.h"
#include "MediaProcessing/Video/Transformation/DxNormalTransformers.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// What every picture passes before it is drawn: the standard passes (scaling to the target and
// to BGRA, turning, deinterlacing) and the privacy mask, each only when the surface needs it, so
// that a surface already fit for drawing comes back untouched. The queues call the setters on
// the source renderer's thread and Transform on the thread that prepares the picture; the two
// never overlap.
class CmDxSurfaceTransformer : public NmMediaProcessing::CmDxNormalTransformers
{
public:
    static constexpr uint64_t NoMask = ~uint64_t{0};

    // `removableMasksLifted`: the rendering parameters' privacy-mask option.
    CmDxSurfaceTransformer(uint32_t deinterlacingMode, bool removableMasksLifted);
    ~CmDxSurfaceTransformer();

    // Modes 0 to 3; any other value keeps the mode in use.
    void SetDeinterlacingMode(uint32_t mode);
    void SetPrivacyMaskOption(bool removableMasksLifted);
    // Null removes the mask. The mask pass is made again only when the identifier changes, and
    // every time for a mask without one.
    void SetPrivacyMask(const ImPrivacyMaskProperty* property);
    // Replaces the surface by one the composite renderer can draw, flushed; null stays null.
    void Transform(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface);
    // After a device change: every pass makes its Direct3D objects again.
    void ReleaseResources() override;

private:
    bool NeedsWork(const std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface) const;
    bool MaskApplies() const;

    uint64_t m_maskIdentifier = NoMask;
    bool m_removableMasksLifted;
    std::unique_ptr<NmMediaProcessing::CmPrivacyMaskTransformDx> m_mask;
};
} // namespace NmToolkit
