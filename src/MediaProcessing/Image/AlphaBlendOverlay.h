#pragma once

#include "MediaProcessing/Image/BaseOverlayTransformation.h"
#include "MediaProcessing/Image/Image.h"

namespace NmMediaProcessing
{
// Composites a picture with premultiplied alpha over the image (overlay on top), placed and
// scaled by the parameters. Images in other formats are converted to the overlay's format and
// back; the result keeps the image's format and sub-colour format.
class CmAlphaBlendOverlay : public CmBaseOverlayTransformation
{
public:
    // The overlay must be RGBA or BGRA ("An overlay with an alpha channel is required for alpha
    // blend", code 2); its colour channels are taken as already multiplied by its alpha.
    CmAlphaBlendOverlay(const CmImage& overlay, const SmOverlayParameters& parameters);
    ~CmAlphaBlendOverlay() override;
    // Clone makes copies, without the prepared ones.
    CmAlphaBlendOverlay(const CmAlphaBlendOverlay&) = delete;
    CmAlphaBlendOverlay& operator=(const CmAlphaBlendOverlay&) = delete;

    using CmBaseOverlayTransformation::Execute;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmAlphaBlendOverlay* Clone() const override;

    // Makes the scaled overlay fit the target; kept while it does.
    void UpdateScaledOverlay(const CmImage& target);

private:
    CmImage m_overlay;
    CmImage m_scaledOverlay;
};
} // namespace NmMediaProcessing
