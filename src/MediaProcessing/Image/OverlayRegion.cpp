/*
 * Lays a view over the part of a target picture that a prepared overlay covers. Both entry points
 * build a CmStaticImageAllocator for the whole target, let CropToOverlay narrow it, and store it
 * in a member only then, so an exception leaves the previous view in place. The writeable and the
 * read-only view are held separately, so neither call replaces the other's.
 */
#include "MediaProcessing/Image/BaseOverlayTransformation.h"

#include <vector>

namespace NmMediaProcessing
{
using CmOverlayRegion = CmBaseOverlayTransformation::CmOverlayRegion;

CmOverlayRegion::CmOverlayRegion(const CmBaseOverlayTransformation& overlay, const CmImage& prepared)
    : m_overlay(overlay)
    , m_prepared(prepared)
{
}

CmOverlayRegion::~CmOverlayRegion() = default;

CmStaticImageAllocator& CmOverlayRegion::GetWriteableRegion(ImImageMemoryAllocation& target)
{
    auto view = std::make_unique<CmStaticImageAllocator>(target);
    CropToOverlay(*view);
    m_writeable = std::move(view);
    return *m_writeable;
}

const CmStaticImageAllocator& CmOverlayRegion::GetRegion(const ImImageMemoryAllocation& target)
{
    std::vector<CmStaticImageAllocator::SmPlaneBuffer> planes;
    for (uint64_t i = 0; i < target.GetNumberOfPlanes(); ++i)
    {
        const ImImageMemoryAllocation::CmPlane& plane = target.GetPlane(i);
        // The view is handed out read-only, so the target's shared memory is never written.
        planes.push_back({plane.GetRowStride(), const_cast<uint8_t*>(plane.GetData())});
    }
    const ImImageMemoryAllocation::CmPlane& first = target.GetPlane(0);
    auto view =
        std::make_unique<CmStaticImageAllocator>(first.GetWidth(), first.GetHeight(), target.GetColorFormat(), planes);
    CropToOverlay(*view);
    m_readOnly = std::move(view);
    return *m_readOnly;
}

void CmOverlayRegion::CropToOverlay(CmStaticImageAllocator& view) const
{
    const ImImageMemoryAllocation::CmPlane& plane = view.GetPlane(0);
    uint64_t x = 0;
    uint64_t y = 0;
    // Only the position is asked for; the size is that of the prepared overlay, so nothing is
    // scaled here.
    m_overlay.GetOverlayPosition(plane.GetWidth(), plane.GetHeight(), m_prepared, x, y);
    view.Crop(x, y, m_prepared.GetWidth(), m_prepared.GetHeight());
}
} // namespace NmMediaProcessing
