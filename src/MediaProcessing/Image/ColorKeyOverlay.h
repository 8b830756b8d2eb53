#pragma once

#include "MediaProcessing/Image/BaseOverlayTransformation.h"
#include "MediaProcessing/Image/Image.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Copies a picture onto the image except where the picture shows the key colour. The picture
// is scaled by nearest neighbour and converted to the image's format; where that could change
// which pixels match the key (another byte order, planar images) the copy follows a mask made
// from the picture's own pixels.
class CmColorKeyOverlay : public CmBaseOverlayTransformation
{
public:
    // The key bytes k0 to k3 are in the byte order of the overlay's pixels (k0 is blue for the
    // BGR formats); a one-byte format compares k0 only, a three-byte one k0 to k2. RGB32 and
    // BGR32 overlays become RGBA and BGRA, and k3 the alpha byte that conversion writes.
    CmColorKeyOverlay(const CmImage& overlay, const SmOverlayParameters& parameters, uint8_t k0, uint8_t k1, uint8_t k2,
                      uint8_t k3);
    ~CmColorKeyOverlay() override;
    // Clone makes copies, without the prepared ones.
    CmColorKeyOverlay(const CmColorKeyOverlay&) = delete;
    CmColorKeyOverlay& operator=(const CmColorKeyOverlay&) = delete;

    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmColorKeyOverlay* Clone() const override;

    // Make the scaled overlay and the copy mask fit the target; kept while they do.
    void UpdateScaledOverlay(const CmImage& target);
    void UpdateMask(const CmImage& target);

private:
    // Whether the scaled overlay can be compared with the key directly on this image: one plane
    // each, and the same meaning of the key bytes in both formats.
    bool KeysDirectly(const CmImage& image) const;

    CmImage m_overlay;
    CmImage m_scaledOverlay;
    CmImage m_mask;
    uint8_t m_key[4];
};
} // namespace NmMediaProcessing
