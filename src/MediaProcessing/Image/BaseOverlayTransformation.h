#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageTransformation.h"
#include "MediaProcessing/Image/OverlayParameters.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// The common base of the overlays: the placement, checked when the overlay is built, and the
// geometry every overlay shares. An overlay is prepared for the image it covers (turned to the
// image's orientation, scaled, clipped to the image); the concrete overlays keep that prepared
// copy and rebuild it only when IsOverlayMatching says it no longer fits. Not synchronised: an
// overlay executes on one thread at a time.
class CmBaseOverlayTransformation : public CmBaseImageTransformation<ImImageOverlayTransformation>
{
public:
    // The part of a target image under the overlay, as views of the target's own planes. Lives
    // for one Execute; the views must not outlive the target, the overlay or the prepared copy.
    class CmOverlayRegion
    {
    public:
        CmOverlayRegion(const CmBaseOverlayTransformation& overlay, const CmImage& prepared);
        ~CmOverlayRegion();
        CmOverlayRegion(const CmOverlayRegion&) = delete;
        CmOverlayRegion& operator=(const CmOverlayRegion&) = delete;

        // A view for writing: the target's planes are made private first (copy on write).
        CmStaticImageAllocator& GetWriteableRegion(ImImageMemoryAllocation& target);
        // A view for reading; the target's memory stays shared.
        const CmStaticImageAllocator& GetRegion(const ImImageMemoryAllocation& target);

    private:
        // Throws the view's crop error when the region leaves the target.
        void CropToOverlay(CmStaticImageAllocator& view) const;

        const CmBaseOverlayTransformation& m_overlay;
        const CmImage& m_prepared;
        std::unique_ptr<CmStaticImageAllocator> m_writeable;
        std::unique_ptr<CmStaticImageAllocator> m_readOnly;
    };

    // Throws the integrity error (code 2) for a placement that contradicts itself.
    explicit CmBaseOverlayTransformation(const SmOverlayParameters& parameters);
    ~CmBaseOverlayTransformation() override;

    const SmOverlayParameters& GetParameters() const { return m_parameters; }

    // The size in pixels the overlay takes on the target, limited to the target when `clip`, at
    // least 1 x 1. Throws "Invalid image for overlay" (code 2) for an empty target or overlay.
    void GetActualOverlaySize(const CmImage& target, const CmImage& overlay, bool clip, uint64_t& width,
                              uint64_t& height) const;
    // The overlay turned to the target's orientation, scaled (mode 0 nearest neighbour, 1
    // linear, 2 high quality) and clipped to the part that lies towards its alignment.
    CmImage CreateScaledOverlay(const CmImage& target, const CmImage& overlay, uint32_t mode) const;
    // Whether `prepared`, made from `overlay`, serves the target unchanged. Throws "Overlays
    // cannot be placed on interlaced images" (code 2) for a target with fields.
    bool IsOverlayMatching(const CmImage& target, const CmImage& overlay, const CmImage& prepared) const;

private:
    // The stored position of the prepared overlay's top-left pixel on a target of that size; a
    // position left of or above the target comes out as the largest value, which no crop takes.
    void GetOverlayPosition(uint64_t targetWidth, uint64_t targetHeight, const CmImage& prepared, uint64_t& x,
                            uint64_t& y) const;

    SmOverlayParameters m_parameters;
};
} // namespace NmMediaProcessing
