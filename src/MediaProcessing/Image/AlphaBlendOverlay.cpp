/*
 * Blends a premultiplied overlay onto images. Execute first lets UpdateScaledOverlay fit
 * m_scaledOverlay to the image, then converts the image if the formats differ, works in place, or
 * blends the whole image or a region. The fitted overlay is kept from call to call, so calls on
 * one object must not overlap.
 */
#include "MediaProcessing/Image/AlphaBlendOverlay.h"

#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <memory>

namespace NmMediaProcessing
{
using NmError::CmIntegrityError;

CmAlphaBlendOverlay::CmAlphaBlendOverlay(const CmImage& overlay, const SmOverlayParameters& parameters)
    : CmBaseOverlayTransformation(parameters)
    , m_overlay(overlay)
{
    if (!overlay.IsValid() || !NmColorFormatGroups::HasAlpha(overlay.GetColorFormat()))
        throw CmIntegrityError(QM_LOCATION, "An overlay with an alpha channel is required for alpha blend", 2);
}

CmAlphaBlendOverlay::~CmAlphaBlendOverlay() = default;

// Built from the unscaled overlay, so the clone fits its own copy on its first Execute.
CmAlphaBlendOverlay* CmAlphaBlendOverlay::Clone() const
{
    return ReleaseClone(std::make_unique<CmAlphaBlendOverlay>(m_overlay, GetParameters()));
}

void CmAlphaBlendOverlay::UpdateScaledOverlay(const CmImage& target)
{
    const bool alphaTarget = NmColorFormatGroups::HasAlpha(target.GetColorFormat());
    if (IsOverlayMatching(target, m_overlay, m_scaledOverlay) &&
        (!alphaTarget || m_scaledOverlay.GetColorFormat() == target.GetColorFormat()))
        return;
    CmImage scaled = CreateScaledOverlay(target, m_overlay, 2);
    // An image with alpha sets the format: a BGRA overlay for an RGBA image is converted once and
    // the frames need no conversion. For other images the overlay keeps its format and Execute
    // converts the image.
    const CmImage& formatOf = alphaTarget ? target : m_overlay;
    CmImageColorFormatConvert(formatOf.GetColorFormat(), formatOf.GetAttributes().m_subColorFormat, 0).Execute(scaled);
    // Checked before the assignment, so a failure leaves the previous scaled overlay in place.
    if (scaled.GetWidth() == 0 || scaled.GetHeight() == 0)
        throw CmIntegrityError(QM_LOCATION, "Invalid image during overlay update", 1);
    m_scaledOverlay = scaled;
}

void CmAlphaBlendOverlay::Execute(const CmImage& source, CmImage& destination)
{
    UpdateScaledOverlay(source);
    const color_format_t format = source.GetColorFormat();
    const color_subformat_t subColorFormat = source.GetAttributes().m_subColorFormat;
    if (format != m_scaledOverlay.GetColorFormat() ||
        subColorFormat != m_scaledOverlay.GetAttributes().m_subColorFormat)
    {
        CmImage converted;
        CmImageColorFormatConvert(m_scaledOverlay.GetColorFormat(), m_scaledOverlay.GetAttributes().m_subColorFormat, 0)
            .Execute(source, converted);
        CmImage blended;
        // The converted image has the scaled overlay's format, so this second call goes on to the
        // blending below.
        Execute(converted, blended);
        CmImageColorFormatConvert(format, subColorFormat, destination.GetAlignment()).Execute(blended, destination);
        return;
    }
    // The path below allocates the destination, which here would be the very image still to be
    // read.
    if (&source == &destination)
    {
        CmBaseOverlayTransformation::Execute(destination);
        return;
    }
    const ImImageMemoryAllocation::CmPlane& overlay = m_scaledOverlay.Allocator().GetPlane(0);
    if (source.GetWidth() == m_scaledOverlay.GetWidth() && source.GetHeight() == m_scaledOverlay.GetHeight())
    {
        destination.Allocate(source.GetWidth(), source.GetHeight(), format, destination.GetAlignment());
        // Adds the overlay to what remains of the image: a byte of 51 with alpha 51 over 200 gives
        // 51 + 200 * 204 / 255 = 211.
        CmImageBufferHelpers::AlphaBlend(ippAlphaOverPremul, overlay, source.Allocator().GetPlane(0),
                                         destination.Allocator().GetWriteablePlane(0));
        // The blend writes only pixels.
        destination.CopyAttributes(source);
        return;
    }
    // Pixels outside the region must come from the source, so the destination starts as its copy.
    destination = source;
    CmOverlayRegion region(*this, m_scaledOverlay);
    const CmStaticImageAllocator& below = region.GetRegion(source.Allocator());
    CmStaticImageAllocator& target = region.GetWriteableRegion(destination.Allocator());
    CmImageBufferHelpers::AlphaBlend(ippAlphaOverPremul, overlay, below.GetPlane(0), target.GetWriteablePlane(0));
}
} // namespace NmMediaProcessing
