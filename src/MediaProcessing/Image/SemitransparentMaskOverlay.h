#pragma once

#include "MediaProcessing/Image/BaseOverlayTransformation.h"
#include "MediaProcessing/Image/Image.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Tints every pixel whose cell in a coarse mask is set with one colour at an opacity; the mask
// always covers the whole image (the placement plays no part). Handles Gray, the RGB formats
// and the planar YCbCr formats; gray and YCbCr images need a sub-colour format.
class CmSemitransparentMaskOverlay : public CmBaseOverlayTransformation
{
public:
    // The mask holds one byte per cell, set when not 0; opacity 0 leaves the image as it is,
    // 255 replaces tinted pixels by the colour.
    CmSemitransparentMaskOverlay(const CmImage& mask, uint8_t red, uint8_t green, uint8_t blue, uint8_t opacity);
    ~CmSemitransparentMaskOverlay() override;
    // Clone makes copies, without the prepared ones.
    CmSemitransparentMaskOverlay(const CmSemitransparentMaskOverlay&) = delete;
    CmSemitransparentMaskOverlay& operator=(const CmSemitransparentMaskOverlay&) = delete;

    using CmBaseOverlayTransformation::Execute;
    // Checks everything before it writes a sample; the same object as source and destination
    // is tinted in place.
    void Execute(const CmImage& source, CmImage& destination) override;
    CmSemitransparentMaskOverlay* Clone() const override;

private:
    // The constant added to each byte of a pixel (interleaved) or to each plane (planar).
    void GetConstants(color_format_t format, uint32_t subColorFormat, uint8_t constants[4]) const;

    CmImage m_mask;
    uint8_t m_red;
    uint8_t m_green;
    uint8_t m_blue;
    uint8_t m_opacity;
};
} // namespace NmMediaProcessing
