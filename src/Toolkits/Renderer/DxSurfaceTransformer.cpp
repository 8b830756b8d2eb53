/*
 * Prepares a decoded surface for drawing: converts, rotates, deinterlaces and scales it, lays a
 * privacy mask over it, and makes it drawable if it is not yet. Transform runs only the steps a
 * surface needs and replaces the caller's pointer with the result. The mask and its identifier
 * persist between surfaces, while an adjusted target size lasts for one call.
 */
#include "Toolkits/Renderer/DxSurfaceTransformer.h"

#include "Toolkits/Framework/Core/PrivacyMask.h"

namespace NmToolkit
{
using NmMediaProcessing::CmDxSurface;
using NmMediaProcessing::SmDxTargetSize;

CmDxSurfaceTransformer::CmDxSurfaceTransformer(uint32_t deinterlacingMode, bool removableMasksLifted)
    : m_removableMasksLifted(removableMasksLifted)
{
    SetDeinterlacingMode(deinterlacingMode);
}

CmDxSurfaceTransformer::~CmDxSurfaceTransformer() = default;

void CmDxSurfaceTransformer::SetDeinterlacingMode(uint32_t mode)
{
    // Modes above 3 are ignored and leave the current one in force.
    if (mode <= 3)
        Deinterlacing().SetDeinterlacingMode(mode);
}

void CmDxSurfaceTransformer::SetPrivacyMaskOption(bool removableMasksLifted)
{
    // Stored as well as passed on, so a mask created later starts with the same option.
    m_removableMasksLifted = removableMasksLifted;
    if (m_mask)
        m_mask->SetRemovableMasksLifted(removableMasksLifted);
}

void CmDxSurfaceTransformer::SetPrivacyMask(const ImPrivacyMaskProperty* property)
{
    if (property == nullptr)
    {
        m_mask.reset();
        m_maskIdentifier = NoMask;
        return;
    }
    const uint64_t identifier = property->GetMaskIdentifier();
    // The same mask is not rebuilt for each frame. A property whose identifier is NoMask can't be
    // compared this way and is always rebuilt.
    if (identifier == m_maskIdentifier && identifier != NoMask)
        return;
    const auto grid = GetPrivacyMaskGridDefinition(property);
    m_mask = std::make_unique<NmMediaProcessing::CmPrivacyMaskTransformDx>(
        Helper(), NmMediaProcessing::SmPrivacyMaskSettings(*grid), m_removableMasksLifted);
    // Set last: if building the mask throws, the old mask and its identifier still belong
    // together.
    m_maskIdentifier = identifier;
}

void CmDxSurfaceTransformer::ReleaseResources()
{
    CmDxNormalTransformers::ReleaseResources();
    if (m_mask)
        m_mask->ReleaseResources();
}

bool CmDxSurfaceTransformer::MaskApplies() const
{
    return m_mask && m_mask->HasMasks();
}

// Needs a non-null surface, which Transform checks first.
bool CmDxSurfaceTransformer::NeedsWork(const std::shared_ptr<CmDxSurface>& surface) const
{
    return SizeDiffers(surface) || IsNV12(surface) || NeedsRotation(surface) || IsInterlaced(surface) ||
           MaskApplies() || !surface->IsUsableWithoutTransformation();
}

void CmDxSurfaceTransformer::Transform(std::shared_ptr<CmDxSurface>& surface)
{
    if (surface == nullptr || !NeedsWork(surface))
        return;

    // A target within the rounding of odd sides to even ones, or none, keeps the picture's own
    // size: scaling by one pixel only blurs. The adjusted target holds for this surface alone.
    const SmDxTargetSize requested = TargetSize();
    const auto allocated = surface->Size();
    const SmDxTargetSize own{static_cast<int32_t>(allocated.m_width), static_cast<int32_t>(allocated.m_height)};
    // An own size of 641 x 361 with 640 x 360 requested keeps 641 x 361, since clearing the lowest
    // bit of the own sides gives the request. A negative side means no target.
    SmDxTargetSize target = requested;
    if (requested.m_width < 0 || requested.m_height < 0 ||
        (requested.m_width == (own.m_width & ~1) && requested.m_height == (own.m_height & ~1)))
        target = own;
    SetTargetSize(target);
    // The destructor puts the requested size back on every exit, including an exception from a
    // step below.
    struct SmRestore
    {
        CmDxSurfaceTransformer& transformer;
        SmDxTargetSize size;
        ~SmRestore() { transformer.SetTargetSize(size); }
    } restore{*this, requested};

    // When the helper reports true for this surface's pool, resources held so far are released
    // before any step uses them.
    if (Helper()->SetSurfacePool(surface))
        ReleaseResources();

    const bool mask = MaskApplies();
    // A size difference alone is left to the mask when there is one, since the mask pass already
    // writes at the target size; the picture is then scaled once.
    if ((!mask && SizeDiffers(surface)) || IsNV12(surface) || NeedsRotation(surface) || IsInterlaced(surface))
    {
        std::shared_ptr<CmDxSurface> spare;
        ApplyTransformations(surface, spare);
    }
    if (mask)
    {
        Helper()->SetTargetSize(static_cast<uint32_t>(target.m_width), static_cast<uint32_t>(target.m_height));
        // A fresh output: the input may be the decoder's own surface, which must stay as it is.
        std::shared_ptr<CmDxSurface> masked;
        m_mask->Execute(surface, masked);
        surface.swap(masked);
    }
    // Checked on the result of the steps above, not on the input, so the extra copy is made only
    // if that result still can't be drawn.
    if (!surface->IsUsableWithoutTransformation())
    {
        Helper()->SetTargetSize(static_cast<uint32_t>(target.m_width), static_cast<uint32_t>(target.m_height));
        std::shared_ptr<CmDxSurface> drawable;
        if (Helper()->NeedsNewSurface(drawable))
            Helper()->CreateSurface(drawable);
        // The texture copy brings only pixels, so the attributes are copied separately.
        drawable->CopyAttributesFrom(*surface);
        drawable->CopyFromTexture(surface->Texture().get());
        surface.swap(drawable);
    }
    surface->Flush();
}
} // namespace NmToolkit
